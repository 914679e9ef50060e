#pragma once

#include <cstdint>

#include "core/tfilestream.h"
#include "core/tmemorystream.h"
#include "decodemessages.h"

// The largest file read as a picture. A decodable JPEG has at most three components of
// kMaxDecodedPixels samples each, and no encoder spends 2 bytes on a sample: noise at quality
// 100 without subsampling and with a restart marker after every MCU takes 1.38 with the
// standard Huffman tables (1.0 with optimised ones, progressive or arithmetic). What is left
// over is room for markers and metadata. A larger file is padding or something else, and
// reading it would hold gigabytes for a picture that the limit allows only a fraction of.
inline constexpr std::uint64_t kMaxPictureFileBytes = 2 * 3 * kMaxDecodedPixels;

// Reads the whole open file into `into` in one allocation of its size. A file larger than
// kMaxPictureFileBytes is refused before anything is read, with `into` unchanged: EFOpenError
// "File too large to be a picture: N bytes (the limit is M)".
void ReadPictureFile(TFileStream& file, TMemoryStream& into);
