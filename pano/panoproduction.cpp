// The production renderer. Along a half-row, ColumnPos, Curve and Curve x SourceHeight follow
// the same sequence in every row for as long as no step of the row fails, so they are worked
// out exactly once (and kept while the sliders and sizes stay); only RowOffset is the row's
// own. The vector routine runs the steps of 32 rows side by side and hands a row to the exact
// step wherever its bound cannot decide; a row whose step fails goes on with the exact steps
// from the state the failure left. Nor does a half-row's sequence of source rows depend on
// PanoOffset, only its columns do: while the sliders and sizes stay, the rows are kept as
// runs of steps on one source row, and the steps of long runs are copied from them without
// the routine. The rows are shared out among threads where no two of them write the same
// element.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <vector>

#include "fpucontrol.h"
#include "panokernel.h"
#include "panostep.h"
#include "panothreadpool.h"
#include "panotick.h"

namespace {

using KernelRoutine = void (*)(const PanoKernelSteps&, PanoKernelBlock&);
using RunCopy = void (*)(const PanoRunCopy&, std::int64_t, std::int32_t, std::int32_t);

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

// The columns of the fast path stay within this, its inside indexes within twice it, so that
// an index from a row index kept within 32 bits (RowIndex) that did not fit lies outside.
constexpr std::int64_t kCacheReach = std::int64_t{1} << 29;
inline std::int32_t RowIndex(std::int64_t rowTimesStride) {
  return static_cast<std::int32_t>(
      std::clamp<std::int64_t>(rowTimesStride, std::numeric_limits<std::int32_t>::min(),
                               std::numeric_limits<std::int32_t>::max()));
}

// Steps from `first` on, up to the next run's first step, read the source row whose index
// (RowIndex) is `row`.
struct Run {
  std::int32_t first;
  std::int32_t row;
};

// What the fast path found for one half of one view row, whatever PanoOffset is: the source
// rows of its first `count` steps as runs, and the exact steps to take after them. The rows of
// a half-row depend on the sliders and the sizes alone, the columns on PanoOffset too; which
// steps' pixels lie inside the source is the tick's own question.
struct CachedHalfRow {
  std::int32_t runs = 0;  // in RowCache::runs, from the row's own place on
  std::int32_t count = 0;
  // The block's steps below `start` (the same in every row of the block; 0: none) are copied
  // from the runs, and the routine goes on from there with RowOffset `startRowOffset`.
  std::int32_t start = 0;
  double startRowOffset = 0.0;
  bool tail = false;  // exact steps from `from` to `last` from `state`, after `count`
  PanoRowState state;
  std::int64_t from = 0, last = -1;
};

struct RowCache {
  // A tick whose sliders, sizes or layouts differ from the last tick's draws afresh: while a
  // slider moves, finding the runs would cost more than they save. The next tick with the same
  // ones makes the cache, and the ticks after it use it.
  enum class State : std::uint8_t { Fresh, Seen, Made } state = State::Fresh;
  std::int64_t viewStride = 0, viewLow = 0, viewHigh = -1, sourceStride = 0;
  // Places for runs a row: the steps after them are drawn by the routine (their runs are too
  // short to pay for themselves anyway).
  static constexpr std::int32_t kRunsEach = 64;
  std::unique_ptr<Run[]> runs[2];      // row y's runs from y x kRunsEach on, not initialised
  std::size_t capacity[2] = {};        // of runs: kept while it suffices, so that a slider
                                       // moving on every tick costs no fresh memory
  std::vector<CachedHalfRow> half[2];  // a row each

