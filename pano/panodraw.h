#pragma once

// How the production renderer draws a block of view rows of one half: afresh through the
// vector routine, or from the row cache, with the exact steps after either.

#include <cstdint>

#include "panotables.h"

namespace panofast {

// The steps of a half-row whose view index is inside the view buffer: first to last.
void ViewSteps(const PanoTick& t, PanoHalf half, std::int64_t y, std::int64_t& first,
               std::int64_t& last);

// The exact steps of a row from step `from` on. Past `last` no view index is inside, and
// after a failed source step every later one fails alike (nothing it reads has changed).
void DrawExactly(const PanoTick& t, PanoHalf half, std::int64_t y, PanoRowState s,
                 std::int64_t from, std::int64_t last);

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

// The routine over the block's rows: with the source test made it stages source indexes, with
// it skipped row indexes (for the cache, whatever PanoOffset is).
template <PanoSourceTest test>
void RunRoutine(const TickWork& w, PanoHalf half, std::int64_t firstRow, int lanes, int thread,
                RoutineRun& r);

// A block drawn afresh: the routine with its pixels, and the exact steps after it.
void DrawRoutine(const TickWork& w, PanoHalf half, std::int64_t firstRow, int lanes, int thread);

// One half of rows firstRow to firstRow + lanes - 1, from the row cache where it holds them.
void DrawBlock(const TickWork& w, PanoHalf half, std::int64_t firstRow, int lanes, int thread);

}  // namespace panofast
