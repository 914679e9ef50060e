// Decodes one JPEG file into a BMP file through the viewer's own decode pipeline, so that a
// file can be checked against other decoders and the pipeline timed as a whole process.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/exception.h"
#include "core/tfilestream.h"
#include "jpegtobmp.h"
#include "picturefile.h"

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

// The words a choice option takes and the values they stand for.
template <typename T>
struct Word {
  const char* word;
  T value;
};
constexpr Word<TNumOfColors> kColorWords[] = {
    {"16", TNumOfColors::_16}, {"256", TNumOfColors::_256}, {"true", TNumOfColors::TrueColor}};
constexpr Word<TDCTMethod> kDCTWords[] = {{"int", TDCTMethod::Integ},
                                          {"fast", TDCTMethod::FastInteg},
                                          {"float", TDCTMethod::FloatingPoint}};
constexpr Word<TDither> kDitherWords[] = {
    {"none", TDither::None}, {"fs", TDither::FS}, {"ordered", TDither::Ordered}};

// Sets `into` to the value of `word`; returns an empty string on success, else what was wrong.
template <typename T, std::size_t N>
std::string Choose(const Word<T> (&words)[N], const char* what, const std::string& word, T& into) {
  for (const Word<T>& w : words)
    if (word == w.word) {
      into = w.value;
      return {};
    }
  return std::string("unknown ") + what + " " + word;
}

std::string ParseProgressStep(const std::string& v, Arguments& a) {
  char* end = nullptr;
  const long n = std::strtol(v.c_str(), &end, 10);
  if (v.empty() || *end != '\0' || n < 1 || n > 100) return "the progress step must be 1 to 100";
  a.progressStep = static_cast<TDelta>(n);
  return {};
}

// Options followed by a value; each returns an empty string on success, else what was wrong.
struct ValueOption {
  const char* name;
  std::string (*parse)(const std::string& value, Arguments& a);
};
const ValueOption kValueOptions[] = {
    {"--colors",
     [](const std::string& v, Arguments& a) {
       return Choose(kColorWords, "colour count", v, a.options.NumOfColors);
     }},
    {"--dct", [](const std::string& v,
                 Arguments& a) { return Choose(kDCTWords, "DCT method", v, a.options.DCTMethod); }},
    {"--dither", [](const std::string& v,
                    Arguments& a) { return Choose(kDitherWords, "dither", v, a.options.Dither); }},
    {"--progress-step", ParseProgressStep},
};

// Switches without a value.
struct Flag {
  const char* name;
  void (*set)(Arguments& a);
};
const Flag kFlags[] = {
    {"--fast", [](Arguments& a) { a.options.FastProcessing = true; }},
    {"--gray", [](Arguments& a) { a.options.GrayScale = true; }},
    {"--nosmooth", [](Arguments& a) { a.options.NoSmooth = true; }},
    {"--onepass", [](Arguments& a) { a.options.OnePass = true; }},
    {"-v", [](Arguments& a) { a.verbose = true; }},
};

// The entry of `table` named `name`, or nullptr.
template <typename Entry, std::size_t N>
const Entry* Find(const Entry (&table)[N], const std::string& name) {
  for (const Entry& e : table)
    if (name == e.name) return &e;
  return nullptr;
}

// Returns an empty string on success, else what was wrong.
std::string Parse(int argc, char** argv, Arguments& a) {
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (const ValueOption* option = Find(kValueOptions, arg)) {
      if (i + 1 >= argc) return arg + " needs a value";
      if (std::string why = option->parse(argv[++i], a); !why.empty()) return why;
    } else if (const Flag* flag = Find(kFlags, arg)) {
      flag->set(a);
    } else if (arg.size() > 1 && arg[0] == '-') {
      return "unknown option " + arg;
    } else if (files.size() == 2) {
      return "too many file names";
    } else {
      files.push_back(arg);
    }
  }
  if (files.size() != 2) return "an input and an output file are needed";
  a.in = files[0];
  a.out = files[1];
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
    {
      TFileStream file(a.in);
      ReadPictureFile(file, jpeg);
    }
    // The viewer shows a zero-byte file as an empty picture without an error: there is no BMP
    // to write, and libjpeg's "Premature end" would misname it.
    if (jpeg.Size() == 0) {
      std::fprintf(stderr, "empty file: no picture\n");
      return 1;
    }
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
