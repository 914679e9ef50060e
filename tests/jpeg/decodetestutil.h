#pragma once

// Helpers shared by the decode suites: running the pipeline on bytes, reading BMP fields,
// and damaging JPEG files in the ways real files are damaged.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/tmemorystream.h"
#include "ejpegexception.h"
#include "jpegfixtures.h"
#include "jpeglibinclude.h"
#include "jpegtobmp.h"

using Bytes = std::vector<std::uint8_t>;

inline TMemoryStream StreamOf(const Bytes& bytes) {
  TMemoryStream s;
  s.Write(bytes.data(), bytes.size());
  s.SetPosition(0);
  return s;
}

inline Bytes BytesOf(const TMemoryStream& s) {
  return Bytes(s.Data(), s.Data() + s.Size());
}

// libjpeg on its own, through its own memory source: a decompress object over `jpeg` with the
// header read, destroyed with this object. The reference the pipeline is compared with.
struct LibjpegReader {
  jpeg_decompress_struct cinfo{};
  jpeg_error_mgr jerr{};
  explicit LibjpegReader(const Bytes& jpeg) {
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&cinfo, TRUE);
  }
  ~LibjpegReader() { jpeg_destroy_decompress(&cinfo); }
  LibjpegReader(const LibjpegReader&) = delete;
  LibjpegReader& operator=(const LibjpegReader&) = delete;
};

// The BMP of a successful run; a failure fails the test through the exception.
inline Bytes Decode(const Bytes& jpeg, const JPEGDecodeOptions& options = {}, TDelta step = 10) {
  TMemoryStream in = StreamOf(jpeg), out;
  JPEGToBMP(in, out, options, step, nullptr);
  return BytesOf(out);
}

// The message of a failed run, or "" when it succeeded. `outputLeft` receives the output
// stream's size after the run.
inline std::string DecodeError(const Bytes& jpeg, const JPEGDecodeOptions& options = {},
                               std::size_t* outputLeft = nullptr) {
  TMemoryStream in = StreamOf(jpeg), out;
  std::string message;
  try {
    JPEGToBMP(in, out, options, 10, nullptr);
  } catch (const EJPEGException& e) {
    message = e.what();
  }
  if (outputLeft) *outputLeft = out.Size();
  return message;
}

inline std::uint32_t U16At(const Bytes& b, std::size_t at) {
  return b.at(at) | b.at(at + 1) << 8;
}
inline std::uint32_t U32At(const Bytes& b, std::size_t at) {
  return U16At(b, at) | U16At(b, at + 2) << 16;
}

inline Bytes Truncated(Bytes b, std::size_t keep) {
  b.resize(keep);
  return b;
}

// `count` bytes that belong to no segment, placed before the marker `code`.
inline Bytes WithStrayBytesBefore(Bytes b, std::uint8_t code, std::size_t count) {
  const std::size_t at = FindMarker(b, code);
  b.insert(b.begin() + static_cast<std::ptrdiff_t>(at), count, 0x55);
  return b;
}

inline JpegFixture Colour(int width, int height) {
  JpegFixture f;
  f.width = width;
  f.height = height;
  return f;
}

inline JpegFixture Gray(int width, int height) {
  JpegFixture f = Colour(width, height);
  f.components = 1;
  return f;
}
