// korvita-decode as a whole program, and the independent check: on every fixture its BMP is
// byte for byte the one djpeg writes with switches that set the same final libjpeg
// parameters, and where djpeg fails it fails with the same message.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "decodetestutil.h"

namespace {

namespace fs = std::filesystem;

struct Result {
  // The default matches none of the statuses 0, 1 and 2 that the tests expect.
  int status = -1;  // exit status
  std::string out, err;
};

// Binary mode keeps the bytes as they are. A file that can't be opened gives an empty string, not
// an error.
std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs `command` (fixed arguments and temporary paths only) with its output captured.
Result RunCommand(const std::string& command, const TempDir& dir) {
  // Each run in the same directory overwrites these two files, so their text is copied into the
  // Result before returning.
  const fs::path out = dir / "stdout", err = dir / "stderr";
  // Nothing is quoted for the shell, so a path must hold no blank or special character.
  const std::string line = command + " >" + out.string() + " 2>" + err.string();
  const int raw = std::system(line.c_str());
  Result r;
  // std::system returns a wait status, not an exit code. A shell that did not exit normally gives
  // -1; a program it can't find gives 127, which no test takes for success.
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.out = Slurp(out);
  r.err = Slurp(err);
  return r;
}

std::string Tool() {
  return KORVITA_DECODE_TOOL;
}

// --- the option grid ---------------------------------------------------------------------

struct Combo {
  TNumOfColors colors;
  TDCTMethod dct;
  TDither dither;
  bool fast, gray, nosmooth, onepass;
};

// Builds 3 x 3 x 3 x 16 = 432 combinations, the four flags being the bits of b: 5 is fast and
// nosmooth. SampleCombos picks by position, so another loop order changes its samples.
std::vector<Combo> AllCombos() {
  std::vector<Combo> all;
  for (auto colors : {TNumOfColors::_16, TNumOfColors::_256, TNumOfColors::TrueColor})
    for (auto dct : {TDCTMethod::Integ, TDCTMethod::FastInteg, TDCTMethod::FloatingPoint})
      for (auto dither : {TDither::None, TDither::FS, TDither::Ordered})
        for (int b = 0; b < 16; ++b)
          all.push_back({colors, dct, dither, bool(b & 1), bool(b & 2), bool(b & 4), bool(b & 8)});
  return all;
}

std::string ToolArgs(const Combo& c) {
  // These tables are indexed by enumerator value, so their words must follow the order of the
  // enums, counted from 0. The same holds for the two tables in DjpegArgs.
  static const char* colors[] = {"16", "256", "true"};
  static const char* dct[] = {"int", "fast", "float"};
  static const char* dither[] = {"none", "fs", "ordered"};
  std::string a = std::string(" --colors ") + colors[int(c.colors)] + " --dct " + dct[int(c.dct)] +
                  " --dither " + dither[int(c.dither)];
  // The flag goes out beside the chosen DCT and dither, not in place of them, so the tool itself
  // has to let fast processing override them.
  if (c.fast) a += " --fast";
  if (c.gray) a += " --gray";
  if (c.nosmooth) a += " --nosmooth";
  if (c.onepass) a += " --onepass";
  return a;
}

// The final parameters of a combination, spelt out as djpeg's switches (fast processing
// is written out, since djpeg lets a later switch override its -fast).
std::string DjpegArgs(const Combo& c) {
  static const char* dct[] = {"int", "fast", "float"};
  static const char* dither[] = {"none", "fs", "ordered"};
  // With -strict djpeg treats a warning as an error, so a damaged file ends with a message to
  // compare instead of a patched-up picture.
  std::string a = " -bmp -strict";
  if (c.colors == TNumOfColors::_16) a += " -colors 16";
  if (c.colors == TNumOfColors::_256) a += " -colors 256";
  // For example, fast with floating-point DCT and no dither becomes "-dct fast -dither ordered
  // -onepass -nosmooth", after any -colors switch.
  a += std::string(" -dct ") + (c.fast ? "fast" : dct[int(c.dct)]);
  a += std::string(" -dither ") + (c.fast ? "ordered" : dither[int(c.dither)]);
  if (c.fast || c.onepass) a += " -onepass";
  if (c.fast || c.nosmooth) a += " -nosmooth";
  if (c.gray) a += " -grayscale";
  return a;
}

// A fixed sample of the grid that still holds every value of every option.
std::vector<Combo> SampleCombos(unsigned seed) {
  const std::vector<Combo> all = AllCombos();
  std::vector<Combo> some;
  // As 7 and 11 share no factor, this takes one index in eleven: seed 2 gives 6, 17, 28 and so on,
  // since 6 * 7 + 2 = 44. A step of 11 shares no factor with 3 or 16 either, so it doesn't get
  // stuck on one value of an option.
  for (std::size_t i = 0; i < all.size(); ++i)
    if ((i * 7 + seed) % 11 == 0) some.push_back(all[i]);
  return some;
}

struct Fixture {
  const char* name;
  Bytes jpeg;
  bool fullGrid;
};

// Works on its own copy of the fixture; `change` must be a lambda without captures.
Bytes Build(JpegFixture f, void (*change)(JpegFixture&)) {
  change(f);
  return MakeJpeg(f);
}

Bytes WithDensity(int unit, int x, int y) {
  JpegFixture f = Colour(12, 10);
  f.densityUnit = unit;
  f.xDensity = x;
  f.yDensity = y;
  return MakeJpeg(f);
}

// A fixture's position is both its test parameter and the seed of its sample, so inserting one
// shifts the samples of those after it. The narrow widths exercise the padding of BMP rows to 4
// bytes: three 24-bit pixels take 9 bytes and 3 of padding, four 8-bit ones need none.
std::vector<Fixture> Fixtures() {
  const Bytes colour = MakeJpeg(Colour(37, 29));
  std::vector<Fixture> v = {
      {"baseline colour", colour, true},
      {"gray", MakeJpeg(Gray(23, 17)), true},
      {"progressive", Build(Colour(41, 33), [](auto& f) { f.progressive = true; }), false},
      {"four components", Build(Colour(16, 16), [](auto& f) { f.components = 4; }), false},
      {"restart intervals", Build(Colour(40, 48), [](auto& f) { f.restartInterval = 1; }), false},
      {"comments",
       Build(Colour(24, 24),
             [](auto& f) {
               // With 20 bytes before the first comment, the text of the third runs from offset 33
               // to 4101, across the source's chunk boundary at 4096.
               f.comments = {"", "a", std::string(4069, 'x'), std::string(300, 'y')};
             }),
       false},
      {"width 1", MakeJpeg(Colour(1, 9)), false},
      {"width 3", MakeJpeg(Colour(3, 9)), false},
      {"width 4", MakeJpeg(Gray(4, 9)), false},
      {"dots per centimetre", WithDensity(2, 28, 31), false},
      {"dots per inch", WithDensity(1, 300, 300), false},
      {"truncated", Truncated(colour, colour.size() * 2 / 3), false},
      {"end-of-image missing", Truncated(colour, colour.size() - 2), false},
      {"stray bytes", WithStrayBytesBefore(colour, 0xC4, 5), false},
      {"not a JPEG", {'G', 'I', 'F', '8', '9', 'a', 0, 0}, false},
  };
  return v;
}

class AgainstDjpeg : public testing::TestWithParam<int> {};

TEST_P(AgainstDjpeg, SameBytesOrSameMessage) {
  const Fixture fixture = Fixtures().at(GetParam());
  SCOPED_TRACE(fixture.name);
  TempDir dir;
  const fs::path in = dir / "in.jpg", ours = dir / "ours.bmp";
  WriteBytes(in, fixture.jpeg);
  // Matches the name in Fixtures(), so renaming that entry must change this too.
  const bool fourComponents = std::string(fixture.name) == "four components";

  std::map<std::string, std::pair<Result, Bytes>> djpeg;  // by switches: many combos agree
  int compared = 0;
  for (const Combo& c : fixture.fullGrid ? AllCombos() : SampleCombos(GetParam())) {
    const std::string switches = DjpegArgs(c);
    SCOPED_TRACE(ToolArgs(c) + "  vs djpeg" + switches);
    // On the full grid the 216 fast combinations share 6 switch strings (three colour settings,
    // gray or not), so 432 combinations need 222 djpeg runs.
    if (!djpeg.count(switches)) {
      const fs::path theirs = dir / ("djpeg" + std::to_string(djpeg.size()) + ".bmp");
      Result r =
          RunCommand("djpeg" + switches + " -outfile " + theirs.string() + " " + in.string(), dir);
      djpeg[switches] = {r, r.status == 0 ? ReadBytes(theirs) : Bytes{}};
    }
    const auto& [expected, expectedBmp] = djpeg[switches];

    // Otherwise the BMP of the previous combination could pass for this run's output, or look like
    // a file left by a failed run.
    fs::remove(ours);
    const Result r =
        RunCommand(Tool() + ToolArgs(c) + " " + in.string() + " " + ours.string(), dir);
    ++compared;
    if (fourComponents && c.colors == TNumOfColors::TrueColor && !c.gray) {
      // djpeg converts CMYK to RGB for its BMP; our stage refuses it.
      EXPECT_EQ(expected.status, 0);
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err, "BMP output must be grayscale or RGB\n");
      continue;
    }
    if (expected.status == 0) {
      // Stops here on failure, as there may be no BMP to read.
      ASSERT_EQ(r.status, 0) << r.err;
      EXPECT_TRUE(ReadBytes(ours) == expectedBmp) << "the BMPs differ";
    } else {
      // Only the message has to equal djpeg's; the tool's own status for a failed decode is 1.
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err, expected.err);
      EXPECT_FALSE(fs::exists(ours));
    }
  }
  // Guards against an empty sample, which would pass without comparing anything.
  EXPECT_GT(compared, 0);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, AgainstDjpeg,
                         testing::Range(0, static_cast<int>(Fixtures().size())),
                         [](const testing::TestParamInfo<int>& info) {
                           std::string name = Fixtures().at(info.param).name;
                           // GoogleTest wants names of letters, digits and underscores, and no two
                           // alike: "end-of-image missing" becomes "end_of_image_missing".
                           for (char& ch : name)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

// --- the command line ------------------------------------------------------------------

TEST(DecodeTool, UsageErrorsExitTwo) {
  TempDir dir;
  // A good input file, so that the arguments alone can be the reason for a refusal.
  WriteBytes(dir / "in.jpg", MakeJpeg(Colour(8, 8)));
  const std::string in = (dir / "in.jpg").string(), out = (dir / "out.bmp").string();
  for (const std::string& args :
       {std::string(""), in, in + " " + out + " extra", "--colors 7 " + in + " " + out,
        "--dct slow " + in + " " + out, "--dither random " + in + " " + out,
        "--progress-step 0 " + in + " " + out, "--progress-step 101 " + in + " " + out,
        "--progress-step 5x " + in + " " + out, "--quick " + in + " " + out,
        in + " " + out + " --dct"}) {
    SCOPED_TRACE(args);
    const Result r = RunCommand(Tool() + " " + args, dir);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("usage: korvita-decode [--colors 16|256|true]"), std::string::npos);
    EXPECT_FALSE(fs::exists(out));
  }
}

