// The production renderer. Along a half-row, ColumnPos, Curve and Curve x SourceHeight follow
// the same sequence in every row for as long as no step of the row fails, so they are worked
// out exactly once (and kept while the sliders and sizes stay); only RowOffset is the row's
// own. The vector routine runs the steps of 32 rows side by side, copying their pixels, and
// hands a row to the exact step wherever its bound cannot decide; a row whose step fails goes
// on with the exact steps from the state the failure left. The rows are shared out among
// threads where no two of them write the same element.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <new>
#include <vector>

#include "fpucontrol.h"
#include "panokernel.h"
#include "panostep.h"
#include "panothreadpool.h"
#include "panotick.h"

namespace {

using KernelRoutine = void (*)(const PanoKernelSteps&, PanoKernelBlock&);

// Beyond these the literal renderer draws: the fast path's tables would outgrow their use.
constexpr std::int64_t kMostSteps = std::int64_t{1} << 16;
constexpr std::int64_t kMostRows = std::int64_t{1} << 20;

// The row-independent values of one half, exact, for steps 0 to `clean` - 1: no step among
// them fails through the source column, ColumnPos, Curve or a zero Curve x SourceHeight.
struct HalfChain {
  bool valid = false;
  long double Span = 0.0L, SourceHeight = 0.0L;
  std::int32_t SlideAngle = 0, imgpanWidth = 0;

  std::int32_t clean = 0;
  std::vector<long double> ColumnPos, Curve;  // at the start of steps 0 to clean
  std::vector<std::int32_t> roundedColumn;    // Round(ColumnPos)
  std::vector<double> factor;                 // for the vector routine
  std::vector<std::int64_t> midLow, midSpan;

  bool Fits(const PanoTick& t) const {
    return valid && Span == t.Span && SourceHeight == t.SourceHeight &&
           SlideAngle == t.SlideAngle && imgpanWidth == t.imgpanWidth;
  }
};

void BuildChain(HalfChain& c, const PanoTick& t, PanoHalf half) {
  c.valid = false;
  c.ColumnPos.clear();
  c.Curve.clear();
  c.roundedColumn.clear();
  c.factor.clear();
  c.midLow.clear();
  c.midSpan.clear();
  const std::int64_t steps = std::max<std::int64_t>(t.LastStep(half) + 1, 0);
  long double ColumnPos = t.Span, Curve = StartingCurve(t, half);
  std::int64_t j = 0;
  for (; j < steps; ++j) {
    c.ColumnPos.push_back(ColumnPos);
    c.Curve.push_back(Curve);
    const std::optional<std::int32_t> column = RoundToInt32(ColumnPos);
    const long double divisor = Curve * t.SourceHeight;
    long double nextColumnPos = ColumnPos, nextCurve = Curve;
    if (!column || divisor == 0.0L || !UpdateColumnPos(t, half, j, nextColumnPos) ||
        !UpdateCurve(nextCurve))
      break;
    c.roundedColumn.push_back(*column);
    c.factor.emplace_back();
    c.midLow.emplace_back();
    c.midSpan.emplace_back();
    PanoKernelStepFor(divisor, c.factor.back(), c.midLow.back(), c.midSpan.back());
    ColumnPos = nextColumnPos;
    Curve = nextCurve;
  }
  if (j == steps) {
    c.ColumnPos.push_back(ColumnPos);
    c.Curve.push_back(Curve);
  }
  c.clean = static_cast<std::int32_t>(j);
  c.Span = t.Span;
  c.SourceHeight = t.SourceHeight;
  c.SlideAngle = t.SlideAngle;
  c.imgpanWidth = t.imgpanWidth;
  c.valid = true;
}

// RowOffset at the start of each row; the same in both halves.
struct RowStarts {
  bool valid = false;
  std::int32_t img1Height = 0, imgpanHeight = 0;
  std::vector<long double> RowOffset;

