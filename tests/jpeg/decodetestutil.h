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

// Offset of the first marker 0xFF `code` at or after `from`, or npos.
inline std::size_t FindMarker(const Bytes& b, std::uint8_t code, std::size_t from = 2) {
  for (std::size_t i = from; i + 1 < b.size(); ++i)
    if (b[i] == 0xFF && b[i + 1] == code) return i;
  return std::string::npos;
}

// Rewrites the frame header's height and width (baseline or progressive, Huffman or arithmetic).
inline Bytes WithFrameSize(Bytes b, unsigned width, unsigned height) {
  std::size_t sof = std::string::npos;
  for (const std::uint8_t code : {0xC0, 0xC2, 0xC9, 0xCA})
    if (sof == std::string::npos) sof = FindMarker(b, code);
  b.at(sof + 5) = static_cast<std::uint8_t>(height >> 8);
  b.at(sof + 6) = static_cast<std::uint8_t>(height);
  b.at(sof + 7) = static_cast<std::uint8_t>(width >> 8);
  b.at(sof + 8) = static_cast<std::uint8_t>(width);
  return b;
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

// Bits into entropy-coded bytes: a 0xFF byte is followed by a stuffed zero, and the last byte is
// padded with ones.
class ScanBits {
 public:
  explicit ScanBits(Bytes& out) : out_(out) {}
  void Put(unsigned bits, int count) {
    for (int i = count - 1; i >= 0; --i) {
      byte_ = static_cast<std::uint8_t>(byte_ << 1 | (bits >> i & 1));
      if (++filled_ == 8) Emit();
    }
  }
  ~ScanBits() {
    if (filled_ > 0) Put(0xFF, 8 - filled_);
  }
  ScanBits(const ScanBits&) = delete;
  ScanBits& operator=(const ScanBits&) = delete;

 private:
  void Emit() {
    out_.push_back(byte_);
    if (byte_ == 0xFF) out_.push_back(0x00);
    byte_ = 0;
    filled_ = 0;
  }
  Bytes& out_;
  std::uint8_t byte_ = 0;
  int filled_ = 0;
};

inline void PutSegment(Bytes& out, std::uint8_t marker, const Bytes& body) {
  const std::size_t length = body.size() + 2;
  out.insert(out.end(), {0xFF, marker, static_cast<std::uint8_t>(length >> 8),
                         static_cast<std::uint8_t>(length)});
  out.insert(out.end(), body.begin(), body.end());
}

// A progressive file written by hand, for pictures too large to compress in a test: every
// component sampled 1 x 1, and scans that cost the decoder little but still visit every block.
// A scan with Ss 0 is a DC first scan whose blocks all carry a zero difference (one bit each);
// any other is an AC first scan whose blocks all end at once, in end-of-band runs of 32767.
inline Bytes HandMadeProgressive(unsigned width, unsigned height, int components,
                                 const std::vector<JpegScan>& scans) {
  Bytes out = {0xFF, 0xD8};
  Bytes dqt(65, 1);
  dqt[0] = 0;
  PutSegment(out, 0xDB, dqt);
  Bytes sof = {8,
               static_cast<std::uint8_t>(height >> 8),
               static_cast<std::uint8_t>(height),
               static_cast<std::uint8_t>(width >> 8),
               static_cast<std::uint8_t>(width),
               static_cast<std::uint8_t>(components)};
  for (int c = 0; c < components; ++c) sof.insert(sof.end(), {std::uint8_t(c + 1), 0x11, 0});
  PutSegment(out, 0xC2, sof);
  // One symbol a table, coded as the single bit 0: DC category 0, and AC EOB14.
  for (const std::uint8_t table : {0x00, 0x10}) {
    Bytes dht(18, 0);
    dht[0] = table;
    dht[1] = 1;
    dht[17] = table == 0x00 ? 0x00 : 0xE0;
    PutSegment(out, 0xC4, dht);
  }
  const std::uint64_t planeBlocks = std::uint64_t{(width + 7) / 8} * ((height + 7) / 8);
  for (const JpegScan& scan : scans) {
    Bytes sos = {static_cast<std::uint8_t>(scan.components.size())};
    for (const int c : scan.components) sos.insert(sos.end(), {std::uint8_t(c + 1), 0x00});
    sos.insert(sos.end(), {static_cast<std::uint8_t>(scan.Ss), static_cast<std::uint8_t>(scan.Se),
                           static_cast<std::uint8_t>(scan.Ah << 4 | scan.Al)});
    PutSegment(out, 0xDA, sos);
    const std::uint64_t blocks = planeBlocks * scan.components.size();
    ScanBits bits(out);
    if (scan.Ss == 0) {
      for (std::uint64_t b = 0; b < blocks; ++b) bits.Put(0, 1);
    } else {
      for (std::uint64_t b = 0; b < blocks; b += 32767) bits.Put(0x3FFF, 15);  // 0, then 14 ones
    }
  }
  out.insert(out.end(), {0xFF, 0xD9});
  return out;
}
