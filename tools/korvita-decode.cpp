// Decodes one JPEG file into a BMP file through the viewer's own decode pipeline, so that a
// file can be checked against other decoders and the pipeline timed as a whole process.
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <string>

#include "core/exception.h"
#include "core/tfilestream.h"
#include "jpegtobmp.h"

namespace {

const char kUsage[] =
    "usage: korvita-decode [--colors 16|256|true] [--dct int|fast|float] "
    "[--dither none|fs|ordered] [--fast] [--gray] [--nosmooth] [--onepass] "
    "[--progress-step N] [-v] IN.jpg OUT.bmp\n";

int UsageError(const std::string& why) {
  std::fprintf(stderr, "korvita-decode: %s\n%s", why.c_str(), kUsage);
  return 2;
}

struct Arguments {
  JPEGDecodeOptions options;  // the picture control's defaults
  TDelta progressStep = 10;
  bool verbose = false;
  std::string in, out;
};

// Returns an empty string on success, else what was wrong.
std::string Parse(int argc, char** argv, Arguments& a) {
  int positional = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const auto value = [&](std::string& into) {
      if (i + 1 >= argc) return false;
      into = argv[++i];
      return true;
    };
    std::string v;
    if (arg == "--colors") {
      if (!value(v)) return "--colors needs a value";
      if (v == "16")
        a.options.NumOfColors = TNumOfColors::_16;
      else if (v == "256")
        a.options.NumOfColors = TNumOfColors::_256;
      else if (v == "true")
        a.options.NumOfColors = TNumOfColors::TrueColor;
      else
        return "unknown colour count " + v;
    } else if (arg == "--dct") {
      if (!value(v)) return "--dct needs a value";
      if (v == "int")
        a.options.DCTMethod = TDCTMethod::Integ;
      else if (v == "fast")
        a.options.DCTMethod = TDCTMethod::FastInteg;
      else if (v == "float")
        a.options.DCTMethod = TDCTMethod::FloatingPoint;
      else
        return "unknown DCT method " + v;
    } else if (arg == "--dither") {
      if (!value(v)) return "--dither needs a value";
      if (v == "none")
        a.options.Dither = TDither::None;
      else if (v == "fs")
        a.options.Dither = TDither::FS;
      else if (v == "ordered")
        a.options.Dither = TDither::Ordered;
      else
        return "unknown dither " + v;
    } else if (arg == "--progress-step") {
      if (!value(v)) return "--progress-step needs a value";
      char* end = nullptr;
      const long n = std::strtol(v.c_str(), &end, 10);
      if (v.empty() || *end != '\0' || n < 1 || n > 100)
        return "the progress step must be 1 to 100";
      a.progressStep = static_cast<TDelta>(n);
    } else if (arg == "--fast") {
      a.options.FastProcessing = true;
    } else if (arg == "--gray") {
      a.options.GrayScale = true;
    } else if (arg == "--nosmooth") {
      a.options.NoSmooth = true;
    } else if (arg == "--onepass") {
      a.options.OnePass = true;
    } else if (arg == "-v") {
      a.verbose = true;
    } else if (arg.size() > 1 && arg[0] == '-') {
      return "unknown option " + arg;
    } else if (positional == 0) {
      a.in = arg;
      ++positional;
    } else if (positional == 1) {
      a.out = arg;
      ++positional;
    } else {
      return "too many file names";
    }
  }
  if (positional != 2) return "an input and an output file are needed";
  return {};
}

// Writes the whole BMP or nothing: a failed write removes what it began.
bool WriteFile(const std::string& name, const TMemoryStream& bmp) {
  std::ofstream file(name, std::ios::binary | std::ios::trunc);
  if (file) {
    file.write(reinterpret_cast<const char*>(bmp.Data()), static_cast<std::streamsize>(bmp.Size()));
    file.close();
  }
  if (file) return true;
  std::remove(name.c_str());
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  Arguments a;
  if (const std::string why = Parse(argc, argv, a); !why.empty()) return UsageError(why);

  try {
    TMemoryStream jpeg;
    LoadFileInto(a.in, jpeg);
    TMemoryStream bmp;
    std::function<void(std::int32_t)> notify;
    if (a.verbose) notify = [](std::int32_t percent) { std::printf("%d\n", percent); };
    JPEGToBMPWithPercent(jpeg, bmp, a.options, a.progressStep, notify);
    if (!WriteFile(a.out, bmp)) {
      std::fprintf(stderr, "Cannot create file %s\n", a.out.c_str());
      return 1;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
