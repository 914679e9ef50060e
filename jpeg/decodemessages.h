#pragma once

#include <cstdint>

#include "jpeglibinclude.h"

// Messages of our own that travel through libjpeg's error manager like its own, so that
// every failure of a run leaves by the same road and is formatted by the same formatter.
enum KorvitaDecodeMessage : int {
  KERR_FIRST_ADDON = 1000,  // above every code libjpeg uses
  KERR_BMP_COLORSPACE = KERR_FIRST_ADDON,
  KERR_IMAGE_TOO_LARGE,  // parameters: width, height
  KERR_TOO_MUCH_WORK,    // parameters: scans, blocks
  KERR_LAST_ADDON = KERR_TOO_MUCH_WORK,
};

// The largest decoded picture a run accepts, in pixels (2^28, about 268 megapixels). Camera
// photographs (12000 x 9000 is 108 megapixels) and the widest panoramas the viewer shows
// (10000 x 1200) stay well inside; a forged header of 65535 x 65535 is refused before any
// row is allocated. At the limit a colour run holds about 0.8 GB of BMP bytes.
inline constexpr std::uint64_t kMaxDecodedPixels = std::uint64_t{1} << 28;

// The most decoding work a run accepts: the blocks of 8 x 8 coefficients that its scans decode,
// summed over the scans as they arrive (2^25, eight passes over a one-component picture at the
// pixel limit). The work of a run grows with scans times blocks, so neither a limit on the scans
// nor the pixel limit bounds it: a first scan may be sent again and again, and a few hundred
// distinct scans over 16 megapixels take seconds. Real files stay far below: a baseline file
// decodes each block once; libjpeg's ten-scan progression decodes 6 luma planes' worth of
// blocks for gray, 8 for 4:2:0 colour and 14 for 4:4:4, so a progressive 12000 x 9000 photograph
// needs 13.5 million (23.6 million at 4:4:4) and the widest panorama (10000 x 1200, 4:4:4) 2.6
// million. At the limit a run has spent about half a second decoding scans.
inline constexpr std::uint64_t kMaxDecodingWork = std::uint64_t{1} << 25;
static_assert(kMaxDecodingWork == 8 * (kMaxDecodedPixels / 64));

// Adds our message table to an error manager filled by jpeg_std_error.
void AddKorvitaMessages(jpeg_error_mgr* err);
