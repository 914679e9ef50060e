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

// How many steps ahead the routines ask the memory for the source pixels a lane will read: a
// half-row moves to another source row every few dozen steps, too irregularly for the
// processor to foresee.
inline constexpr int kPanoAhead = 32;

// What the steps of a half-row share in every row, for steps 0 to count - 1.
struct PanoKernelSteps {
  const double* factor;  // 1 - 1 / (Curve x SourceHeight)
  const double* slack;   // |1 / (Curve x SourceHeight)| x kPanoBoundPerUnit: the error bound's
                         // share per unit of |RowOffset|; infinite where the bound could reach
                         // a quarter of a 40-bit unit of the result
  const double* column;  // Round(ColumnPos) + PanoOffset
  const double* ahead;   // the product of the factors of steps j to j + kPanoAhead - 1 (or to
                         // the last): RowOffset that far on, roughly
  std::int32_t count;
  double halfHeight;  // SourceHeight x 0.5
  double sourceStride;
  double sourceLow, sourceHigh;  // the inside source indexes, within the 32-bit range
};

// The factor and the slack of a step whose Curve x SourceHeight in extended is `divisor`
// (not 0). Defined with the production renderer, outside the routines.
void PanoKernelStepFor(long double divisor, double& factor, double& slack);

// How a lane's run ended.
enum PanoLaneEnd : std::uint8_t {
  kPanoLaneReachedLimit,  // at its limit; RowOffset is the value there
  kPanoLaneSourceFailed,  // a step failed before its copy: every later step of the row does too
  kPanoLaneHandedOver,    // the exact step took the row over; the callee keeps its state
};

// The exact step of lane `lane` at step j from RowOffset *rowOffset (the other values are
// the half's own); it stages the pixel itself when it gets that far.
enum PanoExactResult : int {
  kPanoExactDone,          // *rowOffset set; the lane goes on
  kPanoExactSourceFailed,  // nothing copied, the row ends here
  kPanoExactHandedOver,    // the row goes on outside the routine from step j + 1
};
using PanoExactStep = int (*)(void* context, int lane, int j, double* rowOffset);

struct PanoKernelBlock {
  std::int32_t lanes;                // rows in the block, at most kPanoBlockRows
  double rowOffset[kPanoBlockRows];  // in: at step 0; out: where the lane stopped
  std::int32_t end[kPanoBlockRows];  // in: the lane's limit, the steps it may run;
                                     // out: the step where it stopped
  PanoLaneEnd how[kPanoBlockRows];   // out
  const std::uint32_t* source;       // row 0 of the source buffer
  // Where the pixels go, to be copied to the view afterwards: lane k's step j at
  // staged[k * stagedSteps + j], for steps below the lane's limit.
  std::uint32_t* staged;
  std::int32_t stagedSteps;
  PanoExactStep exact;
  void* context;
};

// Where a lane stops, with the reason; also for the exact step's results other than done.
// Static: each routine's file keeps its own copy, built for its own instruction set.
static inline void PanoStopLane(PanoKernelBlock& b, int lane, int j, int exactResult) {
  b.end[lane] = j;
  b.how[lane] = exactResult == kPanoExactSourceFailed ? kPanoLaneSourceFailed : kPanoLaneHandedOver;
}

void PanoKernelSse2(const PanoKernelSteps& steps, PanoKernelBlock& block);
void PanoKernelAvx2(const PanoKernelSteps& steps, PanoKernelBlock& block);
void PanoKernelAvx512(const PanoKernelSteps& steps, PanoKernelBlock& block);
