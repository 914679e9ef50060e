// The vector routine for processors with AVX-512 (F, DQ and VL), 8 doubles a vector: the
// routine of panokernelbody.h step for step, written with the instruction set's own lane
// masks, gathers and scatters (generic vector code keeps masks as vectors here and loses half
// its speed converting them).
// This compiler's AVX-512 headers start many intrinsics from an "undefined" vector and then
// warn that it may be used uninitialized (fixed in later releases).
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "panokernel.h"

namespace {

constexpr int kGroups = kPanoBlockRows / 8;

// The predicate is an immediate of the instruction, also without optimisation.
template <int predicate>
inline __mmask8 Compare(__m512d a, __m512d b) {
  return _mm512_cmp_pd_mask(a, b, predicate);
}

}  // namespace

void PanoKernelAvx512(const PanoKernelSteps& s, PanoKernelBlock& b) {
  alignas(64) double start[kPanoBlockRows];
  alignas(32) std::int32_t limits[kPanoBlockRows], stagedAt[kPanoBlockRows];
  std::int32_t steps = 0;
  const int groups = (b.lanes + 8 - 1) / 8;
  for (int lane = 0; lane < kPanoBlockRows; ++lane) {
    const bool used = lane < b.lanes;
    start[lane] = used ? b.rowOffset[lane] : 0.0;
    limits[lane] = used ? b.end[lane] : 0;
    stagedAt[lane] = lane * b.stagedSteps;
    if (!used) continue;
    b.how[lane] = kPanoLaneReachedLimit;
    if (b.end[lane] > steps) steps = b.end[lane];
  }
  __m512d rowOffset[kGroups];
  __m256i limit[kGroups], firstStaged[kGroups];
  for (int g = 0; g < kGroups; ++g) {
    rowOffset[g] = _mm512_load_pd(start + 8 * g);
    limit[g] = _mm256_load_si256(reinterpret_cast<const __m256i*>(limits + 8 * g));
    firstStaged[g] = _mm256_load_si256(reinterpret_cast<const __m256i*>(stagedAt + 8 * g));
  }

  const std::uint32_t* const source = b.source;
  std::uint32_t* const staged = b.staged;
  const __m512d halfHeight = _mm512_set1_pd(s.halfHeight);
  const __m512d stride = _mm512_set1_pd(s.sourceStride);
  const __m512d low = _mm512_set1_pd(s.sourceLow), high = _mm512_set1_pd(s.sourceHigh);
  const __m512d half = _mm512_set1_pd(0.5), large = _mm512_set1_pd(0x1p20);
  const __m512d smallest = _mm512_set1_pd(0x1p-120), largest = _mm512_set1_pd(0x1p120);
  const __m512d boundPerSize = _mm512_set1_pd(kPanoBoundPerUnit);
  const __m512d zero = _mm512_setzero_pd();
  const __m512i dropped = _mm512_set1_epi64(0x1FFF), firstDropped = _mm512_set1_epi64(0x1000);
  const __m256i noPixels = _mm256_setzero_si256();
  constexpr int kNearest = _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC;

  for (std::int32_t j = 0; j < steps; ++j) {
    const __m512d factor = _mm512_set1_pd(s.factor[j]), slack = _mm512_set1_pd(s.slack[j]);
    const __m512d column = _mm512_set1_pd(s.column[j]);
    const __m256i step = _mm256_set1_epi32(j);
    const bool askAhead = j % 8 == 0;  // a source line lasts about eight steps
    const __m512d aheadFactor = _mm512_set1_pd(s.ahead[j]);
    const __m512d aheadColumn =
        _mm512_set1_pd(s.column[j + kPanoAhead < s.count ? j + kPanoAhead : s.count - 1]);
    std::uint64_t stopped = 0, failed = 0;
#pragma GCC unroll 4
    for (int g = 0; g < kGroups; ++g) {
      if (g >= groups) break;  // a short block: its unused lanes cost nothing
      const __m512d r = rowOffset[g];
      const __mmask8 active = _mm256_cmpgt_epi32_mask(limit[g], step);

      const __m512d t = _mm512_sub_pd(halfHeight, r);
      const __m512d row = _mm512_roundscale_pd(t, kNearest);
      const __mmask8 rowUnsure = Compare<_CMP_EQ_OQ>(_mm512_abs_pd(_mm512_sub_pd(t, row)), half) |
                                 Compare<_CMP_GT_OQ>(_mm512_abs_pd(t), large);
      const __m512d index = _mm512_add_pd(_mm512_mul_pd(row, stride), column);
      const __mmask8 inside =
          _mm512_mask_cmp_pd_mask(Compare<_CMP_GE_OQ>(index, low), index, high, _CMP_LE_OQ);

      const __m512d d = _mm512_mul_pd(r, factor);
      const __m512i bits = _mm512_castpd_si512(d);
      const __m512d size = _mm512_abs_pd(d);
      const __m512d eps =
          _mm512_add_pd(_mm512_mul_pd(size, boundPerSize), _mm512_mul_pd(_mm512_abs_pd(r), slack));
      const __m512d midpoint =
          _mm512_castsi512_pd(_mm512_or_si512(_mm512_andnot_si512(dropped, bits), firstDropped));
      const __mmask8 isZero = Compare<_CMP_EQ_OQ>(r, zero);
      const __mmask8 sure =
          isZero | (Compare<_CMP_GT_OQ>(_mm512_abs_pd(_mm512_sub_pd(d, midpoint)), eps) &
                    Compare<_CMP_GE_OQ>(size, smallest) & Compare<_CMP_LE_OQ>(size, largest));
      const __m512d rounded =
          _mm512_castsi512_pd(_mm512_andnot_si512(dropped, _mm512_add_epi64(bits, firstDropped)));
      const __m512d next = _mm512_mask_mov_pd(rounded, isZero, zero);

      const __mmask8 goes = active & ~rowUnsure & inside & sure;
      rowOffset[g] = _mm512_mask_mov_pd(r, goes, next);
      limit[g] = _mm256_maskz_mov_epi32(goes, limit[g]);
      const __m256i from = _mm512_maskz_cvtpd_epi32(goes, index);
      const __m256i pixels = _mm256_mmask_i32gather_epi32(noPixels, goes, from, source, 4);
      _mm256_mask_i32scatter_epi32(staged, goes, _mm256_add_epi32(firstStaged[g], step), pixels, 4);
      stopped |= std::uint64_t{static_cast<std::uint8_t>(active & ~goes)} << (8 * g);
      failed |= std::uint64_t{static_cast<std::uint8_t>(active & ~rowUnsure & ~inside)} << (8 * g);

      if (askAhead) {
        const __m512d guess = _mm512_sub_pd(halfHeight, _mm512_mul_pd(r, aheadFactor));
        const __m512d at = _mm512_add_pd(
            _mm512_mul_pd(_mm512_roundscale_pd(guess, kNearest), stride), aheadColumn);
        alignas(32) std::int32_t ahead[8];  // max then min: not a number gives low
        _mm256_store_si256(reinterpret_cast<__m256i*>(ahead),
                           _mm512_cvtpd_epi32(_mm512_min_pd(_mm512_max_pd(at, low), high)));
        for (int k = 0; k < 8; ++k) __builtin_prefetch(source + ahead[k]);
      }
    }
    if (stopped == 0) continue;

    // Rare: a failed source step, or a step the bound left undecided.
    for (; stopped != 0; stopped &= stopped - 1) {
      const int lane = __builtin_ctzll(stopped);
      const int g = lane / 8, k = lane % 8;
      if (failed >> lane & 1) {
        PanoStopLane(b, lane, j, kPanoExactSourceFailed);
        continue;
      }
      alignas(64) double r[8];
      _mm512_store_pd(r, rowOffset[g]);
      const int result = b.exact(b.context, lane, j, &r[k]);
      if (result != kPanoExactDone) {
        PanoStopLane(b, lane, j, result);
        continue;
      }
      rowOffset[g] = _mm512_load_pd(r);
      limit[g] = _mm256_mask_set1_epi32(limit[g], static_cast<__mmask8>(1u << k), b.end[lane]);
    }
  }

  for (int g = 0; g < kGroups; ++g) _mm512_store_pd(start + 8 * g, rowOffset[g]);
  for (int lane = 0; lane < b.lanes; ++lane)
    if (b.how[lane] == kPanoLaneReachedLimit) b.rowOffset[lane] = start[lane];
}
