// The production renderer. Along a half-row, ColumnPos, Curve and Curve x SourceHeight follow
// the same sequence in every row for as long as no step of the row fails, so they are worked
// out exactly once (and kept while the sliders and sizes stay); only RowOffset is the row's
// own. The vector routine runs the steps of 32 rows side by side and hands a row to the exact
// step wherever its bound cannot decide; a row whose step fails goes on with the exact steps
// from the state the failure left. Nor does a half-row's sequence of source rows depend on
// PanoOffset, only its columns do: while the sliders and sizes stay, the rows are kept, for
// groups of 16 steps that read at most two source rows and step by step after them, and the
// ticks copy from them without the routine. The rows are shared out among threads where no
// two of them write the same element.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <vector>

#include "fpucontrol.h"
#include "panodraw.h"
#include "panothreadpool.h"
#include "panotick.h"

namespace {

using namespace panofast;

// Beyond these the literal renderer draws: the fast path's tables would outgrow their use.
constexpr std::int64_t kMostSteps = std::int64_t{1} << 16;
constexpr std::int64_t kMostRows = std::int64_t{1} << 20;

// All rows of both halves. Row y writes elements y x ViewStride + [centre - J, centre + J] at
// most. Rows whose spans are narrower than their distance never share an element and may be
// drawn side by side and by different threads in any order; otherwise each row is drawn whole
// before the next, as the rules order them. When both halves of a row stay inside the row's
// own pixels (columns 0 to imgpan.Width within the buffer's width), the rows are independent
// altogether: each task draws its rows' left halves and then their right ones, and one run of
// the threads serves the tick. Otherwise every left half comes before every right half: the
// right half's last column can fall into the row above, onto the left half's column 0.
void DrawRows(const TickWork& w, PanoThreadPool* pool) {
  const PanoTick& t = *w.t;
  const std::int64_t rows = t.LastRow() + 1;
  if (rows <= 0) return;
  const std::int64_t pitch = t.viewStride < 0 ? -t.viewStride : t.viewStride;
  // Shared among threads, half blocks balance the threads' shares better than they lose.
  const int blockRows = pool != nullptr ? kPanoBlockRows / 2 : kPanoBlockRows;
  const auto apart = [&](PanoHalf half) { return rows == 1 || t.LastStep(half) < pitch; };
  const auto draw = [&](PanoHalf half, bool together) {
    const int rowsEach = together ? blockRows : 1;
    const int blocks = static_cast<int>((rows + rowsEach - 1) / rowsEach);
    const auto task = [&](int i, int thread) {
      const std::int64_t firstRow = std::int64_t{i} * rowsEach;
      const int lanes = static_cast<int>(std::min<std::int64_t>(rowsEach, rows - firstRow));
      DrawBlock(w, half, firstRow, lanes, thread);
    };
    if (pool != nullptr && together)
      pool->Run(blocks, task);
    else
      for (int i = 0; i < blocks; ++i) task(i, 0);
  };
  if (t.imgpanWidth < pitch) {
    const int blocks = static_cast<int>((rows + blockRows - 1) / blockRows);
    const auto task = [&](int i, int thread) {
      const std::int64_t firstRow = std::int64_t{i} * blockRows;
      const int lanes = static_cast<int>(std::min<std::int64_t>(blockRows, rows - firstRow));
      DrawBlock(w, PanoHalf::Left, firstRow, lanes, thread);
      DrawBlock(w, PanoHalf::Right, firstRow, lanes, thread);
    };
    if (pool != nullptr)
      pool->Run(blocks, task);
    else
      for (int i = 0; i < blocks; ++i) task(i, 0);
    return;
  }
  draw(PanoHalf::Left, apart(PanoHalf::Left));
  draw(PanoHalf::Right, apart(PanoHalf::Right));
}

std::uintptr_t Address(const void* p, std::int64_t index) {
  return reinterpret_cast<std::uintptr_t>(p) + static_cast<std::uintptr_t>(index) * 4u;
}

// The vector path assumes rows without gaps, indexes within 2^30 and PanoOffset within 2^29, a
// source height within 2^20, buffers apart (the view written never feeds the source read) and
// tables of a sensible size.
bool FastPathFits(const PanoTick& t) {
  const PanoBounds& s = t.sourceBounds;
  const PanoBounds& v = t.viewBounds;
  if (s.gaps || v.gaps) return false;
  if (t.PanoOffset < -kCacheReach || t.PanoOffset > kCacheReach) return false;
  for (const PanoBounds* b : {&s, &v})
    if (b->low < -2 * kCacheReach || b->high > 2 * kCacheReach) return false;
  if (t.LastStep(PanoHalf::Right) > kMostSteps || t.LastRow() > kMostRows) return false;
  if (!(std::fabs(t.SourceHeight * 0.5L) <= kPanoRowOffsetLimit)) return false;
  if (s.any && v.any && Address(t.source, s.low) <= Address(t.view, v.high) + 3 &&
      Address(t.view, v.low) <= Address(t.source, s.high) + 3)
    return false;
  return true;
}

// The routine asked for, or the widest below it that the processor runs.
KernelRoutine RoutineFor(PanoKernel kernel) {
  if (kernel == PanoKernel::Auto) kernel = PanoAutoKernel();
  if (kernel == PanoKernel::Avx512 && PanoKernelAvailable(kernel)) return PanoKernelAvx512;
  if (kernel != PanoKernel::Sse2 && PanoKernelAvailable(PanoKernel::Avx2)) return PanoKernelAvx2;
  return PanoKernelSse2;
}

// Throws std::bad_alloc, before drawing anything, when the tables cannot be made; false,
// before drawing anything too, where the columns reach too far for the fast path.
bool DrawTick(const PanoTick& t, const PanoRenderOptions& options) {
  thread_local Tables tables;
  RowCache& cache = tables.cache;
  bool changed = !cache.SameLayouts(t);
  for (const PanoHalf half : {PanoHalf::Left, PanoHalf::Right})
    if (!tables.chain[Side(half)].Fits(t)) {
      changed = true;
      BuildChain(tables.chain[Side(half)], t, half);
    }
  if (!tables.rows.Fits(t)) {
    changed = true;
    BuildRowStarts(tables.rows, t);
  }
  if (changed) {
    cache.state = RowCache::State::Fresh;
    cache.viewStride = t.viewStride;
    cache.viewLow = t.viewBounds.low;
    cache.viewHigh = t.viewBounds.high;
    cache.sourceStride = t.sourceStride;
  }
  if (cache.state == RowCache::State::Seen) {
    try {
      const std::size_t rows = static_cast<std::size_t>(std::max<std::int64_t>(t.LastRow() + 1, 0));
      for (const PanoHalf half : {PanoHalf::Left, PanoHalf::Right}) {
        const int side = Side(half);
        cache.half[side].assign(rows, CachedHalfRow{});
        cache.groupsEach[side] = tables.chain[side].clean / kPanoGroupSteps;
        cache.stepsEach[side] = tables.chain[side].clean;
        cache.groups[side].Reserve(rows * cache.groupsEach[side] + 1);
        cache.steps[side].Reserve(rows * cache.stepsEach[side] + 1);
      }
    } catch (const std::bad_alloc&) {
      cache.state = RowCache::State::Fresh;  // drawn afresh; the next tick tries again
    }
  }

  TickWork w;
  w.t = &t;
  w.tables = &tables;
  w.kernel = RoutineFor(options.Kernel);
  w.copyGroups = w.kernel == PanoKernelAvx512 ? PanoCopyGroupsAvx512
                 : w.kernel == PanoKernelAvx2 ? PanoCopyGroupsAvx2
                                              : PanoCopyGroups;
  const int threads = options.Pool != nullptr ? options.Pool->Threads() : 1;
  const std::size_t staged = static_cast<std::size_t>(kPanoBlockRows) *
                             std::max(tables.chain[0].clean, tables.chain[1].clean);
  if (tables.staging.size() < static_cast<std::size_t>(threads)) tables.staging.resize(threads);
  for (int i = 0; i < threads; ++i) {
    if (tables.staging[i].size() < staged) tables.staging[i].resize(staged);
    w.staging.push_back(tables.staging[i].data());
  }
  for (const PanoHalf half : {PanoHalf::Left, PanoHalf::Right}) {
    const HalfChain& c = tables.chain[Side(half)];
    std::vector<std::int32_t>& column = w.column[Side(half)];
    column.resize(c.roundedColumn.size());
    for (std::size_t j = 0; j < column.size(); ++j) {
      const std::int64_t at = std::int64_t{c.roundedColumn[j]} + t.PanoOffset;
      if (at < -kCacheReach || at > kCacheReach) return false;
      column[j] = static_cast<std::int32_t>(at);
    }
    std::vector<double>& value = w.columnValue[Side(half)];
    value.assign(column.begin(), column.end());
    PanoKernelSteps& s = w.rowSteps[Side(half)];
    s = PanoKernelSteps{};
    s.factor = c.factor.data();
    s.midLow = c.midLow.data();
    s.midSpan = c.midSpan.data();
    s.count = c.clean;
    s.halfHeight = static_cast<double>(t.SourceHeight * 0.5L);
    s.sourceStride = static_cast<double>(t.sourceStride);
    s.column = nullptr;
    PanoKernelSteps& indexed = w.indexSteps[Side(half)];
    indexed = s;
    indexed.column = value.data();
    indexed.sourceLow = static_cast<double>(t.sourceBounds.low);
    indexed.sourceHigh = static_cast<double>(t.sourceBounds.high);
  }
  DrawRows(w, options.Pool);
  cache.state =
      cache.state == RowCache::State::Fresh ? RowCache::State::Seen : RowCache::State::Made;
  return true;
}
}  // namespace

