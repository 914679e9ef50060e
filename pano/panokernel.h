#pragma once

// The production renderer's vector routines: the steps of a block of view rows, one row a
// lane, RowOffset in double precision. Each step's 6-byte real is taken from the double result
// only where an error bound proves it equal to the extended computation's; elsewhere the lane
// asks for the exact step. The routines are built once for each instruction set, so this
// header holds plain data and declarations only: no inline function may be shared with code
// built for another (PanoStopLane is static, a copy in each).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <type_traits>

inline constexpr int kPanoBlockRows = 32;

// The error bound per unit of |d| and of |RowOffset| / |Curve x SourceHeight|: 2^-52 with room
// for the roundings of the bound itself.
inline constexpr double kPanoBoundPerUnit = 0x1p-52 * (1.0 + 0x1p-8);

// The routines keep |RowOffset| at most this (and SourceHeight x 0.5 is at most this too), so
// that SourceHeight x 0.5 - RowOffset stays within 2^20: its rounding to a row is then the
// extended one's wherever the double difference is not a half, and row x stride is exact.
inline constexpr double kPanoRowOffsetLimit = 0x1p19;

// What the steps of a half-row share in every row, for steps 0 to count - 1.
struct PanoKernelSteps {
  const double* factor;  // 1 - 1 / (Curve x SourceHeight)
  // The test of d = RowOffset x factor against the midpoint between two 6-byte reals: with m
  // the 13 bits of d's significand that a 6-byte real drops, the 6-byte real nearest to d is
  // the extended computation's when (unsigned)(m - midLow) > midSpan, that is when m lies more
  // than K = midSpan / 2 units of d's last place away from the midpoint 0x1000 (midLow =
  // 0x1000 - K). K is 4096 where the bound could reach a quarter of a 40-bit unit: never sure.
  const std::int64_t* midLow;
  const std::int64_t* midSpan;
  std::int32_t count;
  double halfHeight;  // SourceHeight x 0.5
  double sourceStride;
  // Null: the routine stages each step's row index (see PanoKernelBlock::staged) and leaves
  // the source alone. Else Round(ColumnPos) + PanoOffset of each step: the routine stages each
  // step's source index and ends a lane, through the exact step, where it leaves the source.
  const double* column;
  double sourceLow, sourceHigh;  // the inside source indexes, with `column`
};

// The factor and the midpoint test of a step whose Curve x SourceHeight in extended is
// `divisor` (not 0). Defined with the production renderer, outside the routines.
void PanoKernelStepFor(long double divisor, double& factor, std::int64_t& midLow,
                       std::int64_t& midSpan);

// How a lane's run ended.
enum PanoLaneEnd : std::uint8_t {
  kPanoLaneReachedLimit,  // at its limit; RowOffset is the value there
  kPanoLaneSourceFailed,  // a step failed before its copy: every later step of the row does too
  kPanoLaneHandedOver,    // the exact step took the row over; the callee keeps its state
};

// The exact step of lane `lane` at step j from RowOffset *rowOffset (the other values are
// the half's own); it stages what the routine would when it gets that far. The lane goes on
// in the routine (done) only with |RowOffset| within kPanoRowOffsetLimit.
enum PanoExactResult : int {
  kPanoExactDone,          // *rowOffset set; the lane goes on
  kPanoExactSourceFailed,  // nothing copied, the row ends here
  kPanoExactHandedOver,    // the row goes on outside the routine from step j + 1
};
using PanoExactStep = int (*)(void* context, int lane, int j, double* rowOffset);

struct PanoKernelBlock {
  std::int32_t lanes;                // rows in the block, at most kPanoBlockRows
  std::int32_t start;                // the step every lane starts from
  double rowOffset[kPanoBlockRows];  // in: at step `start`, within kPanoRowOffsetLimit where
                                     // the lane runs; out: where the lane stopped
  std::int32_t end[kPanoBlockRows];  // in: the lane's limit, the step it may run up to (at
                                     // `start` or below: none); out: the step where it stopped
  PanoLaneEnd how[kPanoBlockRows];   // out
  // For each step its source index, or without PanoKernelSteps::column its row index: the
  // source row (Round(SourceHeight x 0.5 - RowOffset)) times SourceStride, or the 32-bit value
  // nearest to that where it does not fit. Lane k's step j at staged[j * kPanoBlockRows + k],
  // for the steps from `start` below the lane's limit: a step's lanes lie side by side, so a vector
  // of them is stored at once. Row indexes do not depend on PanoOffset; whether their pixels lie
  // inside the source is then left to the caller.
  std::int32_t* staged;
  PanoExactStep exact;
  void* context;
};

