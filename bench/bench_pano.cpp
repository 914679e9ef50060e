// One panorama tick, the literal renderer beside the production one, on the worked example
// (a 1040 x 678 view over a 3390 x 678 picture) and on a full-screen view (1920 x 1080 from a
// 3840 x 1080 picture). The production renderer runs single-threaded with each routine this
// processor offers and with all of its cores; "first tick" changes the Angle every tick, so
// that the tables kept between ticks are made anew each time. The goals: at most 1 ms and
// 4 ms single-threaded with 512-bit vectors, 6 ms and 16 ms without them, at least 25 times
// faster than the literal renderer, and 0.3 ms and 1 ms with threads. Last, single-threaded
// with each routine, the tick beside a plain copy of the bytes it writes, hot and cold, and
// beside the same copy a floor: the source lines the tick reads, each once, and the view rows
// written, with nothing else done.
#include <benchmark/benchmark.h>
#include <immintrin.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <unordered_set>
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

// A pass against a plain copy of the bytes the tick writes (the view's width x height x 4, from
// the source bitmap into the view bitmap), measured in alternation on the same buffers so that
// load on the machine that comes and goes hits both alike: hot, back to back, and cold, each
// after the caches are flooded the same way. Prints both figures and their ratio.
template <typename Pass>
void AgainstCopy(const Scene& s, Buffers& b, const char* what, int pairs, int coldPairs,
                 Pass&& pass) {
  using Clock = std::chrono::steady_clock;
  const auto ms = [](Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
  };
  const std::size_t bytes = std::size_t{4} * s.view.Width * s.view.Height;
  // Row 0 is the top row: the bitmaps' lowest address is their last row's first pixel.
  const auto* from =
      b.input.Source.Pixels + std::ptrdiff_t{b.input.Source.Stride} * (s.picture.Height - 1);
  auto* to = b.input.View.Pixels + std::ptrdiff_t{b.input.View.Stride} * (s.picture.Height - 1);
  Pairs hot, cold;
  for (int i = 0; i < pairs + coldPairs; ++i) {
    const bool flooded = i >= pairs;
    if (flooded) EvictCaches();
    const auto t0 = Clock::now();
    pass();
    benchmark::ClobberMemory();
    const auto t1 = Clock::now();
    if (flooded) EvictCaches();
    const auto t2 = Clock::now();
    std::memcpy(to, from, bytes);
    benchmark::ClobberMemory();
    const auto t3 = Clock::now();
    (flooded ? cold : hot).Add(ms(t0, t1), ms(t2, t3));
  }
  for (const auto& [name, count, p] : {std::tuple{"hot", pairs, &hot}, {"cold", coldPairs, &cold}})
    std::printf("%s, %d %s pairs, %s: %.3f ms against copy %.3f ms, median pair ratio %.3f\n", what,
                count, name, s.name, Median(p->tick), Median(p->copy), Median(p->ratio));
}

// The tick single-threaded against the copy. The goal: at most 2.0.
void InterleavedTickAgainstCopy(int scene, PanoKernel kernel, int pairs, int coldPairs) {
  const Scene& s = kScenes[scene];
  Buffers b(s);
  std::int32_t PanoOffset = 0;
  const PanoRenderOptions options{kernel, nullptr};
  for (int i = 0; i < 3; ++i) RenderPanoTick(b.input, PanoOffset, options);  // tables made
  const std::string what =
      std::string("Interleaved tick (goal at most 2.0), ") + KernelName(kernel);
  AgainstCopy(s, b, what.c_str(), pairs, coldPairs,
              [&] { RenderPanoTick(b.input, PanoOffset, options); });
}

// The lines that the view's pixels come from, row by row: the source lines (both halves) that
// each view row reads and no row before it, found from the literal renderer's steps, as offsets
// in pixels from the source's row 0, each line's first pixel.
struct RowLines {
  std::vector<std::ptrdiff_t> lines;
  std::vector<std::size_t> start;  // row y's lines from start[y] below start[y + 1]
};

