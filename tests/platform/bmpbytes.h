#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "core/tmemorystream.h"

// A BMP file built field by field, so that tests can break any one of them.
struct BmpBytes {
  int width = 3;
  int height = 2;  // negative for top-down rows
  int bits = 24;
  int planes = 1;
  int compression = 0;
  std::uint32_t infoSize = 40;
  std::uint32_t colorsUsed = 0;      // 8 bits: entries in the table, 0 meaning 256
  std::vector<std::uint32_t> table;  // 0x00RRGGBB per entry, for 8 bits
  // Pixels top row first: 0x00RRGGBB for 24 bits, an index for 8 bits.
  std::vector<std::uint32_t> pixels;

  std::vector<std::uint8_t> Build() const {
    const int rows = height < 0 ? -height : height;
    const std::size_t rowBytes = (static_cast<std::size_t>(width) * bits + 31) / 32 * 4;
    const std::size_t entries = bits == 8 ? (colorsUsed ? colorsUsed : 256) : 0;
    const std::size_t offset = 14 + infoSize + entries * 4;
    std::vector<std::uint8_t> out(offset + rowBytes * rows, 0);
    auto put32 = [&](std::size_t at, std::uint32_t v) {
      for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    auto put16 = [&](std::size_t at, int v) {
      out[at] = static_cast<std::uint8_t>(v);
      out[at + 1] = static_cast<std::uint8_t>(v >> 8);
    };
    out[0] = 'B';
    out[1] = 'M';
    put32(2, static_cast<std::uint32_t>(out.size()));
    put32(10, static_cast<std::uint32_t>(offset));
    put32(14, infoSize);
    put32(18, static_cast<std::uint32_t>(width));
    put32(22, static_cast<std::uint32_t>(height));
    put16(26, planes);
    put16(28, bits);
    put32(30, static_cast<std::uint32_t>(compression));
    put32(46, colorsUsed);
    for (std::size_t i = 0; i < table.size() && i < entries; ++i)
      put32(14 + infoSize + i * 4, table[i]);
    // Pixels of other depths stay zero: those files only need to be rejected.
    for (int y = 0; y < rows && (bits == 8 || bits == 24); ++y) {
      const int stored = height < 0 ? y : rows - 1 - y;
      std::uint8_t* row = out.data() + offset + rowBytes * stored;
      for (int x = 0; x < width; ++x) {
        const std::size_t i = static_cast<std::size_t>(y) * width + x;
        const std::uint32_t p = i < pixels.size() ? pixels[i] : 0;
        if (bits == 8) {
          row[x] = static_cast<std::uint8_t>(p);
        } else {
          row[x * 3] = static_cast<std::uint8_t>(p);
          row[x * 3 + 1] = static_cast<std::uint8_t>(p >> 8);
          row[x * 3 + 2] = static_cast<std::uint8_t>(p >> 16);
        }
      }
    }
    return out;
  }

  TMemoryStream Stream() const {
    const std::vector<std::uint8_t> bytes = Build();
    TMemoryStream s;
    s.Write(bytes.data(), bytes.size());
    s.SetPosition(0);
    return s;
  }
};
