#pragma once

// The production renderer's vector routine: the RowOffset chains of a block of view rows,
// one row a lane, in double precision. Each step's 6-byte real is taken from the double result
// only where an error bound proves it equal to the extended computation's; elsewhere the lane
// asks for the exact step. The routine is built once for each instruction set, so this header
// holds plain data only: no inline function may be shared with code built for another.

#include <cstdint>

inline constexpr int kPanoBlockRows = 32;

// The error bound per unit of |d| and of |RowOffset| / |Curve x SourceHeight|: 2^-52 with room
// for the roundings of the bound itself.
inline constexpr double kPanoBoundPerUnit = 0x1p-52 * (1.0 + 0x1p-8);

// What the steps of a half-row share in every row, for steps 0 to count - 1.
struct PanoKernelSteps {
  const double* factor;  // 1 - 1 / (Curve x SourceHeight)
  const double* slack;   // |1 / (Curve x SourceHeight)| x kPanoBoundPerUnit: the error bound's
                         // share per unit of |RowOffset|; infinite where the bound could
                         // reach a quarter of a 40-bit unit of the result
  const double* column;  // Round(ColumnPos) + PanoOffset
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

// What the exact step tells the routine.
enum PanoExactResult : int {
  kPanoExactDone,                 // RowOffset and the source index set; the lane goes on
  kPanoExactSourceFailed,         // nothing copied, the row ends here
  kPanoExactHandedOver,           // nothing copied; the row goes on outside the routine
  kPanoExactHandedOverAfterCopy,  // the source index set; the row goes on outside
};
using PanoExactStep = int (*)(void* context, int lane, int j, double* rowOffset,
                              std::int32_t* sourceIndex);

struct PanoKernelBlock {
  std::int32_t lanes;                // rows in the block, at most kPanoBlockRows
  double rowOffset[kPanoBlockRows];  // in: at step 0; out: where the lane stopped
  std::int32_t end[kPanoBlockRows];  // in: the lane's limit (steps it may run);
                                     // out: the steps whose pixel is to be copied
  PanoLaneEnd how[kPanoBlockRows];   // out
  std::int32_t* sourceIndex;         // step j of lane k at [j * kPanoBlockRows + k]
  // Where the copy will read and write, so that the routine can ask for those lines while it
  // computes: the source's row-0 pointer and each lane's centre column in the view, from
  // which the left half goes down and the right half up.
  const std::uint32_t* source;
  std::uint32_t* centre[kPanoBlockRows];
  bool left;
  PanoExactStep exact;
  void* context;
};

void PanoKernelSse2(const PanoKernelSteps& steps, PanoKernelBlock& block);
void PanoKernelAvx2(const PanoKernelSteps& steps, PanoKernelBlock& block);
void PanoKernelAvx512(const PanoKernelSteps& steps, PanoKernelBlock& block);

// Copies the pixels of a lane's steps 0 to count - 1: step j's source element
// source[index[j * kPanoBlockRows]] goes to centre[-j] (left) or centre[j] (right).
void PanoCopySse2(const std::uint32_t* source, const std::int32_t* index, std::int32_t count,
                  std::uint32_t* centre, bool left);
void PanoCopyAvx2(const std::uint32_t* source, const std::int32_t* index, std::int32_t count,
                  std::uint32_t* centre, bool left);
void PanoCopyAvx512(const std::uint32_t* source, const std::int32_t* index, std::int32_t count,
                    std::uint32_t* centre, bool left);