  bool Fits(const PanoTick& t) const {
    return valid && img1Height == t.img1Height && imgpanHeight == t.imgpanHeight;
  }
};

void BuildRowStarts(RowStarts& r, const PanoTick& t) {
  r.valid = false;
  r.RowOffset.clear();
  long double RowLevel = FirstRowLevel(t);
  for (std::int64_t y = 0; y <= t.LastRow(); ++y)
    r.RowOffset.push_back(SetUpPanoRow(t, PanoHalf::Left, RowLevel).RowOffset);
  r.img1Height = t.img1Height;
  r.imgpanHeight = t.imgpanHeight;
  r.valid = true;
}

// Kept between ticks by the thread that draws them, with a staging area for each thread that
// draws rows (kPanoBlockRows rows of `clean` steps).
struct Tables {
  HalfChain chain[2];
  RowStarts rows;
  std::vector<std::vector<std::int32_t>> staging;
};

int Side(PanoHalf half) {
  return half == PanoHalf::Left ? 0 : 1;
}

struct TickWork {
  const PanoTick* t;
  const Tables* tables;
  KernelRoutine kernel;
  std::vector<double> column[2];
  PanoKernelSteps steps[2];
  std::vector<std::int32_t*> staging;  // of each thread that draws
};

// The steps of a half-row whose view index is inside the view buffer: first to last.
void ViewSteps(const PanoTick& t, PanoHalf half, std::int64_t y, std::int64_t& first,
               std::int64_t& last) {
  const std::int64_t base = y * t.viewStride + t.imgpanWidth / 2;
  const PanoBounds& v = t.viewBounds;
  const bool left = half == PanoHalf::Left;
  first = std::max<std::int64_t>(0, left ? base - v.high : v.low - base);
  last = std::min<std::int64_t>(t.LastStep(half), left ? base - v.low : v.high - base);
}

// The exact steps of a row from step `from` on. Past `last` no view index is inside, and
// after a failed source step every later one fails alike (nothing it reads has changed).
void DrawExactly(const PanoTick& t, PanoHalf half, std::int64_t y, PanoRowState s,
                 std::int64_t from, std::int64_t last) {
  const auto copy = [&t](std::int64_t sourceIndex, std::int64_t viewIndex) {
    t.view[viewIndex] = t.source[sourceIndex];
  };
  for (std::int64_t j = from; j <= last; ++j)
    if (PanoStep(t, half, y, j, s, copy) == PanoStepEnd::SourceFailed) return;
}

// What the exact step needs of a block, and the state of the rows it takes over.
struct BlockRun {
  const TickWork* work;
  PanoHalf half;
  std::int64_t firstRow;
  std::int32_t* staged;  // lane k's step j at staged[j * kPanoBlockRows + k]
  PanoRowState handedState[kPanoBlockRows];
  std::int64_t handedFrom[kPanoBlockRows];
  std::int32_t stagedEnd[kPanoBlockRows];  // of a row handed over: the steps staged
};

int ExactStep(void* context, int lane, int j, double* rowOffset) {
  BlockRun& run = *static_cast<BlockRun*>(context);
  const PanoTick& t = *run.work->t;
  const HalfChain& c = run.work->tables->chain[Side(run.half)];
  PanoRowState s{*rowOffset, c.ColumnPos[j], c.Curve[j]};
  const auto copy = [&](std::int64_t sourceIndex, std::int64_t) {
    run.staged[std::int64_t{j} * kPanoBlockRows + lane] = static_cast<std::int32_t>(sourceIndex);
  };
  const PanoStepEnd end = PanoStep(t, run.half, run.firstRow + lane, j, s, copy);
  switch (end) {
    case PanoStepEnd::Done:
      if (std::fabs(s.RowOffset) <= kPanoRowOffsetLimit) {
        *rowOffset = static_cast<double>(s.RowOffset);
        return kPanoExactDone;
      }
      run.handedState[lane] = s;
      run.handedFrom[lane] = j + 1;
      run.stagedEnd[lane] = j + 1;
      return kPanoExactHandedOver;
    case PanoStepEnd::SourceFailed:
      return kPanoExactSourceFailed;
    case PanoStepEnd::ViewFailed:
    case PanoStepEnd::AfterCopy:
      break;
  }
  run.handedState[lane] = s;
  run.handedFrom[lane] = j + 1;
  run.stagedEnd[lane] = end == PanoStepEnd::AfterCopy ? j + 1 : j;
  return kPanoExactHandedOver;
}

// Rows firstRow to firstRow + lanes - 1 of one half. The routine draws their steps side by
// side into the staging area, which then goes to the view in runs along the rows: written in
// order, the view's lines cost a fraction of what 32 rows written a pixel at a time cost. The
// exact steps after it go row by row.
void DrawBlock(const TickWork& w, PanoHalf half, std::int64_t firstRow, int lanes,
               std::int32_t* staged) {
  const PanoTick& t = *w.t;
  const HalfChain& c = w.tables->chain[Side(half)];
  BlockRun run{&w, half, firstRow, staged, {}, {}, {}};
  PanoKernelBlock b;
  b.lanes = lanes;
  b.staged = staged;
  b.exact = ExactStep;
  b.context = &run;
  std::int64_t first[kPanoBlockRows], last[kPanoBlockRows];
  std::int32_t limit[kPanoBlockRows];
  bool anyFast = false;
  for (int lane = 0; lane < lanes; ++lane) {
    const std::int64_t y = firstRow + lane;
    ViewSteps(t, half, y, first[lane], last[lane]);
    const bool fast = first[lane] == 0 && last[lane] >= 0 &&
                      std::fabs(w.tables->rows.RowOffset[y]) <= kPanoRowOffsetLimit;
    limit[lane] =
        fast ? static_cast<std::int32_t>(std::min<std::int64_t>(last[lane] + 1, c.clean)) : 0;
    b.end[lane] = limit[lane];
    b.how[lane] = kPanoLaneReachedLimit;
    b.rowOffset[lane] = static_cast<double>(w.tables->rows.RowOffset[y]);
    anyFast |= limit[lane] > 0;
  }
  if (anyFast) w.kernel(w.steps[Side(half)], b);

  PanoCopyBlock copy;
  copy.source = t.source;
  copy.staged = staged;
  copy.lanes = lanes;
  copy.left = half == PanoHalf::Left;
  for (int lane = 0; lane < lanes; ++lane) {
    // The steps whose pixels the routine or the exact step staged.
    copy.count[lane] = limit[lane] == 0                     ? 0
                       : b.how[lane] == kPanoLaneHandedOver ? run.stagedEnd[lane]
                                                            : b.end[lane];
    copy.centre[lane] = t.view + ((firstRow + lane) * t.viewStride + t.imgpanWidth / 2);
  }
  PanoCopyStaged(copy);
  for (int lane = 0; lane < lanes; ++lane) {
    const std::int64_t y = firstRow + lane;
    if (limit[lane] == 0) {
      // Steps before the first inside view index change nothing: each fails, at its view
      // index or at its source.
      if (first[lane] <= last[lane])
        DrawExactly(t, half, y, {w.tables->rows.RowOffset[y], c.ColumnPos[0], c.Curve[0]},
                    first[lane], last[lane]);
    } else if (b.how[lane] == kPanoLaneReachedLimit) {
      if (limit[lane] <= last[lane])
        DrawExactly(t, half, y, {b.rowOffset[lane], c.ColumnPos[limit[lane]], c.Curve[limit[lane]]},
                    limit[lane], last[lane]);
    } else if (b.how[lane] == kPanoLaneHandedOver) {
      DrawExactly(t, half, y, run.handedState[lane], run.handedFrom[lane], last[lane]);
    }
  }
}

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
      DrawBlock(w, half, firstRow, lanes, w.staging[thread]);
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
      DrawBlock(w, PanoHalf::Left, firstRow, lanes, w.staging[thread]);
      DrawBlock(w, PanoHalf::Right, firstRow, lanes, w.staging[thread]);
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

// The vector path assumes rows without gaps, indexes within 32 bits, a source height within
// 2^20, buffers apart
// (the view written never feeds the source read) and tables of a sensible size.
bool FastPathFits(const PanoTick& t) {
  const PanoBounds& s = t.sourceBounds;
  const PanoBounds& v = t.viewBounds;
  if (s.gaps || v.gaps) return false;
  for (const PanoBounds* b : {&s, &v})
    if (b->low < std::numeric_limits<std::int32_t>::min() ||
        b->high > std::numeric_limits<std::int32_t>::max())
      return false;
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

// Throws std::bad_alloc, before drawing anything, when the tables cannot be made.
void DrawTick(const PanoTick& t, const PanoRenderOptions& options) {
  thread_local Tables tables;
  for (const PanoHalf half : {PanoHalf::Left, PanoHalf::Right})
    if (!tables.chain[Side(half)].Fits(t)) BuildChain(tables.chain[Side(half)], t, half);
  if (!tables.rows.Fits(t)) BuildRowStarts(tables.rows, t);

  TickWork w;
  w.t = &t;
  w.tables = &tables;
  w.kernel = RoutineFor(options.Kernel);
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
    std::vector<double>& column = w.column[Side(half)];
    column.resize(c.roundedColumn.size());
    for (std::size_t j = 0; j < column.size(); ++j)
      column[j] = static_cast<double>(std::int64_t{c.roundedColumn[j]} + t.PanoOffset);
    PanoKernelSteps& s = w.steps[Side(half)];
    s.factor = c.factor.data();
    s.midLow = c.midLow.data();
    s.midSpan = c.midSpan.data();
    s.column = column.data();
    s.count = c.clean;
    s.halfHeight = static_cast<double>(t.SourceHeight * 0.5L);
    s.sourceStride = static_cast<double>(t.sourceStride);
    s.sourceLow = static_cast<double>(t.sourceBounds.low);
    s.sourceHigh = static_cast<double>(t.sourceBounds.high);
  }
  DrawRows(w, options.Pool);
}

}  // namespace

