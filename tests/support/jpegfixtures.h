#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// One scan of a progressive file's scan script: the components it covers (indexes into the
// frame's components), its band of coefficients Ss..Se, and its successive-approximation bits.
struct JpegScan {
  std::vector<int> components;
  int Ss = 0, Se = 0, Ah = 0, Al = 0;
};

// JPEG files made by libjpeg's compressor, for tests and benchmarks. The product never
// compresses; only the test support does.
struct JpegFixture {
  int width = 8;
  int height = 8;
  int components = 3;  // 1 gray, 3 colour (YCbCr), 4 CMYK
  int quality = 90;
  bool progressive = false;
  int restartInterval = 0;            // in MCU rows' worth of MCUs; 0 for none
  std::vector<std::string> comments;  // COM segments written after the JFIF header
  bool jfif = true;
  int densityUnit = 0;  // 0 none, 1 dots per inch, 2 dots per centimetre
  int xDensity = 1;
  int yDensity = 1;
  std::vector<JpegScan> scans;  // a scan script of our own; makes the file progressive
  bool arithmetic = false;      // arithmetic coding instead of Huffman coding
  // The first component's sampling factors (the others stay 1 x 1): 2 x 2 is 4:2:0,
  // 2 x 1 is 4:2:2, 1 x 1 is 4:4:4. Ignored for one component.
  int lumaH = 2, lumaV = 2;
  bool noise = false;  // every sample drawn at random (the same for the same size) instead
};

// A deterministic picture: smooth gradients with some edges, the same for the same size.
std::vector<std::uint8_t> MakeJpeg(const JpegFixture& fixture);

// Offset of the first marker 0xFF `code` at or after `from`, or npos.
std::size_t FindMarker(const std::vector<std::uint8_t>& jpeg, std::uint8_t code,
                       std::size_t from = 2);

// The end of the segment or scan data that starts at `at`: the next marker other than a
// stuffed 0xFF 0x00 or a restart marker.
std::size_t EndOfSegmentAt(const std::vector<std::uint8_t>& jpeg, std::size_t at);

// Rewrites the frame header's height and width (baseline or progressive, Huffman or arithmetic).
std::vector<std::uint8_t> WithFrameSize(std::vector<std::uint8_t> jpeg, unsigned width,
                                        unsigned height);

std::vector<std::uint8_t> Repeated(const std::vector<std::uint8_t>& piece, std::size_t times);
std::vector<std::uint8_t> Slice(const std::vector<std::uint8_t>& bytes, std::size_t from,
                                std::size_t to);
std::vector<std::uint8_t> Joined(std::vector<std::uint8_t> head,
                                 const std::vector<std::uint8_t>& tail);

// Files that cost a decoder far more than their size, for the decode tests and the fuzz seeds.

// Every scan a one-component progression allows an 8-bit file: each of the 64 coefficients
// sent alone, first with its top bit at 10, then refined bit by bit down to bit 0; 704 scans.
std::vector<JpegScan> EveryScanOfAGrayProgression();

// `jpeg` with its last scan sent `copies` more times.
std::vector<std::uint8_t> ScanRepeated(const std::vector<std::uint8_t>& jpeg, std::size_t copies);

// The picture of `fixture` with a scan of its own per component and coefficient band, the last
// one, coefficient 63 sent whole, repeated: a first scan may be sent again over coefficients
// already complete, and libjpeg decodes every copy. A copy is some bytes of end-of-band runs: a
// megabyte of them would decode for a quarter of a minute over a 2048 x 2048 picture, and a
// million copies over one block are a 13 MB file.
std::vector<std::uint8_t> OneScanRepeated(JpegFixture fixture, std::size_t copies);

// A progressive file written by hand, for pictures too large to compress in a test: every
// component sampled 1 x 1, and scans that cost the decoder little but still visit every block.
// A scan with Ss 0 is a DC first scan whose blocks all carry a zero difference (one bit each);
// any other is an AC first scan whose blocks all end at once, in end-of-band runs of 32767.
std::vector<std::uint8_t> HandMadeProgressive(unsigned width, unsigned height, int components,
                                              const std::vector<JpegScan>& scans);

// Arithmetic-coded pictures whose data ends after their first row of blocks, coded from noise at
// quality 100 (4:4:4): from the state the noise leaves, the zeros libjpeg feeds after the data
// decode into busy blocks over the rest of the picture, without a warning.
std::vector<std::uint8_t> ZeroFilledArithmetic(int width, int height);

// The same for a progressive gray picture of first scans, its last one sent `copies` more times.
std::vector<std::uint8_t> ZeroFilledArithmeticScans(int width, int height, std::size_t copies);

void WriteBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path);

// A fresh folder under the system's temporary folder, removed with the object.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};
