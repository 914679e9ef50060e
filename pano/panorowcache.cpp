// The row cache: a half-row's source rows found once for every PanoOffset, kept for groups of
// 16 steps, and the blocks drawn from them.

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

int LaneOf(PanoHalf half, int i) {
  return half == PanoHalf::Left ? kPanoGroupSteps - 1 - i : i;
}

// The rows of steps 16k to 16k + 15 of one lane of the staging area, when they read at most
// two rows, the first ones one and the later ones another.
bool GroupOf(const std::int32_t* staged, int lane, std::int32_t k, PanoHalf half,
             PanoGroupRows& g) {
  const auto rowAt = [&](int i) {
    return staged[(std::ptrdiff_t{k} * kPanoGroupSteps + i) * kPanoBlockRows + lane];
  };
  g = {rowAt(0), rowAt(0), 0};
  int i = 1;
  while (i < kPanoGroupSteps && rowAt(i) == g.a) ++i;
  if (i < kPanoGroupSteps) g.b = rowAt(i);
  for (; i < kPanoGroupSteps && rowAt(i) == g.b; ++i)
    g.later |= static_cast<std::uint16_t>(1u << LaneOf(half, i));
  return i == kPanoGroupSteps;
}

// Finds rows firstRow to firstRow + lanes - 1 of one half for the cache, whatever PanoOffset
// is: the steps the routine staged and the exact steps after them, and where the block's copy
// from the groups gives way to the routine. A lane's groups serve up to its first short run of
// one source row, or to its end where its runs average kLongRun steps, and no further than its
// first group of more than two rows; the block's start is the least of its lanes', each lane's
// RowOffset there found by the routine again.
void BuildBlock(const TickWork& w, PanoHalf half, std::int64_t firstRow, int lanes, int thread) {
  RowCache& cache = w.tables->cache;
  const int side = Side(half);
  CachedHalfRow* const rows = cache.half[side].data() + firstRow;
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
    std::int32_t runs = 0, runFirst = 0, shortAt = steps;
    for (std::int32_t i = 0; i < steps; ++i) {
      if (i > 0 && staged[std::ptrdiff_t{i} * kPanoBlockRows + lane] ==
                       staged[std::ptrdiff_t{i - 1} * kPanoBlockRows + lane])
        continue;
      if (runs > 0 && shortAt == steps && i - runFirst < kLongRun) shortAt = runFirst;
      runFirst = i;
      ++runs;
    }
    std::int32_t served = runs * kLongRun <= steps ? steps : shortAt;
    // The routine takes the lane up again only where it was still running.
    served = std::min(served, r.limit[lane] == 0 ? 0 : r.b.end[lane]);
    served -= served % kPanoGroupSteps;
    PanoGroupRows* const groups =
        cache.groups[side].get() + (firstRow + lane) * cache.groupsEach[side];
    for (std::int32_t k = 0; k * kPanoGroupSteps < std::min(served, start); ++k)
      if (!GroupOf(staged, lane, k, half, groups[k])) served = k * kPanoGroupSteps;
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
  const PanoGroupShape* const shapes = w.tables->chain[side].shapes.data();
  for (int lane = 0; lane < lanes; ++lane) {
    CachedHalfRow& row = rows[lane];
    row.start = start;
    const PanoGroupRows* const groups =
        cache.groups[side].get() + (firstRow + lane) * cache.groupsEach[side];
    row.reachLow = 0, row.reachHigh = -1;  // without groups, nothing
    for (std::int32_t k = 0; k < start / kPanoGroupSteps; ++k) {
      const PanoGroupRows& g = groups[k];
      const std::int64_t low = std::int64_t{std::min(g.a, g.b)} + shapes[k].low;
      const std::int64_t high = std::int64_t{std::max(g.a, g.b)} + shapes[k].low + shapes[k].reach;
      row.reachLow = k == 0 ? low : std::min(row.reachLow, low);
      row.reachHigh = k == 0 ? high : std::max(row.reachHigh, high);
    }
  }
}

