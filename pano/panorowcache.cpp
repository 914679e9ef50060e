// The row cache: a half-row's source rows found once for every PanoOffset, kept for groups of
// 16 steps and step by step after them, and the blocks drawn from them.

#include <algorithm>
#include <cstdint>
#include <limits>

#include "panodraw.h"

namespace panofast {

namespace {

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
// is: the steps the routine staged and the exact steps after them. A row's steps are kept as
// groups up to its first group of more than two rows, and one by one from there.
void BuildBlock(const TickWork& w, PanoHalf half, std::int64_t firstRow, int lanes, int thread) {
  RowCache& cache = w.tables->cache;
  const int side = Side(half);
  const PanoGroupShape* const shapes = w.tables->chain[side].shapes.data();
  RoutineRun r;
  RunRoutine<PanoSourceTest::Skipped>(w, half, firstRow, lanes, thread, r);
  const std::int32_t* const staged = w.staging[thread];
  for (int lane = 0; lane < lanes; ++lane) {
    const std::int64_t y = firstRow + lane;
    CachedHalfRow& row = cache.half[side][static_cast<std::size_t>(y)];
    row.count = r.Staged(lane);
    row.last = r.last[lane];
    row.tail = r.Tail(lane, row.state, row.from);
    PanoGroupRows* const groups = cache.groups[side].at.get() + y * cache.groupsEach[side];
    std::int32_t k = 0;
    row.groupsReach = {};
    for (; (k + 1) * kPanoGroupSteps <= row.count && GroupOf(staged, lane, k, half, groups[k]);
         ++k) {
      const PanoGroupRows& g = groups[k];
      row.groupsReach.Add(std::int64_t{std::min(g.a, g.b)} + shapes[k].low,
                          std::int64_t{std::max(g.a, g.b)} + shapes[k].low + shapes[k].reach);
    }
    row.start = k * kPanoGroupSteps;
    std::int32_t* const steps = cache.steps[side].at.get() + y * cache.stepsEach[side];
    const std::int32_t* const column = w.tables->chain[side].roundedColumn.data();
    row.stepsReach = {};
    for (std::int32_t j = row.start; j < row.count; ++j) {
      const std::int64_t index =
          std::int64_t{staged[std::ptrdiff_t{j} * kPanoBlockRows + lane]} + column[j];
      steps[j] = RowIndex(index);  // where it does not fit, outside whatever PanoOffset is
      row.stepsReach.Add(index, index);
    }
  }
}

// Copies the steps below `start` of half-row y from its groups, the whole groups by the vector
// copy and a group whose pixels may leave the source one step at a time, up to the first step
// whose source index lies outside: there the half-row ends, as every later step of it fails
// alike. Returns that step, or `start`. Meanwhile the lines of row y + 1's groups below step
// `ahead` are asked for.
std::int32_t CopyGroups(const TickWork& w, PanoHalf half, std::int64_t y, std::int32_t start,
                        std::int32_t ahead) {
  const PanoTick& t = *w.t;
  const RowCache& cache = w.tables->cache;
  const int side = Side(half);
  PanoGroupCopy c;
  c.source = t.source;
  c.offset = t.PanoOffset;
  c.low = t.sourceBounds.low;
  c.high = t.sourceBounds.high;
  c.shapes = w.tables->chain[side].shapes.data();
  c.rows = cache.groups[side].at.get() + y * cache.groupsEach[side];
  c.centre = t.view + (y * t.viewStride + t.imgpanWidth / 2);
  c.left = half == PanoHalf::Left;
  const CachedHalfRow& row = cache.half[side][static_cast<std::size_t>(y)];
  c.inside = row.groupsReach.Inside(t.PanoOffset, c.low, c.high);
  const std::int32_t groups = start / kPanoGroupSteps;
  c.aheadRows = c.rows + cache.groupsEach[side];
  c.aheadCentre = c.centre + t.viewStride;
  c.aheadEnd = ahead / kPanoGroupSteps;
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
}  // namespace

// Where the cache holds the block, each row's steps are copied from its groups and then, the
// rows taking turns, from its steps; otherwise the routine draws it afresh. The exact steps
// follow.
void DrawBlock(const TickWork& w, PanoHalf half, std::int64_t firstRow, int lanes, int thread) {
  const PanoTick& t = *w.t;
  RowCache& cache = w.tables->cache;
  if (cache.state == RowCache::State::Seen) BuildBlock(w, half, firstRow, lanes, thread);
  if (cache.state == RowCache::State::Fresh) return DrawRoutine(w, half, firstRow, lanes, thread);
  const int side = Side(half);
  const CachedHalfRow* const rows = cache.half[side].data() + firstRow;
  PanoCopyBlock copy;
  copy.source = t.source;
  copy.stride = 1;
  copy.offset = t.PanoOffset;
  copy.tested = true;
  copy.low = t.sourceBounds.low;
  copy.high = t.sourceBounds.high;
  copy.lanes = lanes;
  copy.left = half == PanoHalf::Left;
  bool ended[kPanoBlockRows];  // at a pixel outside the source
  for (int lane = 0; lane < lanes; ++lane) {
    const CachedHalfRow& row = rows[lane];
    const std::int64_t y = firstRow + lane;
    // The next row's lines are asked for meanwhile.
    const std::int32_t ahead = lane + 1 < lanes ? std::min(row.start, rows[lane + 1].start) : 0;
    ended[lane] = CopyGroups(w, half, y, row.start, ahead) < row.start;
    copy.index[lane] = cache.steps[side].at.get() + y * cache.stepsEach[side];
    copy.centre[lane] = t.view + (y * t.viewStride + t.imgpanWidth / 2);
    copy.start[lane] = row.start;
    copy.count[lane] = ended[lane] ? row.start : row.count;
    copy.inside[lane] = row.stepsReach.Inside(t.PanoOffset, copy.low, copy.high);
    // The lines of the kept indexes of the first two turns, which the block copy reads before it
    // asks for any (it asks two turns ahead).
    for (std::int32_t j = row.start; j < std::min(row.count, row.start + 2 * kPanoTurnSteps);
         j += 16)
      __builtin_prefetch(copy.index[lane] + j);
  }
  PanoCopyStaged(copy);
  for (int lane = 0; lane < lanes; ++lane)
    if (!ended[lane] && copy.count[lane] == rows[lane].count && rows[lane].tail)
      DrawExactly(t, half, firstRow + lane, rows[lane].state, rows[lane].from, rows[lane].last);
}
}  // namespace panofast
