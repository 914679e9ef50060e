// The decode pipeline's speed, in megapixels per second, beside libjpeg alone.
//
// JPEGToBMP from bytes in memory to the BMP in memory, and as the baseline libjpeg decoding
// the same bytes with the same parameters into one row buffer that is thrown away
// (jpeg_mem_src), on a 10000 x 1200 panorama and a 6000 x 4000 photo, each with the first
// viewer control's options and with the control's defaults. The ratio of the medians is our
// overhead: filling the BMP stream and the colour conversion.
//
// `bench_decode --write-fixtures DIR` writes the two pictures as DIR/panorama.jpg and
// DIR/photo.jpg for the whole-process comparison (scripts/bench-decode-process) and exits;
// `bench_decode --write-picture WIDTH HEIGHT FILE [--progressive]` writes one picture of the
// same kind at any size (scripts/measure-memory's 12000 x 9000 photo).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "applydecodeoptions.h"
#include "jpegfixtures.h"
#include "jpeglibinclude.h"
#include "jpegtobmp.h"
#include "medianreporter.h"

namespace {

struct Picture {
  const char* name;
  int width, height;
};
constexpr Picture kPictures[] = {{"panorama", 10000, 1200}, {"photo", 6000, 4000}};

const std::vector<std::uint8_t>& Jpeg(int picture) {
  static std::map<int, std::vector<std::uint8_t>> made;
  auto it = made.find(picture);
  if (it == made.end()) {
    JpegFixture f;
    f.width = kPictures[picture].width;
    f.height = kPictures[picture].height;
    f.quality = 90;
    it = made.emplace(picture, MakeJpeg(f)).first;
  }
  return it->second;
}

// The viewer's first control, and the control's defaults (256 colours, integer DCT, FS dither).
struct OptionSet {
  const char* name;
  JPEGDecodeOptions options;
};
constexpr OptionSet kOptionSets[] = {{"first-control", kViewerDecodeOptions}, {"defaults", {}}};

// The part of a benchmark's name after "JPEGToBMP/" or "libjpeg/": picture/options.
std::string Case(int picture, const OptionSet& set) {
  return std::string(kPictures[picture].name) + "/" + set.name;
}

void SetCounters(benchmark::State& state, int picture) {
  const double megapixels = kPictures[picture].width * double(kPictures[picture].height) / 1e6;
  state.counters["MP/s"] =
      benchmark::Counter(megapixels, benchmark::Counter::kIsIterationInvariantRate);
}

void JPEGToBMPInMemory(benchmark::State& state, int picture, const JPEGDecodeOptions& options) {
  const auto& bytes = Jpeg(picture);
  for (auto _ : state) {
    TMemoryStream in, out;
    in.Write(bytes.data(), bytes.size());
    in.SetPosition(0);
    JPEGToBMP(in, out, options, 10, [] {});
    benchmark::DoNotOptimize(out.Data());
  }
  SetCounters(state, picture);
}

void LibjpegAlone(benchmark::State& state, int picture, const JPEGDecodeOptions& options) {
  const auto& bytes = Jpeg(picture);
  for (auto _ : state) {
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr jerr{};
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&cinfo, TRUE);
    ApplyDecodeOptions(&cinfo, options);
    jpeg_start_decompress(&cinfo);
    std::vector<JSAMPLE> row(static_cast<std::size_t>(cinfo.output_width) *
                             cinfo.output_components);
    JSAMPROW rows[1] = {row.data()};
    while (cinfo.output_scanline < cinfo.output_height) jpeg_read_scanlines(&cinfo, rows, 1);
    benchmark::DoNotOptimize(row.data());
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
  }
  SetCounters(state, picture);
}

int WriteFixtures(const char* dir) {
  for (int p = 0; p < 2; ++p)
    WriteBytes(std::filesystem::path(dir) / (std::string(kPictures[p].name) + ".jpg"), Jpeg(p));
  return 0;
}

int WritePicture(int argc, char** argv) {
  JpegFixture f;
  f.width = std::atoi(argv[2]);
  f.height = std::atoi(argv[3]);
  f.quality = 90;
  f.progressive = argc == 6 && std::strcmp(argv[5], "--progressive") == 0;
  if (f.width <= 0 || f.height <= 0 || (argc == 6 && !f.progressive)) {
    std::fprintf(stderr, "usage: bench_decode --write-picture WIDTH HEIGHT FILE [--progressive]\n");
    return 2;
  }
  WriteBytes(argv[4], MakeJpeg(f));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--write-fixtures") == 0) return WriteFixtures(argv[2]);
  if ((argc == 5 || argc == 6) && std::strcmp(argv[1], "--write-picture") == 0)
    return WritePicture(argc, argv);

  for (int p = 0; p < 2; ++p) {
    for (const OptionSet& set : kOptionSets) {
      for (auto [prefix, fn] :
           {std::pair{"JPEGToBMP/", &JPEGToBMPInMemory}, std::pair{"libjpeg/", &LibjpegAlone}}) {
        benchmark::RegisterBenchmark((prefix + Case(p, set)).c_str(), fn, p, set.options)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->MinTime(0.5)
            ->Repetitions(5)
            ->ReportAggregatesOnly(true);
      }
    }
  }
  // Repetitions of ours and of the baseline take turns, so drift hits both alike.
  std::vector<char*> args(argv, argv + argc);
  char interleave[] = "--benchmark_enable_random_interleaving=true";
  args.insert(args.begin() + 1, interleave);
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  for (int p = 0; p < 2; ++p) Jpeg(p);  // make the pictures before any timing
  MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nJPEGToBMP against libjpeg alone (median real time):\n");
  for (int p = 0; p < 2; ++p)
    for (const OptionSet& set : kOptionSets)
      reporter.PrintRatio(Case(p, set), "JPEGToBMP/" + Case(p, set), "libjpeg/" + Case(p, set),
                          "ms", "1.00 is no overhead");
  benchmark::Shutdown();
  return 0;
}
