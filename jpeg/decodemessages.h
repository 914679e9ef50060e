#pragma once

#include <cstdint>

#include "jpeglibinclude.h"

// Messages of our own that travel through libjpeg's error manager like its own, so that
// every failure of a run leaves by the same road and is formatted by the same formatter.
enum KorvitaDecodeMessage : int {
  KERR_FIRST_ADDON = 1000,  // above every code libjpeg uses
  KERR_BMP_COLORSPACE = KERR_FIRST_ADDON,
  KERR_IMAGE_TOO_LARGE,  // parameters: width, height
  KERR_TOO_MUCH_WORK,    // parameters: scans, blocks, limit, picture's blocks
  KERR_TOO_SLOW,         // parameters: milliseconds, width, height, nanoseconds a pixel, floor
  KERR_LAST_ADDON = KERR_TOO_SLOW,
};

// The largest decoded picture a run accepts, in pixels (2^28, about 268 megapixels). Camera
// photographs (12000 x 9000 is 108 megapixels) and the widest panoramas the viewer shows
// (10000 x 1200) stay well inside; a forged header of 65535 x 65535 is refused before any
// row is allocated. At the limit a colour run holds about 0.8 GB of BMP bytes.
inline constexpr std::uint64_t kMaxDecodedPixels = std::uint64_t{1} << 28;

// The most decoding work a run accepts: the blocks of 8 x 8 coefficients that its scans decode,
// summed over the scans as they arrive, may not exceed 8 times the picture's own blocks (summed
// over its components), nor 2^26 in all. The work of a run grows with scans times blocks, so
// neither a limit on the scans nor the pixel limit bounds it: a first scan may be sent again and
// again, and a million scans over one block are a 13 MB file. Real files stay below: a baseline
// file decodes each block once, and progressive files from the common encoders at most 6.0 times
// (gray; 4:2:0 5.3 to 5.5, 4:4:4 4.7). The 2^26 admits a 4:4:4 file at the pixel limit, whose
// ten-scan progression decodes 14 planes of 2048 x 2048 blocks (58.7 million).
inline constexpr std::uint64_t kWorkPerPictureBlock = 8;
inline constexpr std::uint64_t kMaxDecodingWork = std::uint64_t{1} << 26;
static_assert(14 * (kMaxDecodedPixels / 64) <= kMaxDecodingWork);

constexpr std::uint64_t DecodingWorkLimit(std::uint64_t pictureBlocks) {
  return pictureBlocks < kMaxDecodingWork / kWorkPerPictureBlock
             ? kWorkPerPictureBlock * pictureBlocks
             : kMaxDecodingWork;
}

// The longest a run may take, in wall-clock time outside its progress notifications: what the
// blocks cannot count. An arithmetic decoder is fed zeros after the data without a warning, and
// from a hostile coder state each such block costs many normal ones. The budget grows with the
// picture's pixels, from a floor that small pictures never come near. The slowest legitimate
// files measured decode at about 360 ns a pixel (arithmetic-coded 4:4:4 noise at quality 100;
// Huffman-coded files at most 75): 800 ns lets every such file up to the pixel limit (215 s
// there) decode on a machine twice as slow.
struct DecodeTimeBudget {
  std::uint64_t nanosecondsPerPixel = 800;
  std::uint64_t minMilliseconds = 4000;

  constexpr std::uint64_t Milliseconds(std::uint64_t pixels) const {
    const std::uint64_t scaled = pixels * nanosecondsPerPixel / 1000000;
    return scaled > minMilliseconds ? scaled : minMilliseconds;
  }
};

// Adds our message table to an error manager filled by jpeg_std_error.
void AddKorvitaMessages(jpeg_error_mgr* err);
