// One panorama tick, the literal renderer beside the production one, on the worked example
// (a 1040 x 678 view over a 3390 x 678 picture) and on a full-screen view (1920 x 1080 from a
// 3840 x 1080 picture). The production renderer runs single-threaded with each routine this
// processor offers and with all of its cores; "first tick" changes the Angle every tick, so
// that the tables kept between ticks are made anew each time. The goals: at most 1 ms and
// 4 ms single-threaded with 512-bit vectors, 6 ms and 16 ms without them, at least 25 times
// faster than the literal renderer, and 0.3 ms and 1 ms with threads. Last, single-threaded
// with each routine, the tick beside a plain copy of the bytes it writes, hot and cold.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "core/tbitmap.h"
#include "panothreadpool.h"
#include "panotick.h"

#include "medianreporter.h"

namespace {

struct Scene {
  const char* name;
  PanoSize picture, view;
};
constexpr Scene kScenes[] = {{"worked-example", {3390, 678}, {1040, 678}},
                             {"full-screen", {3840, 1080}, {1920, 1080}}};

// Bottom-up 32-bit bitmaps as the viewer keeps them, both as large as img1. Where they lie
// matters: a bitmap's pixels start on a huge-page boundary, which keeps the many rows a tick
// reads and writes within reach of the processor's address translation.
struct Buffers {
  TBitmap source, view;
  PanoTickInput input;

  explicit Buffers(const Scene& s) {
    const int w = s.picture.Width, h = s.picture.Height;
    for (TBitmap* b : {&source, &view}) {
      b->setPixelFormat(TPixelFormat::pf32bit);
      b->setWidth(w);
      b->setHeight(h);
    }
    for (int y = 0; y < h; ++y) {
      auto* const row = reinterpret_cast<std::uint32_t*>(source.ScanLine(y));
      for (int x = 0; x < w; ++x) row[x] = 0x010203u * (x ^ y);
    }
    input.ScrollSpeed = 1;
    input.img1 = s.picture;
    input.imgpan = s.view;
    input.SlideAngle = 2000;
    input.Source = {reinterpret_cast<const std::uint32_t*>(source.ScanLine(0)), -w, w, h};
    input.View = {reinterpret_cast<std::uint32_t*>(view.ScanLine(0)), -w, w, h};
  }
};

PanoThreadPool& Pool() {
  static PanoThreadPool pool;  // as many threads as the processor runs
  return pool;
}

enum class Renderer { Literal, Production, FirstTick };

void Tick(benchmark::State& state, int scene, Renderer renderer, PanoKernel kernel, bool threads) {
  Buffers b(kScenes[scene]);
  std::int32_t PanoOffset = 0;
  const PanoRenderOptions options{kernel, threads ? &Pool() : nullptr};
  for (auto _ : state) {
    if (renderer == Renderer::FirstTick) b.input.SlideAngle ^= 1;
    const PanoTickStatus status = renderer == Renderer::Literal
                                      ? RenderPanoTickLiteral(b.input, PanoOffset)
                                      : RenderPanoTick(b.input, PanoOffset, options);
    if (status != PanoTickStatus::Drawn) state.SkipWithError("the tick did not draw");
    benchmark::DoNotOptimize(b.input.View.Pixels);
  }
}

const char* KernelName(PanoKernel k) {
  switch (k) {
    case PanoKernel::Sse2:
      return "sse2";
    case PanoKernel::Avx2:
      return "avx2";
    case PanoKernel::Avx512:
      return "avx512";
    default:
      return "auto";
  }
}

// The production renderer's figures beside the literal one's, from the reporter's medians.
void PrintSpeedups(const MedianReporter& reporter) {
  const std::map<std::string, double>& medians = reporter.Medians();
  std::printf("\nMedian ms per tick, and how many times faster than the literal renderer:\n");
  for (const Scene& scene : kScenes) {
    const auto literal = medians.find(std::string("literal/") + scene.name);
    if (literal == medians.end()) continue;
    std::printf("  %s: literal %.2f ms\n", scene.name, literal->second);
    for (const auto& [name, ms] : medians) {
      const std::string prefix = std::string("production/") + scene.name + "/";
      if (name.rfind(prefix, 0) != 0) continue;
      std::printf("    %-22s %8.3f ms  %6.1fx\n", name.c_str() + prefix.size(), ms,
                  literal->second / ms);
    }
  }
}

// Reads through a buffer three times the size of the last-level cache, so that neither the
// buffers nor the tables of the tick are cached when the next measured operation starts, as in
// the viewer, where ticks come 50 ms apart. Reads leave no dirty lines behind to be written
// back during the measured operation.
void EvictCaches() {
  static const std::vector<std::uint64_t> flood(std::size_t{96} << 17, 1);  // 96 MiB
  std::uint64_t sum = 0;
  for (std::size_t i = 0; i < flood.size(); i += 8) sum += flood[i];
  benchmark::DoNotOptimize(sum);
}

struct Pairs {
  std::vector<double> tick, copy, ratio;
  void Add(double tickMs, double copyMs) {
    tick.push_back(tickMs);
    copy.push_back(copyMs);
    ratio.push_back(tickMs / copyMs);
  }
};

// A tick against a plain copy of the bytes it writes (the view's width x height x 4, from the
// source bitmap into the view bitmap), measured in alternation on the same buffers so that load
// on the machine that comes and goes hits both alike: hot, back to back, and cold, each after
// the caches are flooded the same way. The goal: at most 2.0 single-threaded.
void InterleavedTickAgainstCopy(int scene, PanoKernel kernel, int pairs, int coldPairs) {
  using Clock = std::chrono::steady_clock;
  const auto ms = [](Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
  };
  const Scene& s = kScenes[scene];
  Buffers b(s);
  const std::size_t bytes = std::size_t{4} * s.view.Width * s.view.Height;
  // Row 0 is the top row: the bitmaps' lowest address is their last row's first pixel.
  const auto* from =
      b.input.Source.Pixels + std::ptrdiff_t{b.input.Source.Stride} * (s.picture.Height - 1);
  auto* to = b.input.View.Pixels + std::ptrdiff_t{b.input.View.Stride} * (s.picture.Height - 1);
  std::int32_t PanoOffset = 0;
  const PanoRenderOptions options{kernel, nullptr};
  for (int i = 0; i < 3; ++i) RenderPanoTick(b.input, PanoOffset, options);  // tables made
  Pairs hot, cold;
  for (int i = 0; i < pairs; ++i) {
    const auto t0 = Clock::now();
    RenderPanoTick(b.input, PanoOffset, options);
    benchmark::ClobberMemory();
    const auto t1 = Clock::now();
    std::memcpy(to, from, bytes);
    benchmark::ClobberMemory();
    const auto t2 = Clock::now();
    hot.Add(ms(t0, t1), ms(t1, t2));
  }
  for (int i = 0; i < coldPairs; ++i) {
    EvictCaches();
    const auto t0 = Clock::now();
    RenderPanoTick(b.input, PanoOffset, options);
    benchmark::ClobberMemory();
    const auto t1 = Clock::now();
    EvictCaches();
    const auto t2 = Clock::now();
    std::memcpy(to, from, bytes);
    benchmark::ClobberMemory();
    const auto t3 = Clock::now();
    cold.Add(ms(t0, t1), ms(t2, t3));
  }
  for (const auto& [name, count, p] : {std::tuple{"hot", pairs, &hot}, {"cold", coldPairs, &cold}})
    std::printf(
        "Interleaved, %d %s pairs, %s %s: tick %.3f ms against copy %.3f ms, median pair ratio "
        "%.3f (goal at most 2.0)\n",
        count, name, s.name, KernelName(kernel), Median(p->tick), Median(p->copy),
        Median(p->ratio));
}

}  // namespace

