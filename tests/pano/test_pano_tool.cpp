// korvita-pano as a whole program: its raw output is the renderers' view buffer, and its
// command line and failures behave as its usage says.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "jpegfixtures.h"
#include "panoscene.h"

namespace {

namespace fs = std::filesystem;

// Runs the command-line tool through a shell, collects its exit status and both output streams,
// and compares them and the files it writes with what the renderers give directly. Each test keeps
// its files in its own temporary directory, and raw buffers pass between test and tool as 32-bit
// words in the machine's byte order. A status of -1 means the tool could not be started or did not
// exit normally, which no test accepts.
struct ToolRun {
  int status = -1;
  std::string out, err;
};

// Runs the tool with `arguments` (fixed words and temporary paths only).
ToolRun Tool(const std::string& arguments, const TempDir& dir) {
  // popen carries only standard output, so standard error goes to a file and the two can be
  // checked apart. The shell splits the line at spaces, so paths must contain none.
  const fs::path err = dir / "stderr";
  const std::string line = std::string(KORVITA_PANO_TOOL) + " " + arguments + " 2>" + err.string();
  ToolRun r;
  FILE* pipe = popen(line.c_str(), "r");
  if (pipe == nullptr) return r;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe)) r.out += buffer;
  // pclose waits for the tool to end, so the error file is complete when it is read below. The
  // exit code has a meaning only after a normal exit; an end by signal leaves -1.
  const int raw = pclose(pipe);
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  std::ifstream in(err);
  std::stringstream s;
  s << in.rdbuf();
  r.err = s.str();
  return r;
}

std::vector<std::uint32_t> ReadWords(const fs::path& p) {
  const std::vector<std::uint8_t> bytes = ReadBytes(p);
  // Whole words only: a remainder of one to three bytes is dropped. Copying the bytes avoids
  // reading them through a pointer of another type.
  std::vector<std::uint32_t> words(bytes.size() / 4);
  std::memcpy(words.data(), bytes.data(), words.size() * 4);
  return words;
}

void WriteWords(const fs::path& p, const std::vector<std::uint32_t>& words) {
  std::vector<std::uint8_t> bytes(words.size() * 4);
  std::memcpy(bytes.data(), words.data(), bytes.size());
  WriteBytes(p, bytes);
}

TEST(PanoTool, DefaultsAreTheWorkedExample) {
  TempDir dir;
  const ToolRun r = Tool("--out " + (dir / "view.raw").string(), dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "PanoOffset 1\n");
  PanoScene scene;
  // Pixels the tick leaves undrawn are compared too, so the scene's view must start with the same
  // value as the view the tool creates.
  std::fill(scene.view.memory.begin(), scene.view.memory.end(), 0x00FFFFFFu);  // a new bitmap
  ASSERT_EQ(RenderPanoTick(scene.Input(), scene.PanoOffset), PanoTickStatus::Drawn);
  // Compared inside EXPECT_TRUE, so a mismatch does not print both buffers.
  EXPECT_TRUE(ReadWords(dir / "view.raw") == scene.view.memory);
}

TEST(PanoTool, RawBuffersInAndOutOverSeveralTicks) {
  TempDir dir;
  PanoScene scene(700, 90, 300, 90);
  std::mt19937 random(5);
  for (std::uint32_t& p : scene.source.memory) p = random();
  // Random view pixels show whether the tool keeps the given ones wherever nothing is drawn.
  for (std::uint32_t& p : scene.view.memory) p = random();
  // Both files must be written before the ticks below, which draw into the scene's view; the tool
  // has to start from the same pixels.
  WriteWords(dir / "src.raw", scene.source.memory);
  WriteWords(dir / "view.raw", scene.view.memory);
  scene.input.img1 = {700, 90};
  scene.input.imgpan = {301, 90};
  scene.input.SlideAngle = 5;
  scene.input.SlideStretch = 40;
  scene.input.ScrollSpeed = -3;
  scene.PanoOffset = 2;
  // The second tick draws over the first one's view. PanoOffset goes from 2 to -1, which wraps to
  // 700, and then to 697.
  for (int tick = 0; tick < 2; ++tick)
    ASSERT_EQ(RenderPanoTickLiteral(scene.Input(), scene.PanoOffset), PanoTickStatus::Drawn);

  // The default renderer and the literal one must both match the same literal result. The input
  // files are not overwritten, so each run starts afresh.
  for (const char* renderer : {"", " --literal"}) {
    SCOPED_TRACE(renderer);
    const ToolRun r = Tool(
        "--src 700 90 --view 300 90 --img1 700 90 --pan 301 90 --angle 5 "
        "--stretch 40 --speed -3 --offset 2 --ticks 2 --src-raw " +
            (dir / "src.raw").string() + " --view-raw " + (dir / "view.raw").string() + " --out " +
            (dir / "out.raw").string() + std::string(renderer),
        dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "PanoOffset " + std::to_string(scene.PanoOffset) + "\n");
    EXPECT_TRUE(ReadWords(dir / "out.raw") == scene.view.memory);
  }
}

