// The copy of a half-row's groups with AVX2, eight lanes at a time. The pixels of eight steps
// on one source row lie within 16 of each other wherever the columns move by at most 2 a step:
// two masked loads take them (reading no pixel the steps do not), and two permutations and a
// blend put each where its step writes it. The steps of a second row are taken alike and
// blended in; the columns of the widest stretches are copied one at a time. Where every pixel
// the loads may reach is known to be inside, they are not masked.
#include <immintrin.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "panokernel.h"

std::int32_t PanoCopyGroupsAvx2(const PanoGroupCopy& c, std::int32_t first, std::int32_t end) {
  const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256i bit = _mm256_setr_epi32(1, 2, 4, 8, 16, 32, 64, 128);
  return PanoEachGroup(
      c, first, end,
      [&](const PanoGroupCopy& c, std::int32_t k, const PanoGroupRows& g, const PanoGroupShape& s,
          std::int64_t base, auto inside, std::uint32_t* to) __attribute__((always_inline)) {
        const std::uint32_t* const source = c.source;
        if (s.halfSpan[0] >= 16 || s.halfSpan[1] >= 16) {
          PanoCopyGroups(c, k, k + 1);
          return;
        }
#pragma GCC unroll 2
        for (int half = 0; half < 2; ++half) {
          const int first8 = half * kPanoGroupSteps / 2;
          const __m256i index =
              _mm256_load_si256(reinterpret_cast<const __m256i*>(s.halfOffset + first8));
          // Pixels 0 to halfSpan from the half's least column on.
          const __m256i low = _mm256_cmpgt_epi32(_mm256_set1_epi32(s.halfSpan[half] + 1), lane);
          const __m256i high = _mm256_cmpgt_epi32(_mm256_set1_epi32(s.halfSpan[half] - 7), lane);
          const __m256 upper = _mm256_castsi256_ps(_mm256_slli_epi32(index, 28));  // index >= 8
          const auto take = [&](std::int64_t row) {
            const int* const from =
                reinterpret_cast<const int*>(source + (row + base + s.halfLow[half]));
            const auto load = [&](const int* at, __m256i mask) {
              if constexpr (decltype(inside)::value)
                return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
              else
                return _mm256_maskload_epi32(at, mask);
            };
            const __m256 a =
                _mm256_castsi256_ps(_mm256_permutevar8x32_epi32(load(from, low), index));
            const __m256 b =
                _mm256_castsi256_ps(_mm256_permutevar8x32_epi32(load(from + 8, high), index));
            return _mm256_castps_si256(_mm256_blendv_ps(a, b, upper));
          };
          __m256i pixels = take(g.a);
          const int later = g.later >> first8 & 0xFF;
          if (later != 0) {
            const __m256i second =
                _mm256_cmpeq_epi32(_mm256_and_si256(_mm256_set1_epi32(later), bit), bit);
            pixels = _mm256_blendv_epi8(pixels, take(g.b), second);
          }
          _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + first8), pixels);
        }
      });
}
