// The panorama view in the window: one TimerPanoTimer tick (the renderer, on the window's thread)
// beside the repaint it causes (imgpan painted offscreen into an image). The worked example's
// set-up: a 3390 x 678 picture at its natural size in the 1040 x 678 window, so the view buffer is
// 3390 x 678 and imgpan shows 1040 x 678 of it. Goal: the paint costs at most the tick. The
// baselines are what a paint cost when each repaint converted the whole view buffer, and a plain
// copy of the shown rows.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

#include "benchwindow.h"
#include "medianreporter.h"
#include "widgets/tapplication.h"

namespace {

class PanoramaWindow {
 public:
  PanoramaWindow() {
    form_ = WindowShowing(dir_, 3390, 678);
    form_->ButtonPanoClick(form_->ButtonPano);
    korvitaUnit::ScrollSpeed = 1;
    target_ = QImage(form_->imgpan->size(), QImage::Format_RGB32);
    Tick();
    Paint();
  }

  void Tick() { form_->TimerPanoTimer(form_->TimerPano); }
  void Paint() {
    form_->imgpan->render(&target_);
    benchmark::DoNotOptimize(target_.bits());
  }
  // The former repaint: the whole view buffer converted anew after every tick.
  void ConvertWholeView() {
    const TBitmap& view = *form_->imgpan->Picture()->Graphic();
    view.ResetViewCache();
    const QImage copy = TImage::ScreenCopy(view, QSize(view.Width(), view.Height()));
    benchmark::DoNotOptimize(copy.constBits());
    view.ResetViewCache();
  }
  // The least a paint can do: copy the shown rows of the view buffer as they are.
  void CopyShownRows() {
    const TBitmap& view = *form_->imgpan->Picture()->Graphic();
    const std::size_t bytes = std::size_t{4} * target_.width();
    for (int y = 0; y < target_.height(); ++y)
      std::memcpy(target_.scanLine(y), view.ScanLine(y), bytes);
    benchmark::DoNotOptimize(target_.bits());
  }
  QSize View() const { return form_->imgpan->size(); }

 private:
  TempDir dir_;
  std::unique_ptr<TMainForm> form_;
  QImage target_;
};

std::unique_ptr<PanoramaWindow> window;

void BM_PanoTick(benchmark::State& state) {
  for (auto _ : state) window->Tick();
}
void BM_PaintAfterTick(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    window->Tick();
    state.ResumeTiming();
    window->Paint();
  }
}
void BM_WholeBufferConversion(benchmark::State& state) {
  for (auto _ : state) window->ConvertWholeView();
}
void BM_CopyAfterTick(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    window->Tick();
    state.ResumeTiming();
    window->CopyShownRows();
  }
}

BENCHMARK(BM_PanoTick)->Unit(benchmark::kMicrosecond)->Repetitions(7);
BENCHMARK(BM_PaintAfterTick)->Unit(benchmark::kMicrosecond)->Repetitions(7);
BENCHMARK(BM_WholeBufferConversion)->Unit(benchmark::kMicrosecond)->Repetitions(7);
BENCHMARK(BM_CopyAfterTick)->Unit(benchmark::kMicrosecond)->Repetitions(7);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  TApplication app(argc, argv);
  TApplication::setTitle(QStringLiteral("Korvita"));
  benchmark::Initialize(&argc, argv);
  window = std::make_unique<PanoramaWindow>();
  MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("view %d x %d over a 3390 x 678 buffer:\n", window->View().width(),
              window->View().height());
  reporter.PrintRatio("the paint after a tick against the tick", "BM_PaintAfterTick", "BM_PanoTick",
                      "us", "goal at most 1");
  reporter.PrintRatio("the paint after a tick against copying the shown rows as they are",
                      "BM_PaintAfterTick", "BM_CopyAfterTick", "us", "the floor of any paint");
  reporter.PrintRatio("the paint after a tick against converting the whole view buffer",
                      "BM_PaintAfterTick", "BM_WholeBufferConversion", "us",
                      "as every repaint did before");
  window.reset();
  benchmark::Shutdown();
  return 0;
}