TEST(PanoTool, APictureIsFittedIntoTheViewsHeight) {
  TempDir dir;
  JpegFixture picture;
  // Fitting 100 rows into a pan height of 50 halves the picture, so 400 columns become 200. That
  // is wider than the pan's 150, and the buffer follows the picture's width.
  picture.width = 400;
  picture.height = 100;
  WriteBytes(dir / "wide.jpg", MakeJpeg(picture));
  const ToolRun r =
      Tool("--jpeg " + (dir / "wide.jpg").string() + " --pan 150 50 --bench 2 --out " +
               (dir / "view.raw").string() + " --png " + (dir / "view.png").string(),
           dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("median "), std::string::npos);
  // The single default tick and the two of the benchmark each add the default speed of 1.
  EXPECT_NE(r.out.find("PanoOffset 3\n"), std::string::npos);
  // Shown 200 x 50, and the view buffer made that size.
  EXPECT_EQ(fs::file_size(dir / "view.raw"), 200u * 50u * 4u);
  EXPECT_GT(fs::file_size(dir / "view.png"), 0u);
}

TEST(PanoTool, BadArgumentsExitTwoWithTheUsage) {
  TempDir dir;
  // The cases cover a missing second number, text for a number, values out of range, an unknown
  // option, an option without its value and two sources at once. 2147483648 is one more than a
  // signed 32-bit integer holds. The last case names files that were never made, yet ends with 2,
  // the status for bad arguments, not 1.
  for (const char* arguments :
       {"--src 10", "--angle x", "--bench 0", "--ticks -1", "--src -1 5", "--speed 2147483648",
        "--wide", "--out", "--jpeg a.jpg --src-raw b.raw"}) {
    SCOPED_TRACE(arguments);
    const ToolRun r = Tool(arguments, dir);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("usage: korvita-pano [--src W H]"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
}

TEST(PanoTool, FailedInputsExitOneWithTheMessage) {
  TempDir dir;
  const std::vector<std::uint8_t> good = MakeJpeg(JpegFixture{});
  // A JPEG ends with a two-byte end marker; without it the decoder reports a premature end, which
  // the tool must treat as a failure.
  WriteBytes(dir / "cut.jpg", std::vector<std::uint8_t>(good.begin(), good.end() - 2));
  // Twelve bytes hold three pixels, one fewer than a 2 x 2 buffer needs.
  WriteBytes(dir / "short.raw", std::vector<std::uint8_t>(12));
  struct Case {
    std::string arguments, message;
  };
  for (const Case& c :
       {Case{"--jpeg " + (dir / "missing.jpg").string(),
             "Cannot open file " + (dir / "missing.jpg").string() + "\n"},
        Case{"--jpeg " + (dir / "cut.jpg").string(), "Premature end of JPEG file\n"},
        Case{"--src 2 2 --src-raw " + (dir / "short.raw").string(),
             (dir / "short.raw").string() + " holds 12 bytes, not the 16 of a 2 x 2 buffer\n"},
        Case{"--pan 10 0", "The tick's set-up divides by zero: imgpan is 0 pixels high\n"}}) {
    SCOPED_TRACE(c.arguments);
    const ToolRun r = Tool(c.arguments + " --out " + (dir / "out.raw").string(), dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.message);
    // All cases share this output path, so a file written by a failed run would show up here.
    EXPECT_FALSE(fs::exists(dir / "out.raw"));
  }
}

}  // namespace
