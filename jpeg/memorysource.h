#pragma once

#include "core/tmemorystream.h"
#include "jpeglibinclude.h"

// The size of the chunks in which a run reads its input from memory.
inline constexpr std::size_t kInputChunkSize = 4096;

// Attaches a source manager that reads `input` from its current position in chunks of
// kInputChunkSize bytes. The manager and its buffer come from the object's permanent pool,
// so jpeg_destroy frees them. When a refill finds no byte it emits JWRN_JPEG_EOF.
void AttachMemorySource(j_decompress_ptr cinfo, TMemoryStream* input);

// The COM marker processor: reads the segment's length and discards the segment, one byte
// at a time through the source's buffer.
boolean SkipComment(j_decompress_ptr cinfo);