// A zero-byte file is an empty picture to the viewer, not a broken JPEG: the tool says so in
// its own words rather than with libjpeg's "Premature end of JPEG file".
TEST(DecodeTool, FailureExitsOneWithoutOutput) {
  TempDir dir;
  const Bytes good = MakeJpeg(Colour(8, 8));
  // Dropping the last two bytes removes the end-of-image marker and leaves the picture data whole.
  WriteBytes(dir / "cut.jpg", Truncated(good, good.size() - 2));
  WriteBytes(dir / "empty.jpg", {});
  const std::string out = (dir / "out.bmp").string();
  struct Case {
    std::string in, message;
  };
  for (const Case& c : {Case{(dir / "missing.jpg").string(),
                             "Cannot open file " + (dir / "missing.jpg").string() + "\n"},
                        Case{(dir / "cut.jpg").string(), "Premature end of JPEG file\n"},
                        Case{(dir / "empty.jpg").string(), "empty file: no picture\n"}}) {
    SCOPED_TRACE(c.in);
    const Result r = RunCommand(Tool() + " " + c.in + " " + out, dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.message);
    EXPECT_FALSE(fs::exists(out));
  }
}

TEST(DecodeTool, VerbosePrintsEachNotification) {
  TempDir dir;
  // With 1000 rows each whole percentage is reached, so the step alone decides what is printed: 30
  // stops at 90, and without --progress-step the lines come every 10.
  WriteBytes(dir / "in.jpg", MakeJpeg(Colour(8, 1000)));
  const std::string files = (dir / "in.jpg").string() + " " + (dir / "out.bmp").string();
  EXPECT_EQ(RunCommand(Tool() + " -v --progress-step 30 " + files, dir).out, "30\n60\n90\n");
  EXPECT_EQ(RunCommand(Tool() + " -v " + files, dir).out,
            "10\n20\n30\n40\n50\n60\n70\n80\n90\n100\n");
  EXPECT_EQ(RunCommand(Tool() + " " + files, dir).out, "");
}

}  // namespace
