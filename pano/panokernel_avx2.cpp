// The vector routine for processors with AVX2, 4 doubles a vector.
#define PANO_KERNEL_LANES 4
#define PANO_KERNEL_NAME PanoKernelAvx2
#include "panokernelbody.h"

#include <algorithm>

void PanoCopyTail(const PanoCopyBlock& block, int lane, std::int32_t first);

// Eight lanes by eight steps at a time: the staged indexes are transposed so that each lane's
// eight steps lie in one vector, whose pixels are gathered from its source row and stored
// along its view row. What the lanes do not have in common goes one step at a time.
void PanoCopyAvx2(const PanoCopyBlock& c) {
  const __m256i reverse = _mm256_set_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const int* const source = reinterpret_cast<const int*>(c.source);
  int lane = 0;
  for (; lane + 8 <= c.lanes; lane += 8) {
    const std::int32_t together = *std::min_element(c.count + lane, c.count + lane + 8);
    std::int32_t i = 0;
    for (; i + 8 <= together; i += 8) {
      const std::int32_t* const at = c.staged + std::ptrdiff_t{i} * kPanoBlockRows + lane;
      __m256i r[8];
      for (int s = 0; s < 8; ++s)
        r[s] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + s * kPanoBlockRows));
      const __m256i t0 = _mm256_unpacklo_epi32(r[0], r[1]), t1 = _mm256_unpackhi_epi32(r[0], r[1]);
      const __m256i t2 = _mm256_unpacklo_epi32(r[2], r[3]), t3 = _mm256_unpackhi_epi32(r[2], r[3]);
      const __m256i t4 = _mm256_unpacklo_epi32(r[4], r[5]), t5 = _mm256_unpackhi_epi32(r[4], r[5]);
      const __m256i t6 = _mm256_unpacklo_epi32(r[6], r[7]), t7 = _mm256_unpackhi_epi32(r[6], r[7]);
      const __m256i u0 = _mm256_unpacklo_epi64(t0, t2), u1 = _mm256_unpackhi_epi64(t0, t2);
      const __m256i u2 = _mm256_unpacklo_epi64(t1, t3), u3 = _mm256_unpackhi_epi64(t1, t3);
      const __m256i u4 = _mm256_unpacklo_epi64(t4, t6), u5 = _mm256_unpackhi_epi64(t4, t6);
      const __m256i u6 = _mm256_unpacklo_epi64(t5, t7), u7 = _mm256_unpackhi_epi64(t5, t7);
      const __m256i steps[8] = {
          _mm256_permute2x128_si256(u0, u4, 0x20), _mm256_permute2x128_si256(u1, u5, 0x20),
          _mm256_permute2x128_si256(u2, u6, 0x20), _mm256_permute2x128_si256(u3, u7, 0x20),
          _mm256_permute2x128_si256(u0, u4, 0x31), _mm256_permute2x128_si256(u1, u5, 0x31),
          _mm256_permute2x128_si256(u2, u6, 0x31), _mm256_permute2x128_si256(u3, u7, 0x31)};
      for (int k = 0; k < 8; ++k) {
        const __m256i pixels = _mm256_i32gather_epi32(source, steps[k], 4);
        std::uint32_t* const centre = c.centre[lane + k];
        if (c.left)
          _mm256_storeu_si256(reinterpret_cast<__m256i*>(centre - i - 7),
                              _mm256_permutevar8x32_epi32(pixels, reverse));
        else
          _mm256_storeu_si256(reinterpret_cast<__m256i*>(centre + i), pixels);
      }
    }
    for (int k = 0; k < 8; ++k) PanoCopyTail(c, lane + k, i);
  }
  for (; lane < c.lanes; ++lane) PanoCopyTail(c, lane, 0);
}
