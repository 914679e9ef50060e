#pragma once

#include <cstdint>
#include <vector>

#include "panotick.h"

// A 32-bit bottom-up bitmap as the viewer keeps one: rows stored from the bottom up, row 0
// last in memory, stride minus the width.
struct BottomUpBitmap {
  int width = 0, height = 0;
  std::vector<std::uint32_t> memory;

  BottomUpBitmap(int w, int h, std::uint32_t fill)
      : width(w), height(h), memory(static_cast<std::size_t>(w) * h, fill) {}
  std::uint32_t* Row0() {
    return memory.empty() ? nullptr : memory.data() + static_cast<std::size_t>(height - 1) * width;
  }
  std::uint32_t& At(int x, int y) { return Row0()[static_cast<std::ptrdiff_t>(y) * -width + x]; }
};

// What the view holds where nothing was drawn.
inline constexpr std::uint32_t kUndrawn = 0xDEADBEEFu;

// The source pixel of column x and row y tells where it came from.
inline std::uint32_t SourcePixel(int x, int y) {
  return static_cast<std::uint32_t>(y) * 65536u + x;
}
inline int SourceRowOf(std::uint32_t pixel) {
  return static_cast<int>(pixel >> 16);
}
inline int SourceColumnOf(std::uint32_t pixel) {
  return static_cast<int>(pixel & 0xFFFFu);
}

// One tick's buffers and inputs, by default the worked example: img1 and both buffers
// 3390 x 678, imgpan 1040 x 678, Angle 2000, Stretch 0, speed 1, offset 0.
struct PanoScene {
  BottomUpBitmap source;
  BottomUpBitmap view;
  PanoTickInput input;
  std::int32_t PanoOffset = 0;

  PanoScene(int sourceW = 3390, int sourceH = 678, int viewW = 3390, int viewH = 678)
      : source(sourceW, sourceH, 0), view(viewW, viewH, kUndrawn) {
    for (int y = 0; y < sourceH; ++y)
      for (int x = 0; x < sourceW; ++x) source.At(x, y) = SourcePixel(x, y);
    input.ScrollSpeed = 1;
    input.img1 = {3390, 678};
    input.imgpan = {1040, 678};
    input.SlideStretch = 0;
    input.SlideAngle = 2000;
  }

  // The input with the buffers' current addresses.
  PanoTickInput Input() {
    PanoTickInput in = input;
    in.Source = {source.Row0(), -source.width, source.width, source.height};
    in.View = {view.Row0(), -view.width, view.width, view.height};
    return in;
  }
};
