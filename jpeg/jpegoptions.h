#pragma once

#include <cstdint>

// Decode options of the picture control, each held in one byte.
enum class TNumOfColors : std::uint8_t { _16, _256, TrueColor };
enum class TDCTMethod : std::uint8_t { Integ, FastInteg, FloatingPoint };
enum class TDither : std::uint8_t { None, FS, Ordered };
using TDelta = std::uint8_t;          // progress step in per cent, 1..100
using t_jpeg_quality = std::uint8_t;  // 0..100, stored only

// The option values a decode run takes at its start.
struct JPEGDecodeOptions {
  TNumOfColors NumOfColors = TNumOfColors::_256;
  TDCTMethod DCTMethod = TDCTMethod::Integ;
  TDither Dither = TDither::FS;
  bool FastProcessing = false;
  bool GrayScale = false;
  bool NoSmooth = false;
  bool OnePass = false;
};

// The options the viewer's own picture (img1) decodes with; the benchmarks and tests that stand
// for the viewer use the same set.
inline constexpr JPEGDecodeOptions kViewerDecodeOptions{
    TNumOfColors::TrueColor, TDCTMethod::FloatingPoint, TDither::Ordered,
    /*FastProcessing=*/true, /*GrayScale=*/false,       /*NoSmooth=*/false,
    /*OnePass=*/false};
