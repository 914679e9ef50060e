// The vector routine for processors with AVX-512 (F, DQ and VL), 8 doubles a vector: the
// routine of panokernelbody.h step for step, written with the instruction set's own lane
// masks (generic vector code keeps masks as vectors here and loses half its speed converting
// them). Each lane's tests narrow one mask after the other, so that a step costs little more
// than its arithmetic.
// This compiler's AVX-512 headers start many intrinsics from an "undefined" vector and then
// warn that it may be used uninitialized (fixed in later releases).
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <limits>

#include "panokernel.h"

namespace {

constexpr int kGroups = kPanoBlockRows / 8;

// The block's steps with `groups` vectors of lanes, a count fixed at compile time: the
// compiler then keeps every lane's RowOffset and mask in registers from step to step.
template <int groups, bool indexes>
void RunBlock(const PanoKernelSteps& s, PanoKernelBlock& b) {
  // A lane runs while it is alive: from the start below its limit, until it stops.
  __mmask8 alive[groups] = {};
  __m512d rowOffset[groups];
  const std::int32_t start = b.start;
  std::int32_t steps = start;
  {
    alignas(64) double first[8 * groups];
    for (int lane = 0; lane < 8 * groups; ++lane) {
      const bool used = lane < b.lanes;
      first[lane] = used ? b.rowOffset[lane] : 0.0;
      if (!used) continue;
      b.how[lane] = kPanoLaneReachedLimit;
      if (b.end[lane] > start) alive[lane / 8] |= static_cast<__mmask8>(1u << (lane % 8));
      if (b.end[lane] > steps) steps = b.end[lane];
    }
    for (int g = 0; g < groups; ++g) rowOffset[g] = _mm512_load_pd(first + 8 * g);
  }
  // The next step at which some lane reaches its limit.
  const auto nextLimit = [&](std::int32_t j) {
    std::int32_t next = std::numeric_limits<std::int32_t>::max();
    for (int lane = 0; lane < b.lanes; ++lane)
      if ((alive[lane / 8] >> (lane % 8) & 1) && b.end[lane] > j && b.end[lane] < next)
        next = b.end[lane];
    return next;
  };
  std::int32_t limitAt = nextLimit(start);

  std::int32_t* const staged = b.staged;
  const __m512d halfHeight = _mm512_set1_pd(s.halfHeight);
  const __m512d half = _mm512_set1_pd(0.5);
  const __m512d smallest = _mm512_set1_pd(0x1p-120), largest = _mm512_set1_pd(kPanoRowOffsetLimit);
  const __m512d zero = _mm512_setzero_pd();
  const __m512d stride = _mm512_set1_pd(s.sourceStride);  // row x stride is exact: below 2^52
  const __m512d lowest = _mm512_set1_pd(-2147483648.0), highest = _mm512_set1_pd(2147483647.0);
  const __m512d low = _mm512_set1_pd(s.sourceLow), high = _mm512_set1_pd(s.sourceHigh);
  const __m512i dropped = _mm512_set1_epi64(0x1FFF), firstDropped = _mm512_set1_epi64(0x1000);
  constexpr int kNearest = _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC;

  for (std::int32_t j = start; j < steps; ++j) {
    if (j == limitAt) {
      for (int lane = 0; lane < b.lanes; ++lane)
        if (b.end[lane] == j) alive[lane / 8] &= static_cast<__mmask8>(~(1u << (lane % 8)));
      limitAt = nextLimit(j);
    }
    const __m512d factor = _mm512_set1_pd(s.factor[j]);
    const __m512i midLow = _mm512_set1_epi64(s.midLow[j]),
                  midSpan = _mm512_set1_epi64(s.midSpan[j]);
    std::int32_t* const at = staged + std::ptrdiff_t{j} * kPanoBlockRows;
    __mmask8 stopped[groups];
    unsigned anyStopped = 0;
#pragma GCC unroll 4
    for (int g = 0; g < groups; ++g) {
      const __m512d r = rowOffset[g];

      // The source row, unless the double difference is a half.
      const __m512d t = _mm512_sub_pd(halfHeight, r);
      const __m512d row = _mm512_roundscale_pd(t, kNearest);
      __mmask8 goes = _mm512_mask_cmp_pd_mask(alive[g], _mm512_abs_pd(_mm512_sub_pd(t, row)), half,
                                              _CMP_NEQ_OQ);
      __m512d index = zero;
      if constexpr (indexes) {
        index = _mm512_fmadd_pd(row, stride, _mm512_set1_pd(s.column[j]));  // exact: below 2^52
        goes = _mm512_mask_cmp_pd_mask(goes, index, low, _CMP_GE_OQ);
        goes = _mm512_mask_cmp_pd_mask(goes, index, high, _CMP_LE_OQ);
      }

      // The next RowOffset: d rounded to 40 bits, halves away from zero, where the bound
      // proves it and d is neither too small nor too large (or r is zero and stays so).
      const __m512d d = _mm512_mul_pd(r, factor);
      const __m512i bits = _mm512_castpd_si512(d);
      const __m512d size = _mm512_abs_pd(d);
      const __mmask8 ranged =
          _mm512_cmp_pd_mask(r, zero, _CMP_EQ_OQ) | _mm512_cmp_pd_mask(size, smallest, _CMP_GE_OQ);
      goes = _mm512_mask_cmp_pd_mask(goes & ranged, size, largest, _CMP_LE_OQ);
      goes = _mm512_mask_cmpgt_epu64_mask(
          goes, _mm512_sub_epi64(_mm512_and_si512(bits, dropped), midLow), midSpan);
      const __m512d next =
          _mm512_castsi512_pd(_mm512_andnot_si512(dropped, _mm512_add_epi64(bits, firstDropped)));

      rowOffset[g] = _mm512_mask_mov_pd(r, goes, next);
      if constexpr (indexes) {
        _mm256_mask_storeu_epi32(at + 8 * g, goes, _mm512_cvtpd_epi32(index));
      } else {
        _mm256_mask_storeu_epi32(at + 8 * g, goes,
                                 _mm512_cvtpd_epi32(_mm512_min_pd(
                                     _mm512_max_pd(_mm512_mul_pd(row, stride), lowest), highest)));
      }
      stopped[g] = alive[g] & ~goes;
      anyStopped |= stopped[g];
    }
    if (anyStopped == 0) continue;

    // Rare: a step the tests left undecided, or one that fails. The exact step tells.
    alignas(64) double r[8 * groups];
#pragma GCC unroll 4
    for (int g = 0; g < groups; ++g) _mm512_store_pd(r + 8 * g, rowOffset[g]);
    for (int lane = 0; lane < 8 * groups; ++lane) {
      const int g = lane / 8;
      const unsigned bit = 1u << (lane % 8);
      if ((stopped[g] & bit) == 0) continue;
      const int result = b.exact(b.context, lane, j, &r[lane]);
      if (result != kPanoExactDone) {
        PanoStopLane(b, lane, j, result);
        alive[g] &= static_cast<__mmask8>(~bit);
      }
    }
#pragma GCC unroll 4
    for (int g = 0; g < groups; ++g) rowOffset[g] = _mm512_load_pd(r + 8 * g);
  }

  alignas(64) double end[8 * groups];
  for (int g = 0; g < groups; ++g) _mm512_store_pd(end + 8 * g, rowOffset[g]);
  for (int lane = 0; lane < b.lanes; ++lane)
    if (b.how[lane] == kPanoLaneReachedLimit) b.rowOffset[lane] = end[lane];
}

template <bool indexes>
void RunBlocks(const PanoKernelSteps& s, PanoKernelBlock& b) {
  switch ((b.lanes + 7) / 8) {
    case 0:
      return;
    case 1:
      return RunBlock<1, indexes>(s, b);
    case 2:
      return RunBlock<2, indexes>(s, b);
    case 3:
      return RunBlock<3, indexes>(s, b);
    default:
      return RunBlock<kGroups, indexes>(s, b);
  }
}

}  // namespace

void PanoKernelAvx512(const PanoKernelSteps& s, PanoKernelBlock& b) {
  if (s.column != nullptr)
    RunBlocks<true>(s, b);
  else
    RunBlocks<false>(s, b);
}
