#pragma once

#include "core/tmemorystream.h"
#include "jpeglibinclude.h"

// The output stage of a decode run: writes one Windows BMP file (40-byte info header, rows
// bottom to top) into an in-memory stream, sized at the start to the whole file; each decoded
// row goes straight to its place, and the headers follow at the end. It lives in the
// decompression object's image pool, so destroying the object frees everything. Only the run's
// side is shown here; the stage's own state follows it in the same allocation.
struct BMPWriter {
  // A start / put rows / finish module over a one-row sample buffer. The start sizes the
  // stream; when that allocation fails, it fails through the error manager.
  void (*start_output)(j_decompress_ptr cinfo, BMPWriter* writer);
  // rows_supplied is always 1: the run reads one row per jpeg_read_scanlines call.
  void (*put_pixel_rows)(j_decompress_ptr cinfo, BMPWriter* writer, JDIMENSION rows_supplied);
  // Writes the headers and the colour table before the rows; allocates nothing.
  void (*finish_output)(j_decompress_ptr cinfo, BMPWriter* writer);
  JSAMPARRAY buffer;
  JDIMENSION buffer_height;
};

// Call after jpeg_read_header and the option mapping, before jpeg_start_decompress. Fails
// through the error manager when the output colour space is neither gray nor RGB, or when the
// picture exceeds kMaxDecodedPixels (checked before anything picture-sized is allocated).
// `output` is not owned.
BMPWriter* CreateBMPWriter(j_decompress_ptr cinfo, TMemoryStream* output);
