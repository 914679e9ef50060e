// The copy of a block's staged pixels to the view.

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "panokernel.h"

namespace {

// Steps first to last - 1 of one lane.
void CopyLane(const PanoCopyBlock& c, int lane, std::int32_t first, std::int32_t last) {
  const std::int32_t* const from = c.staged + lane;
  const std::uint32_t* const source = c.source;
  std::uint32_t* const to = c.centre[lane];
  if (c.left) {
#pragma GCC unroll 8
    for (std::int32_t i = first; i < last; ++i)
      to[-i] = source[from[std::ptrdiff_t{i} * kPanoBlockRows]];
  } else {
#pragma GCC unroll 8
    for (std::int32_t i = first; i < last; ++i)
      to[i] = source[from[std::ptrdiff_t{i} * kPanoBlockRows]];
  }
}

}  // namespace

// The lanes take turns every 64 steps: the staging area's lines of those steps stay at hand
// for all of them, and each lane reads on along its source row. The indexes of a lane's next
// turn are known already, so its source lines and view lines are asked for one turn ahead:
// with 32 rows read side by side the processor does not see them coming.
void PanoCopyStaged(const PanoCopyBlock& c) {
  constexpr std::int32_t kTile = 64;
  std::int32_t most = 0;
  for (int lane = 0; lane < c.lanes; ++lane) most = std::max(most, c.count[lane]);
  for (std::int32_t first = c.start; first < most; first += kTile)
    for (int lane = 0; lane < c.lanes; ++lane) {
      const std::int32_t next = first + kTile, end = std::min(c.count[lane], next + kTile);
      for (std::int32_t i = next; i < end; i += 8) {
        __builtin_prefetch(c.source + c.staged[std::ptrdiff_t{i} * kPanoBlockRows + lane]);
        __builtin_prefetch(c.left ? c.centre[lane] - i : c.centre[lane] + i, 1);
      }
      CopyLane(c, lane, first, std::min(c.count[lane], next));
    }
}

void PanoCopyRun(const PanoRunCopy& run, std::int64_t rowIndex, std::int32_t first,
                 std::int32_t last) {
  const std::uint32_t* const source = run.source;
  const std::int32_t* const column = run.column;
  std::uint32_t* const centre = run.centre;
  if (run.left)
    for (std::int32_t i = first; i < last; ++i) centre[-i] = source[rowIndex + column[i]];
  else
    for (std::int32_t i = first; i < last; ++i) centre[i] = source[rowIndex + column[i]];
}