// Copies the steps below `start` of half-row y from its groups, the whole groups by the vector
// copy and a group whose pixels may leave the source one step at a time, up to the first step
// whose source index lies outside: there the half-row ends, as every later step of it fails
// alike. Returns that step, or `start`. With `ahead`, the lines of the same groups of row y + 1
// are asked for meanwhile.
std::int32_t CopyGroups(const TickWork& w, PanoHalf half, std::int64_t y, std::int32_t start,
                        bool ahead) {
  const PanoTick& t = *w.t;
  const RowCache& cache = w.tables->cache;
  const int side = Side(half);
  PanoGroupCopy c;
  c.source = t.source;
  c.offset = t.PanoOffset;
  c.low = t.sourceBounds.low;
  c.high = t.sourceBounds.high;
  c.shapes = w.tables->chain[side].shapes.data();
  c.rows = cache.groups[side].get() + y * cache.groupsEach[side];
  c.centre = t.view + (y * t.viewStride + t.imgpanWidth / 2);
  c.left = half == PanoHalf::Left;
  const CachedHalfRow& row = cache.half[side][static_cast<std::size_t>(y)];
  c.inside = row.reachLow + t.PanoOffset >= c.low && row.reachHigh + t.PanoOffset <= c.high;
  const std::int32_t groups = start / kPanoGroupSteps;
  c.aheadRows = c.rows + cache.groupsEach[side];
  c.aheadCentre = c.centre + t.viewStride;
  c.aheadEnd = ahead ? groups : 0;
  const std::int32_t* const column = w.column[side].data();
  for (std::int32_t k = w.copyGroups(c, 0, groups); k < groups;
       k = w.copyGroups(c, k + 1, groups)) {
    const PanoGroupRows& g = c.rows[k];
    for (int i = 0; i < kPanoGroupSteps; ++i) {
      const std::int32_t j = k * kPanoGroupSteps + i;
      const std::int64_t index =
          std::int64_t{g.later >> LaneOf(half, i) & 1 ? g.b : g.a} + column[j];
      if (!t.sourceBounds.InRange(index)) return j;
      c.centre[c.left ? -j : j] = t.source[index];
    }
  }
  return start;
}
// At most this many lines asked for while the routine computes.
constexpr int kMostLines = 512;

// The lines of the first row of the block from row `next` on, which its copy finds without a
// row before it that asked for them. Only from a cache made in an earlier tick: in the tick
// that makes it, another thread may be making that row.
int NextBlockLines(const TickWork& w, PanoHalf half, std::int64_t next, const void** lines) {
  const PanoTick& t = *w.t;
  const RowCache& cache = w.tables->cache;
  const int side = Side(half);
  if (cache.state != RowCache::State::Made || next > t.LastRow()) return 0;
  const std::int32_t groups = std::min(
      cache.half[side][static_cast<std::size_t>(next)].start / kPanoGroupSteps, kMostLines / 3);
  const PanoGroupShape* const shapes = w.tables->chain[side].shapes.data();
  const PanoGroupRows* const rows = cache.groups[side].get() + next * cache.groupsEach[side];
  const std::uint32_t* const centre = t.view + (next * t.viewStride + t.imgpanWidth / 2);
  int n = 0;
  for (std::int32_t k = 0; k < groups; ++k) {
    const std::int64_t base = shapes[k].low + std::int64_t{t.PanoOffset};
    lines[n++] = t.source + (rows[k].a + base);
    lines[n++] = t.source + (rows[k].b + base + 16);
    lines[n++] =
        half == PanoHalf::Left ? centre - k * kPanoGroupSteps - 15 : centre + k * kPanoGroupSteps;
  }
  return n;
}
}  // namespace

// Where the cache holds the block, its steps up to the block's start are copied from the
// groups and the routine draws the rest; otherwise the routine draws it all afresh. The exact
// steps follow.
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

  std::int32_t end[kPanoBlockRows];
  bool idle[kPanoBlockRows];
  bool routine = false;
  for (int lane = 0; lane < lanes; ++lane) {
    // The next row's lines are asked for meanwhile.
    end[lane] = CopyGroups(w, half, firstRow + lane, start, lane + 1 < lanes);
    idle[lane] = end[lane] < start || rows[lane].count == start;
    routine |= !idle[lane];
  }
  if (routine) {
    // While the routine computes, the lines of the next block's first row are asked for.
    const void* lines[kMostLines];
    const int n = NextBlockLines(w, half, firstRow + lanes, lines);
    RoutinePart part;
    part.start = start;
    part.rows = rows;
    part.idle = idle;
    part.ahead = lines;
    part.aheadCount = n;
    DrawRoutinePart(w, half, firstRow, lanes, thread, part);
  }
  for (int lane = 0; lane < lanes; ++lane)
    if (end[lane] == start && rows[lane].count == start && rows[lane].tail)
      DrawExactly(t, half, firstRow + lane, rows[lane].state, rows[lane].from, rows[lane].last);
}
}  // namespace panofast