RowLines LinesOfEachRow(const Scene& s) {
  Buffers b(s);
  struct Step {
    std::int64_t y, row, column;
  };
  struct Trace {
    std::vector<Step> steps;
    long double SourceHeight;
  } trace{{}, static_cast<long double>(s.picture.Height)};
  std::int32_t PanoOffset = 0;
  RenderPanoTickLiteral(
      b.input, PanoOffset,
      [](void* context, const PanoStepTrace& t) {
        auto& trace = *static_cast<Trace*>(context);
        trace.steps.push_back(
            {t.y, std::llrint(trace.SourceHeight * 0.5L - t.RowOffset), std::llrint(t.ColumnPos)});
      },
      &trace);
  const std::vector<Step>& steps = trace.steps;
  const PanoSourceBuffer& source = b.input.Source;
  const std::int64_t low = -std::int64_t{source.Height - 1} * source.Width, high = source.Width - 1;
  const auto base = reinterpret_cast<std::uintptr_t>(source.Pixels);
  RowLines r;
  std::vector<std::vector<std::ptrdiff_t>> rows(static_cast<std::size_t>(s.view.Height));
  for (const Step& step : steps) {
    const std::int64_t index = step.row * source.Stride + step.column + PanoOffset;
    if (index < low || index > high) continue;
    const std::uintptr_t line =
        (base + static_cast<std::uintptr_t>(index) * 4) & ~std::uintptr_t{63};
    rows[static_cast<std::size_t>(step.y)].push_back(static_cast<std::ptrdiff_t>(line - base) / 4);
  }
  // Each line goes to the first row that reads it: later rows find it at hand.
  std::unordered_set<std::ptrdiff_t> seen;
  for (auto& row : rows) {
    std::sort(row.begin(), row.end());
    row.erase(std::unique(row.begin(), row.end()), row.end());
    r.start.push_back(r.lines.size());
    for (const std::ptrdiff_t line : row)
      if (seen.insert(line).second) r.lines.push_back(line);
  }
  r.start.push_back(r.lines.size());
  return r;
}

// What no renderer of this view is likely to go below: every source line the tick reads read
// once, with one vector load, when the first row that reads it is drawn, and each row's pixels
// written with vector stores, the next row's lines asked for meanwhile; nothing else is read
// but the list of lines, and every line is taken to stay at hand for the later rows.
[[gnu::target("avx2")]] void FloorPass(const Buffers& b, const RowLines& r, int viewWidth) {
  const std::uint32_t* const source = b.input.Source.Pixels;
  const std::ptrdiff_t viewStride = b.input.View.Stride;
  const std::int64_t stores = (viewWidth + 1 + 15) / 16;  // columns 0 to imgpan.Width
  __m256i pixels = _mm256_setzero_si256();
  const std::size_t rows = r.start.size() - 1;
  for (std::size_t y = 0; y + 1 < rows; ++y) {
    const std::ptrdiff_t* const lines = r.lines.data() + r.start[y];
    const std::ptrdiff_t* const next = r.lines.data() + r.start[y + 1];
    const std::int64_t count = static_cast<std::int64_t>(r.start[y + 1] - r.start[y]);
    const std::int64_t nextCount = static_cast<std::int64_t>(r.start[y + 2] - r.start[y + 1]);
    std::uint32_t* const view = b.input.View.Pixels + static_cast<std::ptrdiff_t>(y) * viewStride;
    const std::int64_t most = std::max(count, stores);
    for (std::int64_t i = 0; i < most; ++i) {
      if (i < nextCount) __builtin_prefetch(source + next[i]);
      if (i < stores) __builtin_prefetch(view + viewStride + 16 * i, 1);
      if (i < count)
        pixels = _mm256_xor_si256(
            pixels, _mm256_load_si256(reinterpret_cast<const __m256i*>(source + lines[i])));
      if (i < stores) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(view + 16 * i), pixels);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(view + 16 * i + 8), pixels);
      }
    }
  }
}

// The floor against the same copy.
void InterleavedFloorAgainstCopy(int scene, int pairs, int coldPairs) {
  const Scene& s = kScenes[scene];
  const RowLines lines = LinesOfEachRow(s);
  Buffers b(s);
  char what[96];
  std::snprintf(
      what, sizeof what, "Floor (source lines %.2f of the view's, once, and view rows)",
      static_cast<double>(lines.lines.size()) / (s.view.Height - 1) / ((s.view.Width + 1) / 16.0));
  AgainstCopy(s, b, what, pairs, coldPairs, [&] { FloorPass(b, lines, s.view.Width); });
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
  if (PanoKernelAvailable(PanoKernel::Avx2))
    for (int s = 0; s < 2; ++s) InterleavedFloorAgainstCopy(s, 300, 150);
  benchmark::Shutdown();
  return 0;
}
