// The body of the vector routines, built once per instruction set: PANO_KERNEL_LANES doubles
// a vector, the routines named PANO_KERNEL_NAME and PANO_COPY_NAME. Everything else here has
// internal linkage, so that no code built for one instruction set stands in for another's.
//
// Lanes are view rows. At each step j a lane's RowOffset r gives
//   the source row   Round(halfHeight - r), from t = halfHeight - r in double: its nearest
//                    integer is the one of the extended difference unless t is a half exactly
//                    (the extended difference may then lie on either side) or large;
//   the next r       the 6-byte real nearest to r - r / P (halves away from zero), where
//                    P = Curve x SourceHeight in extended. In double d = r x factor, with
//                    factor = 1 - 1 / P rounded three times, is within
//                      eps = (|d| + |r| / |P|) x 2^-52 x (1 + 2^-10)
//                    of the extended r - r / P (each of the five roundings adds at most half
//                    a unit of its result; the extended ones are 2^11 times finer). When no
//                    40-bit rounding boundary lies within eps of d, both round alike. The one
//                    boundary that can be that close is d's own midpoint: the steps' slack
//                    keeps eps below a quarter of a 40-bit unit (an infinite slack, where it
//                    cannot, leaves every such step to the exact one), and the others lie at
//                    least that far away. A zero r stays zero exactly.
// A lane with anything unsure calls the exact step, which may take the row over.

#include <immintrin.h>

#include <cstdint>
#include <cstring>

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
#if PANO_KERNEL_LANES == 8
  return _mm512_movepi64_mask((__m512i)mask);
#elif PANO_KERNEL_LANES == 4
  return static_cast<unsigned>(_mm256_movemask_pd((__m256d)mask));
#else
  return static_cast<unsigned>(_mm_movemask_pd((__m128d)mask));
#endif
}

}  // namespace

void PANO_KERNEL_NAME(const PanoKernelSteps& s, PanoKernelBlock& b) {
  // A lane runs while j is below its limit; a lane that stops has its limit set to 0 (its
  // own limit stays in b.end until the lane's end is known).
  Vd rowOffset[kGroups], limit[kGroups];
  std::int32_t steps = 0;
  for (int lane = 0; lane < kPanoBlockRows; ++lane) {
    const bool used = lane < b.lanes;
    rowOffset[lane / kLanes][lane % kLanes] = used ? b.rowOffset[lane] : 0.0;
    limit[lane / kLanes][lane % kLanes] = used ? b.end[lane] : 0;
    if (!used) continue;
    b.how[lane] = kPanoLaneReachedLimit;
    if (b.end[lane] > steps) steps = b.end[lane];
  }

  const double low = s.sourceLow, high = s.sourceHigh;
  for (std::int32_t j = 0; j < steps; ++j) {
    const double factor = s.factor[j], slack = s.slack[j], column = s.column[j];
    const double step = j;
    std::int32_t* const out = b.sourceIndex + std::int64_t{j} * kPanoBlockRows;
    std::uint64_t stopped = 0, failed = 0;
#pragma GCC unroll 16
    for (int g = 0; g < kGroups; ++g) {
      const Vd r = rowOffset[g];
      const Vi active = limit[g] > step;

      const Vd t = s.halfHeight - r;
      const Vd row = (t + kToInteger) - kToInteger;
      const Vi rowUnsure = (Abs(t - row) == 0.5) | (Abs(t) > 0x1p20);
      const Vd index = row * s.sourceStride + column;
      const Vi inside = (index >= low) & (index <= high);

      const Vd d = r * factor;
      const Vi bits = (Vi)d;
      const Vd size = Abs(d);
      const Vd eps = size * kPanoBoundPerUnit + Abs(r) * slack;
      const Vd midpoint = (Vd)((bits & ~kDropped) | kFirstDropped);
      const Vi zero = r == 0.0;
      const Vi sure = zero | ((Abs(d - midpoint) > eps) & (size >= 0x1p-120) & (size <= 0x1p120));
      const Vd next = zero ? Vd{} : (Vd)((bits + kFirstDropped) & ~kDropped);

      const Vi goes = active & ~rowUnsure & inside & sure;
      rowOffset[g] = goes ? next : r;
      limit[g] = goes ? limit[g] : Vd{};
      const Vh index32 = __builtin_convertvector(goes ? index : low, Vh);
      std::memcpy(out + g * kLanes, &index32, sizeof index32);
      stopped |= std::uint64_t{LaneBits(active & ~goes)} << (g * kLanes);
      failed |= std::uint64_t{LaneBits(active & ~rowUnsure & ~inside)} << (g * kLanes);
    }
    // The copy after the routine finds its lines at hand: a half-row moves to another source
    // row every few dozen steps, too irregularly for the processor to foresee.
    if ((j & 7) == 0)
      for (int lane = 0; lane < b.lanes; ++lane) __builtin_prefetch(b.source + out[lane]);
    if ((j & 15) == 0)
      for (int lane = 0; lane < b.lanes; ++lane)
        if (j < b.end[lane])
          __builtin_prefetch(b.left ? b.centre[lane] - j : b.centre[lane] + j, 1);
    if (stopped == 0) continue;

    // Rare: a failed source step, or a step the bound left undecided.
    for (; stopped != 0; stopped &= stopped - 1) {
      const int lane = __builtin_ctzll(stopped);
      const int g = lane / kLanes, k = lane % kLanes;
      if (failed >> lane & 1) {
        b.end[lane] = j;
        b.how[lane] = kPanoLaneSourceFailed;
        continue;
      }
      double exactRowOffset = rowOffset[g][k];
      std::int32_t sourceIndex = 0;
      switch (b.exact(b.context, lane, j, &exactRowOffset, &sourceIndex)) {
        case kPanoExactDone:
          rowOffset[g][k] = exactRowOffset;
          out[lane] = sourceIndex;
          limit[g][k] = b.end[lane];
          break;
        case kPanoExactSourceFailed:
          b.end[lane] = j;
          b.how[lane] = kPanoLaneSourceFailed;
          break;
        case kPanoExactHandedOver:
          b.end[lane] = j;
          b.how[lane] = kPanoLaneHandedOver;
          break;
        default:
          out[lane] = sourceIndex;
          b.end[lane] = j + 1;
          b.how[lane] = kPanoLaneHandedOver;
          break;
      }
    }
  }

  for (int lane = 0; lane < b.lanes; ++lane)
    if (b.how[lane] == kPanoLaneReachedLimit)
      b.rowOffset[lane] = rowOffset[lane / kLanes][lane % kLanes];
}

