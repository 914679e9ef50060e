#pragma once

#include <cstdint>

#include "core/tfilestream.h"
#include "core/tmemorystream.h"
#include "decodemessages.h"

// The largest file read as a picture: 2 bytes for each sample the pixel limit allows. A
// decodable JPEG has at most three components of kMaxDecodedPixels samples each (four-component
// files are refused), and even pure noise at quality 100, without subsampling and with a
// restart marker after every MCU, takes 1.38 bytes a sample with the standard Huffman tables
// (1.0 with optimised ones, progressive or arithmetic coding). The rest is room for markers and
// metadata; a larger file is mostly padding or something else, and would be held whole.
inline constexpr std::uint64_t kMaxPictureFileBytes = 2 * 3 * kMaxDecodedPixels;

// Reads the whole open file into `into` in one allocation of its size. A file larger than
// kMaxPictureFileBytes is refused before anything is read, with `into` unchanged: EFOpenError
// "File too large to be a picture: N bytes (the limit is M)".
void ReadPictureFile(TFileStream& file, TMemoryStream& into);
