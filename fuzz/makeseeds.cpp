// Writes the fuzz targets' seed corpus into a folder: the kinds of file the decode tests make
// with libjpeg's compressor or by hand, each behind a choice of options (see fuzzinput.h).
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "fuzzinput.h"
#include "jpegfixtures.h"

namespace {

JpegFixture Picture(int width, int height, int components = 3) {
  JpegFixture f;
  f.width = width;
  f.height = height;
  f.components = components;
  return f;
}

JpegFixture With(JpegFixture fixture, const std::function<void(JpegFixture&)>& change) {
  change(fixture);
  return fixture;
}

std::vector<JpegFixture> Fixtures() {
  return {
      Picture(32, 24),
      Picture(17, 9, 1),
      Picture(1, 1),
      Picture(5, 3),
      Picture(8, 8, 4),
      With(Picture(40, 30), [](JpegFixture& f) { f.progressive = true; }),
      With(Picture(24, 24, 1),
           [](JpegFixture& f) {
             f.progressive = true;
             f.arithmetic = true;
           }),
      With(Picture(20, 12), [](JpegFixture& f) { f.arithmetic = true; }),
      With(Picture(48, 32), [](JpegFixture& f) { f.restartInterval = 1; }),
      // The second comment runs across the boundary of the first 4096-byte chunk.
      With(Picture(16, 16),
           [](JpegFixture& f) {
             f.comments = {"", std::string(4100, 'c'), "x"};
           }),
      With(Picture(16, 8), [](JpegFixture& f) { f.jfif = false; }),
      With(Picture(16, 8),
           [](JpegFixture& f) {
             f.densityUnit = 2;
             f.xDensity = 28;
             f.yDensity = 40;
           }),
      With(Picture(64, 64), [](JpegFixture& f) { f.quality = 100; }),
      // A scan script of successive approximation and spectral bands.
      With(Picture(16, 16, 1),
           [](JpegFixture& f) {
             f.scans = {{{0}, 0, 0, 0, 2}, {{0}, 1, 9, 0, 1}, {{0}, 10, 63, 0, 0},
                        {{0}, 0, 0, 2, 1}, {{0}, 1, 9, 1, 0}, {{0}, 0, 0, 1, 0}};
           }),
  };
}

// Small versions of the files that cost a decoder far more than their size: they reach the work
// limit, the clock, and the pixel limit of a header larger than any picture.
std::vector<std::vector<std::uint8_t>> CostlyFiles() {
  JpegFixture everyScan = Picture(16, 16, 1);
  everyScan.scans = EveryScanOfAGrayProgression();
  std::vector<JpegScan> lumaScans = {{{0}, 0, 0, 0, 0}};
  for (int i = 0; i < 30; ++i) lumaScans.push_back({{0}, 1, 63, 0, 0});
  return {
      MakeJpeg(everyScan),
      OneScanRepeated(Picture(32, 32, 1), 40),
      OneScanRepeated(Picture(8, 8), 200),
      HandMadeProgressive(128, 128, 3, lumaScans),
      ZeroFilledArithmetic(128, 128),
      ZeroFilledArithmeticScans(128, 128, 12),
      WithFrameSize(MakeJpeg(Picture(16, 16)), 20000, 20000),
  };
}

void WriteSeed(const std::filesystem::path& path, const std::uint8_t (&prefix)[kFuzzPrefixSize],
               const std::vector<std::uint8_t>& jpeg) {
  std::vector<std::uint8_t> bytes(prefix, prefix + kFuzzPrefixSize);
  bytes.insert(bytes.end(), jpeg.begin(), jpeg.end());
  WriteBytes(path, bytes);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: korvita_fuzz_seeds FOLDER\n");
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  std::filesystem::create_directories(folder);
  const std::vector<JpegFixture> fixtures = Fixtures();
  const std::uint8_t steps[] = {10, 1, 30, 100, 0, 25, 7};
  for (std::size_t i = 0; i < fixtures.size(); ++i) {
    // Options spread over the seeds; the fourth seed's second notification throws.
    const std::uint8_t prefix[kFuzzPrefixSize] = {
        static_cast<std::uint8_t>(i * 7 % 27),
        static_cast<std::uint8_t>(i * 5 % 16 | (i == 3 ? 2 << 4 : 0)), steps[i % std::size(steps)]};
    char name[32];
    std::snprintf(name, sizeof name, "seed-%02zu.bin", i);
    WriteSeed(folder / name, prefix, MakeJpeg(fixtures[i]));
  }
  std::uint8_t viewer[kFuzzPrefixSize];
  WriteFuzzPrefix(kViewerDecodeOptions, 10, 0, viewer);
  WriteSeed(folder / "seed-viewer.bin", viewer, MakeJpeg(fixtures[0]));
  // The costly files as the viewer decodes them.
  const std::vector<std::vector<std::uint8_t>> costly = CostlyFiles();
  for (std::size_t i = 0; i < costly.size(); ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "seed-costly-%02zu.bin", i);
    WriteSeed(folder / name, viewer, costly[i]);
  }
  return 0;
}
