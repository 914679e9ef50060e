// The routine's side of the production renderer: a block of rows drawn afresh by the vector
// routine, the exact steps after it, and the copy of the pixels it staged.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "panodraw.h"

namespace panofast {

// Step j writes element base - j on the left and base + j on the right, so the view's bounds
// become a range of j, both ends included, with first > last when no step lands inside. With
// stride 100, imgpanWidth 80 and elements 0 to 179, row 1 has base 140: the right half ends by
// step 39, the left by 140.
void ViewSteps(const PanoTick& t, PanoHalf half, std::int64_t y, std::int64_t& first,
               std::int64_t& last) {
  const std::int64_t base = y * t.viewStride + t.imgpanWidth / 2;
  const PanoBounds& v = t.viewBounds;
  const bool left = half == PanoHalf::Left;
  first = std::max<std::int64_t>(0, left ? base - v.high : v.low - base);
  last = std::min<std::int64_t>(t.LastStep(half), left ? base - v.low : v.high - base);
}

// The state must be the one before step `from`. A step outside the view does not end the row, but
// a source failure does, as every later step would fail alike.
void DrawExactly(const PanoTick& t, PanoHalf half, std::int64_t y, PanoRowState s,
                 std::int64_t from, std::int64_t last) {
  const auto copy = [&t](std::int64_t sourceIndex, std::int64_t viewIndex) {
    t.view[viewIndex] = t.source[sourceIndex];
  };
  for (std::int64_t j = from; j <= last; ++j)
    if (PanoStep(t, half, y, j, s, copy) == PanoStepEnd::SourceFailed) return;
}

namespace {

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
      // Beyond the limit the lane cannot go back to the routine, though this step is done: its
      // index stays staged and the exact steps resume at j + 1.
      run.handedState[lane] = s;
      run.handedFrom[lane] = j + 1;
      run.stagedEnd[lane] = j + 1;
      return kPanoExactHandedOver;
    // Nothing is handed over, because the half-row ends here.
    case PanoStepEnd::SourceFailed:
      return kPanoExactSourceFailed;
    case PanoStepEnd::ViewFailed:
    case PanoStepEnd::AfterCopy:
      break;
  }
  run.handedState[lane] = s;
  run.handedFrom[lane] = j + 1;
  // A step that failed after the copy keeps its staged index; one that failed at the view staged
  // none. At j = 20 the staged steps end at 21 or 20, and both go on from step 21.
  run.stagedEnd[lane] = end == PanoStepEnd::AfterCopy ? j + 1 : j;
  return kPanoExactHandedOver;
}

}  // namespace

template <PanoSourceTest test>
void RunRoutine(const TickWork& w, PanoHalf half, std::int64_t firstRow, int lanes, int thread,
                RoutineRun& r) {
  const PanoTick& t = *w.t;
  const HalfChain& c = w.tables->chain[Side(half)];
  std::int32_t* const staged = w.staging[thread];
  r.run.work = &w;
  r.run.half = half;
  r.run.firstRow = firstRow;
  r.run.staged = staged;
  PanoKernelBlock& b = r.b;
  b.lanes = lanes;
  b.start = 0;
  b.staged = staged;
  b.exact = ExactStep<test>;
  b.context = &r.run;
  bool anyFast = false;
  for (int lane = 0; lane < lanes; ++lane) {
    const std::int64_t y = firstRow + lane;
    ViewSteps(t, half, y, r.first[lane], r.last[lane]);
    // The routine starts at step 0, so a row whose first steps miss the view, or whose offset is
    // too large, gets a limit of 0.
    const bool fast = r.first[lane] == 0 && r.last[lane] >= 0 &&
                      std::fabs(w.tables->rows.RowOffset[y]) <= kPanoRowOffsetLimit;
    // An exclusive end: last = 39 with clean = 32 gives 32, last = 20 gives 21.
    r.limit[lane] =
        fast ? static_cast<std::int32_t>(std::min<std::int64_t>(r.last[lane] + 1, c.clean)) : 0;
    b.rowOffset[lane] = static_cast<double>(w.tables->rows.RowOffset[y]);
    // Preset for lanes without fast steps, as the kernel is not called when no lane has any.
    b.end[lane] = r.limit[lane];
    b.how[lane] = kPanoLaneReachedLimit;
    anyFast |= r.limit[lane] > 0;
  }
  if (anyFast)
    w.kernel(test == PanoSourceTest::Made ? w.indexSteps[Side(half)] : w.rowSteps[Side(half)], b);
}

template void RunRoutine<PanoSourceTest::Made>(const TickWork&, PanoHalf, std::int64_t, int, int,
                                               RoutineRun&);
template void RunRoutine<PanoSourceTest::Skipped>(const TickWork&, PanoHalf, std::int64_t, int, int,
                                                  RoutineRun&);

void DrawRoutine(const TickWork& w, PanoHalf half, std::int64_t firstRow, int lanes, int thread) {
  const PanoTick& t = *w.t;
  RoutineRun r;
  RunRoutine<PanoSourceTest::Made>(w, half, firstRow, lanes, thread, r);
  PanoCopyBlock copy;
  copy.source = t.source;
  copy.stride = kPanoBlockRows;
  copy.lanes = lanes;
  copy.left = half == PanoHalf::Left;
  for (int lane = 0; lane < lanes; ++lane) {
    // Lanes are interleaved in the staging area: a lane's step j lies at j x kPanoBlockRows +
    // lane.
    copy.index[lane] = w.staging[thread] + lane;
    copy.centre[lane] = t.view + ((firstRow + lane) * t.viewStride + t.imgpanWidth / 2);
    copy.start[lane] = 0;
    // The source test was made while staging, so the copy need not repeat it.
    copy.inside[lane] = true;
    copy.count[lane] = r.Staged(lane);
  }
  PanoCopyStaged(copy);
  // Tails come after all staged pixels; with several lanes this keeps the result only because
  // DrawRows then passes rows that share no element.
  for (int lane = 0; lane < lanes; ++lane) {
    PanoRowState state;
    std::int64_t from;
    if (r.Tail(lane, state, from)) DrawExactly(t, half, firstRow + lane, state, from, r.last[lane]);
  }
}

}  // namespace panofast
