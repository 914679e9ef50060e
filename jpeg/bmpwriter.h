#pragma once

// clang-format off
#include <cstdio>
#include <jpeglib.h>
// clang-format on

#include "core/tmemorystream.h"

// The output stage of a decode run: collects the decoded rows and, at the end, writes one
// Windows BMP file (40-byte info header, rows bottom to top) into an in-memory stream. It lives
// in the decompression object's image pool, so destroying the object frees everything.
struct BMPWriter {
  // The run's side: a start / put rows / finish module over a one-row sample buffer.
  void (*start_output)(j_decompress_ptr cinfo, BMPWriter* writer);
  // rows_supplied is always 1: the run reads one row per jpeg_read_scanlines call.
  void (*put_pixel_rows)(j_decompress_ptr cinfo, BMPWriter* writer, JDIMENSION rows_supplied);
  // Sizes `output` once to the whole file and writes it; may throw std::bad_alloc.
  void (*finish_output)(j_decompress_ptr cinfo, BMPWriter* writer);
  JSAMPARRAY buffer;
  JDIMENSION buffer_height;

  // The stage's own state.
  TMemoryStream* output;         // not owned
  jvirt_sarray_ptr whole_image;  // output_height rows of row_width bytes, top row first
  void (*convert_row)(const BMPWriter* writer, JSAMPROW from, JSAMPROW to);
  JDIMENSION output_width;
  JDIMENSION data_width;  // output_width * output_components
  JDIMENSION row_width;   // data_width rounded up to a multiple of 4
  JDIMENSION pad_bytes;
  JDIMENSION next_row;
};

// Call after jpeg_read_header and the option mapping, before jpeg_start_decompress. Fails
// through the error manager when the output colour space is neither gray nor RGB, or when the
// picture exceeds kMaxDecodedPixels (checked before the row store is requested).
BMPWriter* CreateBMPWriter(j_decompress_ptr cinfo, TMemoryStream* output);
