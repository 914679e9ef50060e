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
