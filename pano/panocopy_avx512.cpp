// The copy of a run's pixels with AVX-512. Sixteen steps of a run read pixels of one source row
// that lie within 32 of each other wherever the columns move by at most 2 a step, as they do
// but for the widest stretches: two masked loads take them (reading no pixel the steps do not),
// and one permutation puts each where its step writes it.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"  // see panokernel_avx512.cpp
#include <immintrin.h>

#include <algorithm>
#include <cstdint>

#include "panokernel.h"

void PanoCopyRunAvx512(const PanoRunCopy& run, std::int64_t rowIndex, std::int32_t first,
                       std::int32_t last) {
  const std::uint32_t* const source = run.source;
  const std::int32_t* const column = run.column;
  // Element e of a vector stored at centre - i - 15 on the left is step i + 15 - e.
  const __m512i reversed = _mm512_set_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  for (std::int32_t i = first; i < last; i += 16) {
    const int n = std::min(16, last - i);
    const std::int32_t a = column[i], b = column[i + n - 1];
    const std::int32_t lowest = std::min(a, b), span = std::max(a, b) - lowest;
    if (span >= 32) {
      PanoCopyRun(run, rowIndex, i, i + n);
      continue;
    }
    const __mmask16 steps = static_cast<__mmask16>((1u << n) - 1);
    const __m512i offsets =
        _mm512_sub_epi32(_mm512_maskz_loadu_epi32(steps, column + i), _mm512_set1_epi32(lowest));
    const std::uint32_t* const pixels = source + (rowIndex + lowest);
    const unsigned wanted = (2u << span) - 1;  // pixels 0 to span
    const __m512i low = _mm512_maskz_loadu_epi32(static_cast<__mmask16>(wanted), pixels);
    const __m512i high =
        span >= 16 ? _mm512_maskz_loadu_epi32(static_cast<__mmask16>(wanted >> 16), pixels + 16)
                   : _mm512_setzero_si512();
    if (run.left)
      _mm512_mask_storeu_epi32(
          run.centre - i - 15, static_cast<__mmask16>(steps << (16 - n)),
          _mm512_permutex2var_epi32(low, _mm512_permutexvar_epi32(reversed, offsets), high));
    else
      _mm512_mask_storeu_epi32(run.centre + i, steps,
                               _mm512_permutex2var_epi32(low, offsets, high));
  }
}