// Where a lane stops, with the reason; also for the exact step's results other than done.
// Static: each routine's file keeps its own copy, built for its own instruction set.
static inline void PanoStopLane(PanoKernelBlock& b, int lane, int j, int exactResult) {
  b.end[lane] = j;
  b.how[lane] = exactResult == kPanoExactSourceFailed ? kPanoLaneSourceFailed : kPanoLaneHandedOver;
}

// Where a block's pixels go once their indexes are known: lane k's step i reads
// source[index[k][i * stride] + offset] and writes centre[k] - i on the left, centre[k] + i on
// the right, for its steps i from start[k] below count[k]. With `tested` the copy tests each
// index of a lane not known to be inside: at the first that lies outside `low` to `high` the
// lane ends, and count[k] becomes that step. No two lanes' rows share an element.
struct PanoCopyBlock {
  const std::uint32_t* source;  // row 0
  const std::int32_t* index[kPanoBlockRows];
  std::ptrdiff_t stride;
  std::int64_t offset = 0;
  bool tested = false;
  std::int64_t low = 0, high = -1;
  std::int32_t lanes;
  bool left;
  std::int32_t start[kPanoBlockRows], count[kPanoBlockRows];
  bool inside[kPanoBlockRows];
  std::uint32_t* centre[kPanoBlockRows];
};

// The block copy's lanes take turns every this many steps.
inline constexpr std::int32_t kPanoTurnSteps = 64;

// Plain code for any processor, one step at a time: gathers cost more than the loads they
// save where the indexes lie apart, as they do here, even AVX-512's.
void PanoCopyStaged(PanoCopyBlock& block);

void PanoKernelSse2(const PanoKernelSteps& steps, PanoKernelBlock& block);
void PanoKernelAvx2(const PanoKernelSteps& steps, PanoKernelBlock& block);
void PanoKernelAvx512(const PanoKernelSteps& steps, PanoKernelBlock& block);

// Sixteen steps of a half-row make a group: group k holds steps 16k to 16k + 15. A group's
// lanes are in the order the view stores them: on the right lane i is step 16k + i, on the
// left step 16k + 15 - i, so that the group's pixels are one vector stored at centre + 16k or
// at centre - 16k - 15.
inline constexpr int kPanoGroupSteps = 16;

// Where a group's pixels lie along a source row, whatever the row and PanoOffset are: each
// lane's column less the least of the group's columns, the least and the greatest column
// (Round(ColumnPos)), and the lanes of two loads of 16 pixels from the least on that take
// every pixel the group reads (both masks 0 where the columns lie 32 or more apart). For
// vectors of 8, each half of the lanes: the least of its offsets, how far its greatest lies
// beyond that, and each lane's offset less its half's least. `reach`: how far beyond the least
// column a copy that need not mask its loads reads at most.
struct alignas(64) PanoGroupShape {
  std::int32_t offset[kPanoGroupSteps];
  std::int32_t low, high;
  std::uint16_t lowLoad, highLoad;
  std::int32_t halfLow[2], halfSpan[2];
  std::int32_t reach;
  alignas(32) std::int32_t halfOffset[kPanoGroupSteps];
};

// The shape of the group whose steps, in step order, have these 16 columns.
PanoGroupShape PanoGroupShapeOf(const std::int32_t* columns, bool left);

// The source rows of one group of a half-row, as row indexes (the source row times
// SourceStride, see PanoKernelBlock::staged): the first lanes in step order read row `a`, the
// lanes of `later` row `b`.
struct PanoGroupRows {
  std::int32_t a, b;
  std::uint16_t later;
};

// The whole groups of a half-row to copy. Lane i of group k reads source[row + shape.low +
// shape.offset[i] + offset] and writes the view at centre + 16k + i on the right, centre - 16k -
// 15 + i on the left. Every source index in from `low` to `high` is a pixel of the source.
// With `inside`, so is every index from each group's least row index + its base to its
// greatest + its base + its shape's reach: the copy neither tests nor masks.
struct PanoGroupCopy {
  const std::uint32_t* source;  // row 0
  std::int64_t offset;          // PanoOffset
  std::int64_t low, high;
  const PanoGroupShape* shapes;
  const PanoGroupRows* rows;
  std::uint32_t* centre;
  bool left;
  // While group k is copied, the lines of group k of the next row are asked for where k is
  // below aheadEnd (a hint): its groups and its centre.
  const PanoGroupRows* aheadRows;
  const std::uint32_t* aheadCentre;
  std::int32_t aheadEnd;
  bool inside = false;
};

