// The shown copy of a big photograph: a 12000 x 9000 24-bit bitmap fitted to 904 x 678, made
// straight from the bitmap's rows, beside the way through a full-size 32-bit screen copy that
// is then averaged down (the same pixels). Interleaved rounds; medians, the ratio, and what
// each way holds at its peak besides the bitmap.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <chrono>
#include <cstdio>
#include <vector>

#include "core/tbitmap.h"
#include "medianreporter.h"
#include "widgets/timage.h"

namespace {

constexpr int kWidth = 12000, kHeight = 9000;
const QSize kShown(904, 678);

// Built on the first call and then shared by reference, so both ways read the same pixels. Each
// byte is x * 7 + y * 3 cut to eight bits: byte 100 of row 1 is 703, stored as 191.
TBitmap& Photo() {
  static TBitmap bitmap = [] {
    TBitmap b;
    b.setPixelFormat(TPixelFormat::pf24bit);
    b.setWidth(kWidth);
    b.setHeight(kHeight);
    for (int y = 0; y < kHeight; ++y) {
      std::uint8_t* row = b.ScanLine(y);
      for (int x = 0; x < 3 * kWidth; ++x) row[x] = static_cast<std::uint8_t>(x * 7 + y * 3);
    }
    return b;
  }();
  return bitmap;
}

// The view cache is dropped first, so that no call profits from what an earlier one left in the
// bitmap.
QImage Direct() {
  Photo().ResetViewCache();
  return TImage::ScreenCopy(Photo(), kShown);
}

QImage ThroughFullCopy() {
  Photo().ResetViewCache();
  const QImage full = TImage::ScreenCopy(Photo(), QSize(kWidth, kHeight));
  QImage shown = full.scaled(kShown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  Photo().ResetViewCache();
  return shown;
}

void BM_ShownCopyFromBitmap(benchmark::State& state) {
  // The temporary image lives to the end of the statement, so the pointer is valid there and
  // freeing the image counts in the time.
  for (auto _ : state) benchmark::DoNotOptimize(Direct().constBits());
}
void BM_ShownCopyThroughFullCopy(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(ThroughFullCopy().constBits());
}
BENCHMARK(BM_ShownCopyFromBitmap)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ShownCopyThroughFullCopy)->Unit(benchmark::kMillisecond)->Iterations(3);

void InterleavedRounds(int rounds) {
  using Clock = std::chrono::steady_clock;
  std::vector<double> direct, through, ratio;
  bool same = true;
  for (int i = 0; i < rounds; ++i) {
    const auto t0 = Clock::now();
    const QImage a = Direct();
    const auto t1 = Clock::now();
    const QImage b = ThroughFullCopy();
    const auto t2 = Clock::now();
    // Compared after t2, so outside both timings; one differing round keeps this false to the end.
    same = same && a == b;
    direct.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    through.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
    // Divided within the round, so the median is taken over ratios of neighbouring runs.
    ratio.push_back(direct.back() / through.back());
  }
  // The peaks are worked out from the sizes, not measured: 904 x 678 x 4 bytes is 2.5 MB, and with
  // the 12000 x 9000 copy added 434.5 MB.
  std::printf(
      "Interleaved, %d rounds: %d x %d shown as %d x %d from the bitmap %.0f ms against %.0f ms "
      "through the full-size copy, median ratio %.3f; the same pixels: %s; held besides the "
      "bitmap at the peak: %.1f MB against %.1f MB\n",
      rounds, kWidth, kHeight, kShown.width(), kShown.height(), Median(direct), Median(through),
      Median(ratio), same ? "yes" : "NO", kShown.width() * kShown.height() * 4 / 1e6,
      (double(kWidth) * kHeight + kShown.width() * kShown.height()) * 4 / 1e6);
}

}  // namespace

int main(int argc, char** argv) {
  // Must precede the QGuiApplication, which picks its platform when constructed; a value already
  // set is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  // Fills the bitmap now, or the first timed iteration would include it.
  Photo();
  benchmark::RunSpecifiedBenchmarks();
  InterleavedRounds(5);
  benchmark::Shutdown();
  return 0;
}
