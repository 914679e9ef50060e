// The body of the vector routine for SSE2 and AVX2, built once per instruction set:
// PANO_KERNEL_LANES doubles a vector, the routine named PANO_KERNEL_NAME. Everything else here
// has internal linkage, so that no code built for one instruction set stands in for another's.
//
// Lanes are view rows. At each step j a lane's RowOffset r gives
//   the source row   Round(halfHeight - r), from t = halfHeight - r in double: its nearest
//                    integer is the one of the extended difference unless t is a half exactly
//                    (the extended difference may then lie on either side); |t| stays within
//                    2^20, as |r| and halfHeight stay within kPanoRowOffsetLimit;
//   the next r       the 6-byte real nearest to r - r / P (halves away from zero), where
//                    P = Curve x SourceHeight in extended. In double d = r x factor, with
//                    factor = 1 - 1 / P rounded three times, is within
//                      eps = (|d| + |r| / |P|) x 2^-52 x (1 + 2^-10)
//                    of the extended r - r / P (each of the five roundings adds at most half
//                    a unit of its result; the extended ones are 2^11 times finer). As |r| is
//                    at most |d| / |factor| (1 + 2^-52), eps is below K units of d's last
//                    place for the step's K. When no 40-bit rounding boundary lies within eps
//                    of d, both round alike. The one boundary that can be that close is d's
//                    own midpoint: K stays below a quarter of a 40-bit unit (2048; where it
//                    cannot, every such step goes to the exact one), and the others lie at
//                    least that far away. A zero r stays zero exactly.
// A lane with anything unsure or failing calls the exact step, which may take the row over.

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "panokernel.h"

namespace {

constexpr int kLanes = PANO_KERNEL_LANES;
constexpr int kGroups = kPanoBlockRows / kLanes;
typedef double Vd __attribute__((vector_size(8 * kLanes)));
typedef std::int64_t Vi __attribute__((vector_size(8 * kLanes)));
typedef std::int32_t Vh __attribute__((vector_size(4 * kLanes)));

constexpr std::int64_t kMagnitude = 0x7FFFFFFFFFFFFFFF;
// Of a double's 53 significant bits a 6-byte real keeps 40: the low 13 go.
constexpr std::int64_t kDropped = 0x1FFF;
constexpr std::int64_t kFirstDropped = 0x1000;
constexpr double kToInteger = 0x1.8p52;  // adding and taking it away rounds to an integer

inline Vd Abs(Vd x) {
  return (Vd)((Vi)x & kMagnitude);
}

inline unsigned LaneBits(Vi mask) {
#if PANO_KERNEL_LANES == 4
  return static_cast<unsigned>(_mm256_movemask_pd((__m256d)mask));
#else
  return static_cast<unsigned>(_mm_movemask_pd((__m128d)mask));
#endif
}

}  // namespace

namespace {

template <bool indexes>
void Run(const PanoKernelSteps& s, PanoKernelBlock& b) {
  // A lane runs from the start while j is below its limit; a lane that stops has its limit set
  // to 0 (its own limit stays in b.end until the lane's end is known).
  Vd rowOffset[kGroups], limit[kGroups];
  const std::int32_t start = b.start;
  std::int32_t steps = start;
  const int groups = (b.lanes + kLanes - 1) / kLanes;
  for (int lane = 0; lane < kPanoBlockRows; ++lane) {
    const bool used = lane < b.lanes;
    rowOffset[lane / kLanes][lane % kLanes] = used ? b.rowOffset[lane] : 0.0;
    limit[lane / kLanes][lane % kLanes] = used ? b.end[lane] : 0;
    if (!used) continue;
    b.how[lane] = kPanoLaneReachedLimit;
    if (b.end[lane] > steps) steps = b.end[lane];
  }

  std::int32_t* const staged = b.staged;
  typedef std::uint64_t Vu __attribute__((vector_size(8 * kLanes)));
  const double low = s.sourceLow, high = s.sourceHigh;
  for (std::int32_t j = start; j < steps; ++j) {
    const double factor = s.factor[j];
    const double column = indexes ? s.column[j] : 0.0;
    const std::int64_t midLow = s.midLow[j];
    const std::uint64_t midSpan = static_cast<std::uint64_t>(s.midSpan[j]);
    std::uint64_t stopped = 0;
#pragma GCC unroll 4
    for (int g = 0; g < kGroups; ++g) {
      if (g >= groups) break;  // a short block: its unused lanes cost nothing
      const Vd r = rowOffset[g];
      const Vi active = limit[g] > j;

      // Masks in positive terms only: SSE2's compiler takes a negated mask through general
      // registers, a lane at a time.
      const Vd t = s.halfHeight - r;
      const Vd row = (t + kToInteger) - kToInteger;
      const Vi rowSure = Abs(t - row) != 0.5;
      // row x stride is exact (below 2^52), and so is the index.
      const Vd index = row * s.sourceStride + column;
      const Vi inside = indexes ? (index >= low) & (index <= high) : Vi{} - 1;

      const Vd d = r * factor;
      const Vi bits = (Vi)d;
      const Vd size = Abs(d);
      const Vi ranged = ((r == 0.0) | (size >= 0x1p-120)) & (size <= kPanoRowOffsetLimit);
      const Vi sure = (Vi)((Vu)((bits & kDropped) - midLow) > midSpan);
      const Vd next = (Vd)((bits + kFirstDropped) & ~kDropped);

      const Vi goes = active & rowSure & inside & ranged & sure;
      rowOffset[g] = (Vd)((Vi)r ^ (((Vi)r ^ (Vi)next) & goes));
      limit[g] = (Vd)((Vi)limit[g] & goes);
      const unsigned going = LaneBits(goes);
      // A row index is kept within the 32-bit range before it is converted; an index is
      // inside where it goes.
      const Vd kept = indexes                 ? (Vd)((Vi)index & goes)
                      : index < -2147483648.0 ? Vd{} - 2147483648.0
                      : index > 2147483647.0  ? Vd{} + 2147483647.0
                                              : index;
      const Vh from = __builtin_convertvector(kept, Vh);
      std::int32_t* const at = staged + std::ptrdiff_t{j} * kPanoBlockRows + g * kLanes;
      if (going == (1u << kLanes) - 1) {
        __builtin_memcpy(at, &from, sizeof from);
      } else {
#pragma GCC unroll 4
        for (int k = 0; k < kLanes; ++k)
          if (going >> k & 1) at[k] = from[k];
      }
      stopped |= std::uint64_t{LaneBits(active) & ~going} << (g * kLanes);
    }
    if (stopped == 0) continue;

    // Rare: a step the tests left undecided, or one that fails. The exact step tells.
    for (; stopped != 0; stopped &= stopped - 1) {
      const int lane = __builtin_ctzll(stopped);
      const int g = lane / kLanes, k = lane % kLanes;
      double exactRowOffset = rowOffset[g][k];
      const int result = b.exact(b.context, lane, j, &exactRowOffset);
      if (result != kPanoExactDone) {
        PanoStopLane(b, lane, j, result);
        continue;
      }
      rowOffset[g][k] = exactRowOffset;
      limit[g][k] = b.end[lane];
    }
  }

  for (int lane = 0; lane < b.lanes; ++lane)
    if (b.how[lane] == kPanoLaneReachedLimit)
      b.rowOffset[lane] = rowOffset[lane / kLanes][lane % kLanes];
}

}  // namespace

void PANO_KERNEL_NAME(const PanoKernelSteps& s, PanoKernelBlock& b) {
  if (s.column != nullptr)
    Run<true>(s, b);
  else
    Run<false>(s, b);
}