void PANO_COPY_NAME(const std::uint32_t* source, const std::int32_t* index, std::int32_t count,
                    std::uint32_t* centre, bool left) {
  std::int32_t j = 0;
#if PANO_KERNEL_LANES == 8
  // 16 steps at a time: their indexes lie kPanoBlockRows apart.
  const __m512i apart =
      _mm512_mullo_epi32(_mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15),
                         _mm512_set1_epi32(kPanoBlockRows));
  const __m512i reverse = _mm512_setr_epi32(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
  // The masked forms with every lane set: the plain ones start from an undefined vector,
  // which this compiler warns of.
  const __m512i zero = _mm512_setzero_si512();
  constexpr __mmask16 kAll = 0xFFFF;
  for (; j + 16 <= count; j += 16) {
    const __m512i at =
        _mm512_mask_i32gather_epi32(zero, kAll, apart, index + std::int64_t{j} * kPanoBlockRows, 4);
    const __m512i pixels = _mm512_mask_i32gather_epi32(zero, kAll, at, source, 4);
    if (left)
      _mm512_storeu_si512(centre - j - 15, _mm512_maskz_permutexvar_epi32(kAll, reverse, pixels));
    else
      _mm512_storeu_si512(centre + j, pixels);
  }
#elif PANO_KERNEL_LANES == 4
  const __m256i apart = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256i scaled = _mm256_mullo_epi32(apart, _mm256_set1_epi32(kPanoBlockRows));
  const __m256i reverse = _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0);
  for (; j + 8 <= count; j += 8) {
    const __m256i at = _mm256_i32gather_epi32(
        reinterpret_cast<const int*>(index + std::int64_t{j} * kPanoBlockRows), scaled, 4);
    const __m256i pixels = _mm256_i32gather_epi32(reinterpret_cast<const int*>(source), at, 4);
    if (left)
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(centre - j - 7),
                          _mm256_permutevar8x32_epi32(pixels, reverse));
    else
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(centre + j), pixels);
  }
#endif
  // Left: in rising order of address, which the processor's stores favour.
  if (left)
    for (std::int32_t k = count - 1; k >= j; --k)
      centre[-k] = source[index[std::int64_t{k} * kPanoBlockRows]];
  else
    for (; j < count; ++j) centre[j] = source[index[std::int64_t{j} * kPanoBlockRows]];
}