  bool SameLayouts(const PanoTick& t) const {
    return viewStride == t.viewStride && viewLow == t.viewBounds.low &&
           viewHigh == t.viewBounds.high && sourceStride == t.sourceStride;
  }
};

// Kept between ticks by the thread that draws them, with a staging area for each thread that
// draws rows (kPanoBlockRows rows of `clean` steps).
struct Tables {
  HalfChain chain[2];
  RowStarts rows;
  RowCache cache;
  std::vector<std::vector<std::int32_t>> staging;
};

int Side(PanoHalf half) {
  return half == PanoHalf::Left ? 0 : 1;
}

struct TickWork {
  const PanoTick* t;
  Tables* tables;
  KernelRoutine kernel;
  RunCopy copyRun;
  std::vector<std::int32_t> column[2];  // Round(ColumnPos) + PanoOffset of each clean step
  std::vector<double> columnValue[2];   // the same, for the routine
  PanoKernelSteps rowSteps[2];          // the routine staging row indexes
  PanoKernelSteps indexSteps[2];        // the routine staging source indexes
  std::vector<std::int32_t*> staging;   // of each thread that draws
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

// The exact step of the routine. Made with the test of the source index, it stages the index;
// skipped, as when the rows are found for every PanoOffset, it stages the row index.
template <PanoSourceTest test>
int ExactStep(void* context, int lane, int j, double* rowOffset) {
  BlockRun& run = *static_cast<BlockRun*>(context);
  const PanoTick& t = *run.work->t;
  const HalfChain& c = run.work->tables->chain[Side(run.half)];
  PanoRowState s{*rowOffset, c.ColumnPos[j], c.Curve[j]};
  const auto stage = [&](std::int64_t sourceIndex, std::int64_t) {
    // Before the updates: the row the step read, as the step rounded it.
    run.staged[std::int64_t{j} * kPanoBlockRows + lane] =
        test == PanoSourceTest::Made
            ? static_cast<std::int32_t>(sourceIndex)
            : RowIndex(std::int64_t{RoundToInt32(t.SourceHeight * 0.5L - s.RowOffset).value_or(0)} *
                       t.sourceStride);
  };
  const PanoStepEnd end = PanoStep<test>(t, run.half, run.firstRow + lane, j, s, stage);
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

// The routine over rows firstRow to firstRow + lanes - 1 of one half, and what each lane left:
// the steps it staged, and the exact steps to take after them.
struct RoutineRun {
  BlockRun run;
  PanoKernelBlock b;
  std::int64_t first[kPanoBlockRows], last[kPanoBlockRows];
  std::int32_t limit[kPanoBlockRows];

  std::int32_t Staged(int lane) const {
    return limit[lane] == 0                     ? 0
           : b.how[lane] == kPanoLaneHandedOver ? run.stagedEnd[lane]
                                                : b.end[lane];
  }
  // Whether exact steps follow, and from where and what.
  bool Tail(int lane, PanoRowState& state, std::int64_t& from) const {
    const TickWork& w = *run.work;
    const HalfChain& c = w.tables->chain[Side(run.half)];
    if (limit[lane] == 0) {
      // Steps before the first inside view index change nothing: each fails, at its view
      // index or at its source.
      state = {w.tables->rows.RowOffset[run.firstRow + lane], c.ColumnPos[0], c.Curve[0]};
      from = first[lane];
      return first[lane] <= last[lane];
    }
    if (b.how[lane] == kPanoLaneReachedLimit) {
      state = {b.rowOffset[lane], c.ColumnPos[limit[lane]], c.Curve[limit[lane]]};
      from = limit[lane];
      return limit[lane] <= last[lane];
    }
    state = run.handedState[lane];
    from = run.handedFrom[lane];
    return b.how[lane] == kPanoLaneHandedOver;
  }
};

// The part of a block the routine runs: from step `start`, each lane from its RowOffset there
// (with start > 0: the cache's), below `stop` at most; lanes marked idle take no steps.
struct RoutinePart {
  std::int32_t start = 0;
  std::int32_t stop = std::numeric_limits<std::int32_t>::max();
  const CachedHalfRow* rows = nullptr;
  const bool* idle = nullptr;
  const void* const* ahead = nullptr;  // lines to ask for meanwhile
  std::int32_t aheadCount = 0;
};

template <PanoSourceTest test>
void RunRoutine(const TickWork& w, PanoHalf half, std::int64_t firstRow, int lanes, int thread,
                const RoutinePart& part, RoutineRun& r) {
  const PanoTick& t = *w.t;
  const HalfChain& c = w.tables->chain[Side(half)];
  std::int32_t* const staged = w.staging[thread];
  r.run.work = &w;
  r.run.half = half;
  r.run.firstRow = firstRow;
  r.run.staged = staged;
  PanoKernelBlock& b = r.b;
  b.lanes = lanes;
  b.start = part.start;
  b.staged = staged;
  b.exact = ExactStep<test>;
  b.context = &r.run;
  b.ahead = part.ahead;
  b.aheadCount = part.aheadCount;
  bool anyFast = false;
  for (int lane = 0; lane < lanes; ++lane) {
    const std::int64_t y = firstRow + lane;
    ViewSteps(t, half, y, r.first[lane], r.last[lane]);
    const bool fast = r.first[lane] == 0 && r.last[lane] >= 0 &&
                      std::fabs(w.tables->rows.RowOffset[y]) <= kPanoRowOffsetLimit;
    r.limit[lane] = fast ? static_cast<std::int32_t>(
                               std::min<std::int64_t>({r.last[lane] + 1, c.clean, part.stop}))
                         : 0;
    b.rowOffset[lane] = static_cast<double>(w.tables->rows.RowOffset[y]);
    if (part.start > 0) {
      b.rowOffset[lane] = part.rows[lane].startRowOffset;
      if (part.idle[lane]) r.limit[lane] = part.start;
    }
    b.end[lane] = r.limit[lane];
    b.how[lane] = kPanoLaneReachedLimit;
    anyFast |= r.limit[lane] > part.start;
  }
  if (anyFast)
    w.kernel(test == PanoSourceTest::Made ? w.indexSteps[Side(half)] : w.rowSteps[Side(half)], b);
}

// Below this many steps on one source row a run costs more copied from the cache than drawn by
// the routine (measured).
constexpr std::int32_t kLongRun = 24;
// A shorter start is left to the routine.
constexpr std::int32_t kLeastStart = 64;

// Finds rows firstRow to firstRow + lanes - 1 of one half for the cache, whatever PanoOffset
// is: the routine's rows as runs and the exact steps after them, and where the block's copy
// from the runs gives way to the routine. A lane's runs serve up to its first short one, or to
// its end where they average kLongRun steps; the block's start is the least of its lanes',
// each lane's RowOffset there found by the routine again.
void BuildBlock(const TickWork& w, PanoHalf half, std::int64_t firstRow, int lanes, int thread) {
  RowCache& cache = w.tables->cache;
  CachedHalfRow* const rows = cache.half[Side(half)].data() + firstRow;
  RoutineRun r;
  RunRoutine<PanoSourceTest::Skipped>(w, half, firstRow, lanes, thread, {}, r);
  const std::int32_t* const staged = w.staging[thread];
  std::int32_t start = std::numeric_limits<std::int32_t>::max(), most = 0;
  for (int lane = 0; lane < lanes; ++lane) {
    CachedHalfRow& row = rows[lane];
    const std::int32_t steps = r.Staged(lane);
    row.count = steps;
    row.last = r.last[lane];
    row.tail = r.Tail(lane, row.state, row.from);
    Run* const runs = cache.runs[Side(half)].get() + (firstRow + lane) * RowCache::kRunsEach;
    std::int32_t n = 0, shortAt = steps;
    bool all = true;
    for (std::int32_t i = 0; i < steps; ++i) {
      const std::int32_t rowIndex = staged[std::ptrdiff_t{i} * kPanoBlockRows + lane];
      if (n > 0 && runs[n - 1].row == rowIndex) continue;
      if (n > 0 && shortAt == steps && i - runs[n - 1].first < kLongRun)
        shortAt = runs[n - 1].first;
      if (n == RowCache::kRunsEach) {
        shortAt = std::min(shortAt, i);
        all = false;
        break;
      }
      runs[n++] = {i, rowIndex};
    }
    row.runs = n;
    std::int32_t served = all && n * kLongRun <= steps ? steps : shortAt;
    // The routine takes the lane up again only where it was still running.
    served = std::min(served, r.limit[lane] == 0 ? 0 : r.b.end[lane]);
    start = std::min(start, served);
    most = std::max(most, steps);
  }
  if (start < kLeastStart) start = 0;
  if (start > 0 && start < most) {
    RoutinePart part;
    part.stop = start;
    RoutineRun again;
    RunRoutine<PanoSourceTest::Skipped>(w, half, firstRow, lanes, thread, part, again);
    for (int lane = 0; lane < lanes; ++lane) {
      if (again.b.how[lane] != kPanoLaneReachedLimit || again.b.end[lane] != start) start = 0;
      rows[lane].startRowOffset = again.b.rowOffset[lane];
    }
  }
  for (int lane = 0; lane < lanes; ++lane) rows[lane].start = start;
}

// The runs of a block's half-rows in the cache up to the block's start, and each lane's `end`:
// the start, or the first step whose source index lies outside, where the half-row ends as
// every later step of it fails alike. Within a run the row stays and the columns only move one
// way, so its indexes lie inside the source when its first and last do.
struct BlockRuns {
  const PanoTick* t;
  std::int64_t firstRow;
  const Run* runs[kPanoBlockRows];
  const CachedHalfRow* rows;
  const std::int32_t* column;
  std::int32_t end[kPanoBlockRows];
  std::int32_t lanes;

  // The step after run k of a lane, up to `to`.
  std::int32_t After(int lane, std::int32_t k, std::int32_t to) const {
    return std::min(k + 1 < rows[lane].runs ? runs[lane][k + 1].first : rows[lane].count, to);
  }
};

BlockRuns FindRuns(const PanoTick& t, const RowCache& cache, PanoHalf half, std::int64_t firstRow,
                   int lanes, const std::int32_t* column, std::int32_t start) {
  BlockRuns b;
  b.t = &t;
  b.firstRow = firstRow;
  b.rows = cache.half[Side(half)].data() + firstRow;
  b.column = column;
  b.lanes = lanes;
  const auto inside = [&t](std::int64_t index) { return t.sourceBounds.InRange(index); };
  for (int lane = 0; lane < lanes; ++lane) {
    b.runs[lane] = cache.runs[Side(half)].get() + (firstRow + lane) * RowCache::kRunsEach;
    b.end[lane] = start;
    for (std::int32_t k = 0; k < b.rows[lane].runs && b.runs[lane][k].first < start; ++k) {
      const std::int32_t from = b.runs[lane][k].first, to = b.After(lane, k, start);
      const std::int64_t row = b.runs[lane][k].row;
      if (inside(row + column[from]) && inside(row + column[to - 1])) continue;
      std::int32_t inner = from;
      while (inner < to && inside(row + column[inner])) ++inner;
      b.end[lane] = inner;
      break;
    }
  }
  return b;
}

// The source lines of a block's runs, at most `most`.
int RunLines(const BlockRuns& b, const void** lines, int most) {
  int n = 0;
  for (int lane = 0; lane < b.lanes; ++lane)
    for (std::int32_t k = 0; k < b.rows[lane].runs && b.runs[lane][k].first < b.end[lane]; ++k) {
      const std::int64_t row = b.runs[lane][k].row;
      const std::int64_t p = row + b.column[b.runs[lane][k].first],
                         q = row + b.column[b.After(lane, k, b.end[lane]) - 1];
      const std::int64_t last = std::max(p, q);
      for (std::int64_t x = std::min(p, q);; x += 16) {
        if (n == most) return n;
        lines[n++] = b.t->source + std::min(x, last);
        if (x >= last) break;
      }
    }
  return n;
}

// Copies a block's runs, a row at a time: the processor foresees the reads along each run and
// the writes along the row. What it cannot foresee, the start of a run two runs on and the
// start of the next row, is asked for ahead.
void CopyRuns(const BlockRuns& b, PanoHalf half, RunCopy copyRun) {
  const PanoTick& t = *b.t;
  const bool left = half == PanoHalf::Left;
  const auto centreOf = [&](int lane) {
    return t.view + ((b.firstRow + lane) * t.viewStride + t.imgpanWidth / 2);
  };
  // The first lines of run k of a lane.
  const auto ask = [&](int lane, std::int32_t k) {
    if (k >= b.rows[lane].runs || b.runs[lane][k].first >= b.end[lane]) return;
    const Run& run = b.runs[lane][k];
    const std::int32_t last = b.After(lane, k, b.end[lane]) - 1;
    for (const std::int32_t i : {run.first, std::min(run.first + 12, last)})
      __builtin_prefetch(t.source + (run.row + std::int64_t{b.column[i]}));
  };
  if (b.lanes > 0) {
    ask(0, 0);
    ask(0, 1);
  }
  for (int lane = 0; lane < b.lanes; ++lane) {
    const Run* const runs = b.runs[lane];
    const std::int32_t count = b.rows[lane].runs, end = b.end[lane];
    std::uint32_t* const centre = centreOf(lane);
    if (lane + 1 < b.lanes) {
      std::uint32_t* const next = centreOf(lane + 1);
      for (std::int32_t i = 0; i < std::min(b.end[lane + 1], 64); i += 16)
        __builtin_prefetch(left ? next - i : next + i, 1);
    }
    for (std::int32_t k = 0; k < count && runs[k].first < end; ++k) {
      if (k + 2 < count)
        ask(lane, k + 2);
      else if (lane + 1 < b.lanes)
        ask(lane + 1, k + 2 - count);
      copyRun({t.source, b.column, centre, left}, runs[k].row, runs[k].first,
              b.After(lane, k, end));
    }
  }
}

// The pixels of a block whose source indexes are staged, each lane's steps from `start` below
// its `count`.
void CopyBlock(const PanoTick& t, int lanes, PanoHalf half, std::int64_t firstRow,
               const std::int32_t* staged, std::int32_t start, const std::int32_t* count) {
  PanoCopyBlock copy;
  copy.source = t.source;
  copy.staged = staged;
  copy.lanes = lanes;
  copy.start = start;
  copy.left = half == PanoHalf::Left;
  for (int lane = 0; lane < lanes; ++lane) {
    copy.centre[lane] = t.view + ((firstRow + lane) * t.viewStride + t.imgpanWidth / 2);
    copy.count[lane] = count[lane];
  }
  PanoCopyStaged(copy);
}

// The routine's part of a block with its pixels and the exact steps after it, for the lanes
// not idle.
void DrawRoutinePart(const TickWork& w, PanoHalf half, std::int64_t firstRow, int lanes, int thread,
                     const RoutinePart& part) {
  const PanoTick& t = *w.t;
  RoutineRun r;
  RunRoutine<PanoSourceTest::Made>(w, half, firstRow, lanes, thread, part, r);
  std::int32_t count[kPanoBlockRows];
  for (int lane = 0; lane < lanes; ++lane) count[lane] = r.Staged(lane);
  CopyBlock(t, lanes, half, firstRow, w.staging[thread], part.start, count);
  for (int lane = 0; lane < lanes; ++lane) {
    PanoRowState state;
    std::int64_t from;
    if ((part.idle == nullptr || !part.idle[lane]) && r.Tail(lane, state, from))
      DrawExactly(t, half, firstRow + lane, state, from, r.last[lane]);
  }
}

// One half of rows firstRow to firstRow + lanes - 1. Where the cache holds the block, its
// steps up to the block's start are copied from the runs and the routine draws the rest;
// otherwise the routine draws it all afresh. The exact steps follow.
void DrawBlock(const TickWork& w, PanoHalf half, std::int64_t firstRow, int lanes, int thread) {
  const PanoTick& t = *w.t;
  RowCache& cache = w.tables->cache;
  if (cache.state == RowCache::State::Seen) BuildBlock(w, half, firstRow, lanes, thread);
  if (cache.state == RowCache::State::Fresh)
    return DrawRoutinePart(w, half, firstRow, lanes, thread, {});
  const CachedHalfRow* const rows = cache.half[Side(half)].data() + firstRow;
  std::int32_t start = rows[0].start;
  for (int lane = 1; lane < lanes; ++lane)
    if (rows[lane].start != start) start = 0;  // the cache was made in other blocks
  if (start == 0) return DrawRoutinePart(w, half, firstRow, lanes, thread, {});

  const BlockRuns runs =
      FindRuns(t, cache, half, firstRow, lanes, w.column[Side(half)].data(), start);
  bool idle[kPanoBlockRows];
  bool routine = false;
  for (int lane = 0; lane < lanes; ++lane) {
    idle[lane] = runs.end[lane] < start || rows[lane].count == start;
    routine |= !idle[lane];
  }
  if (routine) {
    // While the routine computes, the runs' source lines are asked for: copied after it, the
    // runs then find them at hand.
    constexpr int kMostLines = 2048;
    const void* lines[kMostLines];
    RoutinePart part;
    part.start = start;
    part.rows = rows;
    part.idle = idle;
    part.ahead = lines;
    part.aheadCount = RunLines(runs, lines, kMostLines);
    DrawRoutinePart(w, half, firstRow, lanes, thread, part);
  }
  CopyRuns(runs, half, w.copyRun);
  for (int lane = 0; lane < lanes; ++lane)
    if (runs.end[lane] == start && rows[lane].count == start && rows[lane].tail)
      DrawExactly(t, half, firstRow + lane, rows[lane].state, rows[lane].from, rows[lane].last);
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

// The vector path assumes rows without gaps, indexes within 2^30, a source height within 2^20,
// buffers apart (the view written never feeds the source read) and tables of a sensible size.
bool FastPathFits(const PanoTick& t) {
  const PanoBounds& s = t.sourceBounds;
  const PanoBounds& v = t.viewBounds;
  if (s.gaps || v.gaps) return false;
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
        const std::size_t places = rows * RowCache::kRunsEach + 1;
        if (cache.capacity[side] < places) {
          cache.runs[side].reset();
          cache.capacity[side] = 0;
          cache.runs[side].reset(new Run[places]);
          cache.capacity[side] = places;
        }
      }
    } catch (const std::bad_alloc&) {
      cache.state = RowCache::State::Fresh;  // drawn afresh; the next tick tries again
    }
  }

  TickWork w;
  w.t = &t;
  w.tables = &tables;
  w.kernel = RoutineFor(options.Kernel);
  w.copyRun = w.kernel == PanoKernelAvx512 ? PanoCopyRunAvx512 : PanoCopyRun;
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
      if (DrawTick(t, options)) return PanoTickStatus::Drawn;
    } catch (const std::bad_alloc&) {
      // Nothing is drawn yet: the literal renderer, which needs no memory, draws the tick.
    }
  }
  PanoOffset = before;
  return RenderPanoTickLiteral(input, PanoOffset);
}