int main(int argc, char** argv) {
  std::printf("routine chosen at run time: %s; %d threads\n", KernelName(PanoAutoKernel()),
              Pool().Threads());
  for (int s = 0; s < 2; ++s) {
    const std::string scene = kScenes[s].name;
    const auto add = [&](const std::string& name, Renderer r, PanoKernel k, bool threads) {
      benchmark::RegisterBenchmark(name.c_str(), Tick, s, r, k, threads)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime()
          ->MinTime(0.3)
          ->Repetitions(5)
          ->ReportAggregatesOnly(true);
    };
    add("literal/" + scene, Renderer::Literal, PanoKernel::Auto, false);
    for (const PanoKernel k : {PanoKernel::Sse2, PanoKernel::Avx2, PanoKernel::Avx512})
      if (PanoKernelAvailable(k))
        add("production/" + scene + "/" + KernelName(k), Renderer::Production, k, false);
    add("production/" + scene + "/first-tick", Renderer::FirstTick, PanoKernel::Auto, false);
    add("production/" + scene + "/threads", Renderer::Production, PanoKernel::Auto, true);
  }
  int count = argc;
  benchmark::Initialize(&count, argv);
  MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintSpeedups(reporter);
  std::printf("\n");
  for (int s = 0; s < 2; ++s)
    for (const PanoKernel k : {PanoKernel::Avx2, PanoKernel::Avx512})
      if (PanoKernelAvailable(k)) InterleavedTickAgainstCopy(s, k, 300, 150);
  benchmark::Shutdown();
  return 0;
}
