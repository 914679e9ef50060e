#pragma once

// The production renderer's vector routines: the steps of a block of view rows, one row a
// lane, RowOffset in double precision. Each step's 6-byte real is taken from the double result
// only where an error bound proves it equal to the extended computation's; elsewhere the lane
// asks for the exact step. The routines are built once for each instruction set, so this
// header holds plain data and declarations only: no inline function may be shared with code
// built for another (PanoStopLane is static, a copy in each).

#include <cstdint>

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
  // Lines the caller reads or writes next, asked for a few at each step while the routine
  // computes (a hint: a routine may leave them alone).
  const void* const* ahead;
  std::int32_t aheadCount;
};

// Where a lane stops, with the reason; also for the exact step's results other than done.
// Static: each routine's file keeps its own copy, built for its own instruction set.
static inline void PanoStopLane(PanoKernelBlock& b, int lane, int j, int exactResult) {
  b.end[lane] = j;
  b.how[lane] = exactResult == kPanoExactSourceFailed ? kPanoLaneSourceFailed : kPanoLaneHandedOver;
}

// The lines of PanoKernelBlock::ahead, spread evenly over the steps from `start` below `steps`.
// In an unnamed namespace, for the reason PanoStopLane is static.
namespace {
struct PanoAhead {
  const void* const* next;
  const void* const* end;
  std::int32_t each;

  PanoAhead(const PanoKernelBlock& b, std::int32_t start, std::int32_t steps)
      : next(b.ahead), end(b.ahead), each(0) {
    if (steps <= start || b.aheadCount <= 0) return;
    end = b.ahead + b.aheadCount;
    each = (b.aheadCount + (steps - start) - 1) / (steps - start);
  }
  void Step() {
    for (std::int32_t k = 0; k < each && next < end; ++k) __builtin_prefetch(*next++);
  }
};
}  // namespace

// Where a block's pixels go once its source indexes are staged: lane k's step i reads
// source[staged[i * kPanoBlockRows + k]] and writes centre[k] - i on the left, centre[k] + i
// on the right, for its steps i from `start` below count[k]. No two lanes' rows share an
// element.
struct PanoCopyBlock {
  const std::uint32_t* source;  // row 0
  const std::int32_t* staged;
  std::int32_t lanes;
  std::int32_t start;
  bool left;
  std::int32_t count[kPanoBlockRows];
  std::uint32_t* centre[kPanoBlockRows];
};

// Plain code for any processor: without gathers, which cost more than the loads they save.
void PanoCopyStaged(const PanoCopyBlock& block);

void PanoKernelSse2(const PanoKernelSteps& steps, PanoKernelBlock& block);
void PanoKernelAvx2(const PanoKernelSteps& steps, PanoKernelBlock& block);
void PanoKernelAvx512(const PanoKernelSteps& steps, PanoKernelBlock& block);

// Where the pixels of a run go: steps on one source row, whose indexes the caller found inside
// the source. Step i reads source[rowIndex + column[i]] and writes centre[-i] on the left,
// centre[i] on the right.
struct PanoRunCopy {
  const std::uint32_t* source;  // row 0
  const std::int32_t* column;   // Round(ColumnPos) + PanoOffset of each step
  std::uint32_t* centre;
  bool left;
};

// Steps first to last - 1 of a run. Within a run the columns only move one way.
void PanoCopyRun(const PanoRunCopy& run, std::int64_t rowIndex, std::int32_t first,
                 std::int32_t last);
// The same with AVX-512 (F): 16 steps at a time wherever their pixels lie within 32 of the
// source row, taken by two loads and a permutation.
void PanoCopyRunAvx512(const PanoRunCopy& run, std::int64_t rowIndex, std::int32_t first,
                       std::int32_t last);
