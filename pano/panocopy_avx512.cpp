// The copy of a half-row's groups with AVX-512. A group's sixteen steps read pixels of each of
// its source rows that lie within 32 of each other wherever the columns move by at most 2 a
// step, as they do but for the widest stretches: two masked loads take them (reading no pixel
// the steps do not), and one permutation puts each where its step writes it. The steps of a
// second row are taken alike and blended in; the columns of the widest stretches are gathered.
// Where every pixel the loads may reach is known to be inside, they are not masked. The steps
// kept one by one are gathered sixteen at a time.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"  // see panokernel_avx512.cpp
#include <immintrin.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "panokernel.h"

std::int32_t PanoCopyGroupsAvx512(const PanoGroupCopy& c, std::int32_t first, std::int32_t end) {
  return PanoEachGroup(
      c, first, end,
      [](const PanoGroupCopy& c, std::int32_t, const PanoGroupRows& g, const PanoGroupShape& s,
         std::int64_t base, auto inside, std::uint32_t* to) __attribute__((always_inline)) {
        const std::uint32_t* const source = c.source;
        const __m512i offsets = _mm512_load_si512(s.offset);
        __m512i pixels;
        if (s.lowLoad != 0) {
          const auto take = [&](std::int64_t row) {
            const std::uint32_t* const from = source + (row + base);
            if constexpr (decltype(inside)::value)
              return _mm512_permutex2var_epi32(_mm512_loadu_si512(from), offsets,
                                               _mm512_loadu_si512(from + 16));
            else
              return _mm512_permutex2var_epi32(_mm512_maskz_loadu_epi32(s.lowLoad, from), offsets,
                                               _mm512_maskz_loadu_epi32(s.highLoad, from + 16));
          };
          pixels = take(g.a);
          if (g.later != 0) pixels = _mm512_mask_blend_epi32(g.later, pixels, take(g.b));
        } else {
          // Inside indexes lie within 2^31 of row 0.
          const __m512i rows =
              _mm512_mask_blend_epi32(g.later, _mm512_set1_epi32(g.a), _mm512_set1_epi32(g.b));
          const __m512i index = _mm512_add_epi32(
              _mm512_add_epi32(rows, offsets), _mm512_set1_epi32(static_cast<std::int32_t>(base)));
          pixels = _mm512_i32gather_epi32(index, source, 4);
        }
        _mm512_storeu_si512(to, pixels);
      });
}

void PanoGatherStepsAvx512(const std::uint32_t* source, const std::int32_t* index,
                           std::int64_t offset, std::uint32_t* centre, bool left,
                           std::int32_t first, std::int32_t last) {
  const __m512i reverse = _mm512_setr_epi32(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
  // Inside indexes lie within 2^31 of row 0, and so does PanoOffset.
  const __m512i by = _mm512_set1_epi32(static_cast<std::int32_t>(offset));
  std::int32_t i = first;
  for (; i + kPanoGroupSteps <= last; i += kPanoGroupSteps) {
    const __m512i at = _mm512_add_epi32(_mm512_loadu_si512(index + i), by);
    const __m512i pixels = _mm512_i32gather_epi32(at, source, 4);
    if (left)
      _mm512_storeu_si512(centre - i - (kPanoGroupSteps - 1),
                          _mm512_permutexvar_epi32(reverse, pixels));
    else
      _mm512_storeu_si512(centre + i, pixels);
  }
  for (; i < last; ++i) centre[left ? -i : i] = source[std::int64_t{index[i]} + offset];
}
