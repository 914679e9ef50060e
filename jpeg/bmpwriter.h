#pragma once

#include "core/tmemorystream.h"
#include "jpeglibinclude.h"

// The output stage of a decode run: collects the decoded rows and, at the end, writes one
// Windows BMP file (40-byte info header, rows bottom to top) into an in-memory stream. It lives
// in the decompression object's image pool, so destroying the object frees everything. Only
// the run's side is shown here; the stage's own state follows it in the same allocation.
struct BMPWriter {
  // A start / put rows / finish module over a one-row sample buffer.
  void (*start_output)(j_decompress_ptr cinfo, BMPWriter* writer);
  // rows_supplied is always 1: the run reads one row per jpeg_read_scanlines call.
  void (*put_pixel_rows)(j_decompress_ptr cinfo, BMPWriter* writer, JDIMENSION rows_supplied);
  // Sizes the output stream once to the whole file and writes it; may throw std::bad_alloc.
  void (*finish_output)(j_decompress_ptr cinfo, BMPWriter* writer);
  JSAMPARRAY buffer;
  JDIMENSION buffer_height;
};

// Call after jpeg_read_header and the option mapping, before jpeg_start_decompress. Fails
// through the error manager when the output colour space is neither gray nor RGB, or when the
// picture exceeds kMaxDecodedPixels (checked before the row store is requested). `output` is
// not owned.
BMPWriter* CreateBMPWriter(j_decompress_ptr cinfo, TMemoryStream* output);
