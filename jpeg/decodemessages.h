#pragma once

#include <cstdint>

#include "jpeglibinclude.h"

// Messages of our own that travel through libjpeg's error manager like its own, so that
// every failure of a run leaves by the same road and is formatted by the same formatter.
enum KorvitaDecodeMessage : int {
  KERR_FIRST_ADDON = 1000,  // above every code libjpeg uses
  KERR_BMP_COLORSPACE = KERR_FIRST_ADDON,
  KERR_IMAGE_TOO_LARGE,  // parameters: width, height
  KERR_LAST_ADDON = KERR_IMAGE_TOO_LARGE,
};

// The largest decoded picture a run accepts, in pixels (2^28, about 268 megapixels). Camera
// photographs (12000 x 9000 is 108 megapixels) and the widest panoramas the viewer shows
// (10000 x 1200) stay well inside; a forged header of 65535 x 65535 is refused before any
// row is allocated. At the limit a colour run holds about 1.6 GB (row store and BMP bytes).
inline constexpr std::uint64_t kMaxDecodedPixels = std::uint64_t{1} << 28;

// Adds our message table to an error manager filled by jpeg_std_error.
void AddKorvitaMessages(jpeg_error_mgr* err);