void PanoKernelStepFor(long double divisor, double& factor, std::int64_t& midLow,
                       std::int64_t& midSpan) {
  const double inverse = 1.0 / static_cast<double>(divisor);
  factor = 1.0 - inverse;
  // eps <= (|d| + |r| x |inverse|) x kPanoBoundPerUnit and |r| <= |d| / (|factor| (1 - 2^-52)),
  // so eps / |d| is at most perUnit, and d's last place is more than |d| x 2^-53. Worked out
  // in extended and rounded up, so that the roundings here only widen the bound.
  constexpr long double kBound = kPanoBoundPerUnit;
  std::int64_t units = 4096;  // never sure
  if (factor != 0.0) {
    const long double perUnit =
        kBound + std::fabs(static_cast<long double>(inverse)) * kBound /
                     (std::fabs(static_cast<long double>(factor)) * (1.0L - 0x1p-52L));
    const long double places = perUnit * 0x1p53L * (1.0L + 0x1p-60L);
    if (places < 2048.0L) units = static_cast<std::int64_t>(places);  // |m - 0x1000| > units
  }
  midLow = 0x1000 - units;
  midSpan = 2 * units;
}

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
      DrawTick(t, options);
      return PanoTickStatus::Drawn;
    } catch (const std::bad_alloc&) {
      // Nothing is drawn yet: the literal renderer, which needs no memory, draws the tick.
    }
  }
  PanoOffset = before;
  return RenderPanoTickLiteral(input, PanoOffset);
}
