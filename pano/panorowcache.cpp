// The row cache: a half-row's source rows found once for every PanoOffset, kept as runs of
// steps on one source row, and the blocks drawn from them.

#include <algorithm>
#include <cstdint>
#include <limits>

#include "panodraw.h"

namespace panofast {

namespace {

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

// Copies a block's runs, a row at a time. What the processor cannot foresee is asked for
// ahead: the start of a run two runs on, and all of the next row's lines, which with the caches
// cold (as between the viewer's ticks) it would otherwise find only run by run as it reads them
// (measured: the cold tick of the worked example in about 0.6 of the time).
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
      for (std::int32_t i = 0; i < b.end[lane + 1]; i += 16)
        __builtin_prefetch(left ? next - i : next + i, 1);
      const Run* const nextRuns = b.runs[lane + 1];
      for (std::int32_t k = 0; k < b.rows[lane + 1].runs && nextRuns[k].first < b.end[lane + 1];
           ++k) {
        const std::int64_t row = nextRuns[k].row;
        const std::int64_t p = row + b.column[nextRuns[k].first],
                           q = row + b.column[b.After(lane + 1, k, b.end[lane + 1]) - 1];
        for (std::int64_t x = std::min(p, q); x <= std::max(p, q); x += 16)
          __builtin_prefetch(t.source + x);
      }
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
}  // namespace

// Where the cache holds the block, its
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
}  // namespace panofast
