// The picture control's own cost around the decoder, and the cost of showing a big picture.
//
// 1. Setting FileName on a 10000 x 1200 panorama with the first viewer control's options,
//    beside JPEGToBMP alone on the same bytes: the control's extra work (reading the file,
//    loading the BMP into the bitmap, the palette) should stay within 25 % of the decode.
// 2. Painting the window after a one-pixel move of that picture shown stretched to 5650 x 678,
//    beside the same with the picture unscaled: the scaled copy is cached, so about the same.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QWidget>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "jpegfixtures.h"
#include "jpegtobmp.h"
#include "medianreporter.h"
#include "tcustomjpegimage.h"

namespace {

constexpr int kWidth = 10000, kHeight = 1200;

struct Panorama {
  TempDir dir;
  std::string path;
  std::vector<std::uint8_t> bytes;
  Panorama() {
    JpegFixture fixture;
    fixture.width = kWidth;
    fixture.height = kHeight;
    fixture.quality = 90;
    bytes = MakeJpeg(fixture);
    path = (dir / "panorama.jpg").string();
    WriteBytes(path, bytes);
  }
};

Panorama& Pano() {
  static Panorama panorama;
  return panorama;
}

void SetUpFirstControl(TJPEGImage& c) {
  c.setAutoSize(true);
  c.setNumOfColors(kViewerDecodeOptions.NumOfColors);
  c.setDCTMethod(kViewerDecodeOptions.DCTMethod);
  c.setDither(kViewerDecodeOptions.Dither);
  c.setFastProcessing(kViewerDecodeOptions.FastProcessing);
  c.setGrayScale(kViewerDecodeOptions.GrayScale);
  c.setNoSmooth(kViewerDecodeOptions.NoSmooth);
  c.setOnePass(kViewerDecodeOptions.OnePass);
  c.setProgressStep(10);
  c.setQuality(90);
  c.setOnProgress([](QObject*) {});
}

void BM_DecodeAlone(benchmark::State& state) {
  const auto& bytes = Pano().bytes;
  TMemoryStream in;
  in.Write(bytes.data(), bytes.size());
  for (auto _ : state) {
    TMemoryStream out;
    in.SetPosition(0);
    JPEGToBMP(in, out, kViewerDecodeOptions, 10, [] {});
    benchmark::DoNotOptimize(out.Data());
  }
}

void BM_SetFileName(benchmark::State& state) {
  TJPEGImage control;
  SetUpFirstControl(control);
  for (auto _ : state) {
    control.setFileName(Pano().path);
    benchmark::DoNotOptimize(control.Picture()->Graphic());
  }
  if (control.size() != QSize(kWidth, kHeight)) state.SkipWithError("wrong size after loading");
}

// The viewer's window, 1040 x 678, with the picture control inside it moving by one pixel.
void PaintAfterMove(benchmark::State& state, bool stretched) {
  static TJPEGImage source;
  if (!source.Picture()->HasGraphic()) {
    SetUpFirstControl(source);
    source.setFileName(Pano().path);
  }
  QWidget window;
  window.resize(1040, 678);
  TImage picture(&window);
  picture.setPicture(*source.Picture());
  if (stretched) {
    picture.setStretch(true);
    picture.resize(5650, 678);
  } else {
    picture.resize(kWidth, kHeight);
  }
  QImage target(window.size(), QImage::Format_ARGB32_Premultiplied);
  window.render(&target);  // the first paint makes the screen copies
  int left = 0;
  for (auto _ : state) {
    picture.move(--left, 0);
    window.render(&target);
    benchmark::DoNotOptimize(target.bits());
    if (left < -3000) left = 0;
  }
}

void BM_PaintStretchedAfterMove(benchmark::State& state) {
  PaintAfterMove(state, true);
}
void BM_PaintUnscaledAfterMove(benchmark::State& state) {
  PaintAfterMove(state, false);
}

// One-off cost of the first paint after a load: conversion to the screen format and scaling.
void BM_FirstPaintStretched(benchmark::State& state) {
  TJPEGImage source;
  SetUpFirstControl(source);
  source.setFileName(Pano().path);
  QWidget window;
  window.resize(1040, 678);
  TImage picture(&window);
  picture.setStretch(true);
  picture.resize(5650, 678);
  QImage target(window.size(), QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    picture.setPicture(*source.Picture());
    picture.Invalidate();  // drop the copies, as a new decode would
    window.render(&target);
    benchmark::DoNotOptimize(target.bits());
  }
}

BENCHMARK(BM_DecodeAlone)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(7)
    ->Iterations(3)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_SetFileName)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(7)
    ->Iterations(3)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_PaintStretchedAfterMove)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_PaintUnscaledAfterMove)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_FirstPaintStretched)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(3)
    ->Iterations(2)
    ->ReportAggregatesOnly(true);

// The same two figures measured in alternation, pair by pair, so that a load on the machine
// that comes and goes hits both alike; prints the medians and the median of the pair ratios.
void InterleavedLoadPairs(int pairs) {
  using Clock = std::chrono::steady_clock;
  const auto& bytes = Pano().bytes;
  TMemoryStream in;
  in.Write(bytes.data(), bytes.size());
  TJPEGImage control;
  SetUpFirstControl(control);
  std::vector<double> decode, load, ratio;
  for (int i = 0; i < pairs; ++i) {
    auto t0 = Clock::now();
    {
      TMemoryStream out;
      in.SetPosition(0);
      JPEGToBMP(in, out, kViewerDecodeOptions, 10, [] {});
    }
    auto t1 = Clock::now();
    control.setFileName(Pano().path);
    auto t2 = Clock::now();
    decode.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    load.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
    ratio.push_back(load.back() / decode.back());
  }
  std::printf(
      "Interleaved, %d pairs: FileName %.2f ms against JPEGToBMP %.2f ms, "
      "median pair ratio %.3f (goal at most 1.25)\n",
      pairs, Median(load), Median(decode), Median(ratio));
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nMedians:\n");
  reporter.PrintRatio("FileName on 10000 x 1200 vs JPEGToBMP alone", "BM_SetFileName",
                      "BM_DecodeAlone", "ms", "goal at most 1.25");
  reporter.PrintRatio("Paint after a move, stretched 5650 x 678 vs unscaled",
                      "BM_PaintStretchedAfterMove", "BM_PaintUnscaledAfterMove", "us",
                      "goal about 1");
  InterleavedLoadPairs(15);
  const auto& medians = reporter.Medians();
  if (const auto first = medians.find("BM_FirstPaintStretched"); first != medians.end())
    std::printf("First paint after a load (screen copy and scaling, once): %.1f ms\n",
                first->second);
  benchmark::Shutdown();
  return 0;
}
