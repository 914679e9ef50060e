// One carousel tick of the viewer's window: the tick handler and the repaint it causes, painted
// offscreen into an image. A 10000 x 1200 panorama fitted into the 1040 x 678 window (shown
// 5650 x 678) beside a picture of the window's own size: a tick should cost the same whatever
// the picture's size (goal: ratio at most 1.2, and a tick well under 2 ms).
#include <benchmark/benchmark.h>

#include <QImage>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "benchwindow.h"
#include "medianreporter.h"
#include "widgets/tapplication.h"

namespace {

// The window's shared state. It belongs to the one main window, so each of the two windows
// here keeps its own copy while the other one runs.
struct SharedState {
  TMainForm* mainForm = nullptr;
  std::int32_t panoOffset = 0, viewMode = 0, scrollSpeed = 0, imageHeight = 0, imageWidth = 0,
               freshLoad = 0, viewStride = 0, sourceStride = 0;
  std::uint32_t* viewPixels = nullptr;
  std::uint32_t* sourcePixels = nullptr;

  void Save() {
    using namespace korvitaUnit;
    *this = {MainForm,  PanoOffset, ViewMode,     ScrollSpeed, ImageHeight, ImageWidth,
             FreshLoad, ViewStride, SourceStride, ViewPixels,  SourcePixels};
  }
  void Restore() const {
    using namespace korvitaUnit;
    MainForm = mainForm;
    PanoOffset = panoOffset;
    ViewMode = viewMode;
    ScrollSpeed = scrollSpeed;
    ImageHeight = imageHeight;
    ImageWidth = imageWidth;
    FreshLoad = freshLoad;
    ViewStride = viewStride;
    SourceStride = sourceStride;
    ViewPixels = viewPixels;
    SourcePixels = sourcePixels;
  }
};

// The window showing one loaded picture, moving one pixel per tick; ticks come only from here.
class Viewer {
 public:
  Viewer(int width, int height) {
    SharedState{}.Restore();
    form_ = WindowShowing(dir_, width, height);
    korvitaUnit::ScrollSpeed = 1;
    target_ = QImage(form_->size(), QImage::Format_RGB32);
    state_.Save();
    TickAndPaint();  // fits the picture again after settling; the first paint makes the copies
  }

  void TickAndPaint() {
    state_.Restore();
    Tick();
    form_->render(&target_);
    benchmark::DoNotOptimize(target_.bits());
    state_.Save();
  }

  QSize Shown() const { return form_->img1->size(); }

 private:
  void Tick() { form_->TimermoveTimer(form_->Timermove); }

  TempDir dir_;
  std::unique_ptr<TMainForm> form_;
  QImage target_;
  SharedState state_;
};

// Made in main, once the application object exists, and gone before it is.
std::unique_ptr<Viewer> panorama, windowSized;

Viewer& Panorama() {
  return *panorama;
}
Viewer& WindowSized() {
  return *windowSized;
}

void BM_TickPanorama10000x1200(benchmark::State& state) {
  for (auto _ : state) Panorama().TickAndPaint();
}
void BM_TickWindowSizedPicture(benchmark::State& state) {
  for (auto _ : state) WindowSized().TickAndPaint();
}

BENCHMARK(BM_TickPanorama10000x1200)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_TickWindowSizedPicture)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);

// The two ticks measured in alternation, so that load on the machine that comes and goes hits
// both alike; prints the medians and the median of the pair ratios.
void InterleavedTickPairs(int pairs) {
  using Clock = std::chrono::steady_clock;
  std::vector<double> large, small, ratio;
  for (int i = 0; i < pairs; ++i) {
    const auto t0 = Clock::now();
    Panorama().TickAndPaint();
    const auto t1 = Clock::now();
    WindowSized().TickAndPaint();
    const auto t2 = Clock::now();
    large.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    small.push_back(std::chrono::duration<double, std::micro>(t2 - t1).count());
    ratio.push_back(large.back() / small.back());
  }
  const QSize shown = Panorama().Shown();
  std::printf(
      "Interleaved, %d pairs: tick of 10000 x 1200 (shown %d x %d) %.1f us against %.1f us for "
      "1040 x 678, median pair ratio %.3f (goal at most 1.2; tick well under 2000 us)\n",
      pairs, shown.width(), shown.height(), Median(large), Median(small), Median(ratio));
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  TApplication app(argc, argv);
  TApplication::setTitle(QStringLiteral("Korvita"));
  benchmark::Initialize(&argc, argv);
  // Loading and the first paint stay out of the figures.
  panorama = std::make_unique<Viewer>(10000, 1200);
  windowSized = std::make_unique<Viewer>(1040, 678);
  benchmark::RunSpecifiedBenchmarks();
  InterleavedTickPairs(500);
  panorama.reset();
  windowSized.reset();
  benchmark::Shutdown();
  return 0;
}
