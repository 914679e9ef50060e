// The copy of a half-row's groups with AVX-512. A group's sixteen steps read pixels of each of
// its source rows that lie within 32 of each other wherever the columns move by at most 2 a
// step, as they do but for the widest stretches: two masked loads take them (reading no pixel
// the steps do not), and one permutation puts each where its step writes it. The steps of a
// second row are taken alike and blended in; the columns of the widest stretches are gathered.
// Where every pixel the loads may reach is known to be inside, they are not masked.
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