// What every group copy shares. Static: each routine's file keeps its own copy, built for
// its own instruction set. Whether no pixel that group k may read lies outside the source,
// given base = its least column + PanoOffset.
static inline bool PanoGroupInside(const PanoGroupCopy& c, std::int32_t k, std::int64_t base) {
  const PanoGroupRows& g = c.rows[k];
  return std::min(g.a, g.b) + base >= c.low &&
         std::max(g.a, g.b) + (std::int64_t{c.shapes[k].high} - c.shapes[k].low) + base <= c.high;
}

// Where group k's vector lands in the row with this centre.
template <bool left>
static inline std::uint32_t* PanoGroupPixels(const std::uint32_t* centre, std::int32_t k) {
  return const_cast<std::uint32_t*>(left ? centre - (std::ptrdiff_t{k} * kPanoGroupSteps + 15)
                                         : centre + std::ptrdiff_t{k} * kPanoGroupSteps);
}

// The loop of every group copy: copy(c, k, rows, shape, base, inside, to) stores group k's
// pixels at `to`, for the groups from `first` below `end` up to the first whose pixels may lie
// outside, where the loop returns. With `ask`, the lines of the next row's group are asked for
// meanwhile. `inside` is passed on as a std::bool_constant. Always inlined: as a call of its
// own, the compiler finds the asking without effect and drops it.
template <bool inside, bool left, bool ask, typename Copy>
[[gnu::always_inline]] static inline std::int32_t PanoEachGroupOf(const PanoGroupCopy& c,
                                                                  std::int32_t first,
                                                                  std::int32_t end, Copy& copy) {
  for (std::int32_t k = first; k < end; ++k) {
    const PanoGroupShape& s = c.shapes[k];
    const std::int64_t base = s.low + c.offset;
    if (!inside && !PanoGroupInside(c, k, base)) return k;
    if constexpr (ask) {
      const PanoGroupRows& n = c.aheadRows[k];
      __builtin_prefetch(c.source + (n.a + base));
      __builtin_prefetch(c.source + (n.a + base + 16));
      __builtin_prefetch(c.source + (n.b + base));
      __builtin_prefetch(c.source + (n.b + base + 16));
      __builtin_prefetch(PanoGroupPixels<left>(c.aheadCentre, k), 1);
    }
    copy(c, k, c.rows[k], s, base, std::bool_constant<inside>{},
         PanoGroupPixels<left>(c.centre, k));
  }
  return end;
}

// The groups below aheadEnd, asking, then the others.
template <bool inside, bool left, typename Copy>
[[gnu::always_inline]] static inline std::int32_t PanoEachGroupOn(const PanoGroupCopy& c,
                                                                  std::int32_t first,
                                                                  std::int32_t end, Copy& copy) {
  const std::int32_t asked = std::clamp(c.aheadEnd, first, end);
  const std::int32_t k = PanoEachGroupOf<inside, left, true>(c, first, asked, copy);
  return k < asked ? k : PanoEachGroupOf<inside, left, false>(c, asked, end, copy);
}

// The loop with `inside` and the side known, as the copy's fields say. The copy's fields are
// the loop's own: stores to the view would otherwise make the compiler read them anew for
// every group.
template <typename Copy>
[[gnu::always_inline]] static inline std::int32_t PanoEachGroup(const PanoGroupCopy& from,
                                                                std::int32_t first,
                                                                std::int32_t end, Copy&& copy) {
  const PanoGroupCopy c = from;
  if (c.inside)
    return c.left ? PanoEachGroupOn<true, true>(c, first, end, copy)
                  : PanoEachGroupOn<true, false>(c, first, end, copy);
  return c.left ? PanoEachGroupOn<false, true>(c, first, end, copy)
                : PanoEachGroupOn<false, false>(c, first, end, copy);
}

// Copies groups first, first + 1, ... below `end` for as long as no pixel a group may read
// lies outside `low` to `high`, reading no other pixel but with `inside`; returns the first
// group it did not copy.
std::int32_t PanoCopyGroups(const PanoGroupCopy& copy, std::int32_t first, std::int32_t end);
// The same with AVX2: for each half of a group whose columns lie within 16, two loads and two
// permutations a row.
std::int32_t PanoCopyGroupsAvx2(const PanoGroupCopy& copy, std::int32_t first, std::int32_t end);
// The same with AVX-512 (F): two loads and a permutation for each row of a group whose
// columns lie within 32, a gather for the others.
std::int32_t PanoCopyGroupsAvx512(const PanoGroupCopy& copy, std::int32_t first, std::int32_t end);