bool PanoKernelAvailable(PanoKernel kernel) {
  switch (kernel) {
    case PanoKernel::Avx512:
      return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
             __builtin_cpu_supports("avx512vl");
    case PanoKernel::Avx2:
      return __builtin_cpu_supports("avx2");
    default:
      return true;
  }
}

PanoKernel PanoAutoKernel() {
  if (PanoKernelAvailable(PanoKernel::Avx512)) return PanoKernel::Avx512;
  if (PanoKernelAvailable(PanoKernel::Avx2)) return PanoKernel::Avx2;
  return PanoKernel::Sse2;
}

PanoTickStatus RenderPanoTick(const PanoTickInput& input, std::int32_t& PanoOffset,
                              const PanoRenderOptions& options) {
  if (!ExtendedControlIsExact() || !SseControlIsExact()) return PanoTickStatus::ArithmeticNotExact;
  const std::int32_t before = PanoOffset;
  const std::optional<PanoTick> tick = SetUpPanoTick(input, PanoOffset);
  if (!tick) return PanoTickStatus::SetupFailed;
  const PanoTick& t = *tick;
  // Without a pixel in either buffer no step copies anything.
  if (!t.sourceBounds.any || !t.viewBounds.any) return PanoTickStatus::Drawn;
  if (FastPathFits(t)) {
    try {
      if (DrawTick(t, options)) return PanoTickStatus::Drawn;
    } catch (const std::bad_alloc&) {
      // Nothing is drawn yet: the literal renderer, which needs no memory, draws the tick.
    }
  }
  PanoOffset = before;
  return RenderPanoTickLiteral(input, PanoOffset);
}
