// Hostile files: every run ends with EJPEGException after bounded work. Each decode runs in the
// window's thread, so a run that goes on for minutes freezes the viewer with no way out.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>

#include "decodemessages.h"
#include "decodetestutil.h"

namespace {

const char kPrematureEnd[] = "Premature end of JPEG file";

// The work refused at the scan that takes it past the limit of a picture of `pictureBlocks`.
std::string TooMuchWork(int scans, unsigned blocks, unsigned pictureBlocks) {
  char text[JMSG_LENGTH_MAX];
  std::snprintf(text, sizeof text,
                "Picture needs too much decoding work: its first %d scans decode %u blocks (the "
                "limit is %u: 8 times its %u blocks, at most 67108864)",
                scans, blocks, static_cast<unsigned>(DecodingWorkLimit(pictureBlocks)),
                pictureBlocks);
  return text;
}

// Bytes that a decoder must read past, one piece over and over, in the middle of a real file:
// the file ends after them unless `complete`.
struct Padded {
  Bytes head, piece, tail;
  Bytes File(bool complete) const {
    const Bytes padded = Joined(head, Repeated(piece, 100000));
    return complete ? Joined(padded, tail) : padded;
  }
};

// A small gray file's own DQT segment before its frame header.
Padded TablesBeforeTheFrame() {
  const Bytes jpeg = MakeJpeg(Gray(8, 8));
  const std::size_t dqt = FindMarker(jpeg, 0xDB), end = EndOfSegmentAt(jpeg, dqt);
  return {Slice(jpeg, 0, end), Slice(jpeg, dqt, end), Slice(jpeg, end, jpeg.size())};
}

// Between the first two scans of a progressive file: markers that may stand there (the file's
// own next Huffman table, a comment, an application segment, a restart marker, fill bytes).
Padded MarkersBetweenScans() {
  JpegFixture f = Gray(64, 64);
  f.progressive = true;
  const Bytes jpeg = MakeJpeg(f);
  const std::size_t scanEnd = EndOfSegmentAt(jpeg, FindMarker(jpeg, 0xDA));
  const std::size_t dht = FindMarker(jpeg, 0xC4, scanEnd);
  Bytes piece = Slice(jpeg, dht, EndOfSegmentAt(jpeg, dht));
  const Bytes others = {0xFF, 0xFE, 0x00, 0x04, 'c',  'c',  0xFF, 0xEF,
                        0x00, 0x03, 'a',  0xFF, 0xD0, 0xFF, 0xFF, 0xFF};
  piece.insert(piece.end(), others.begin(), others.end());
  return {Slice(jpeg, 0, scanEnd), piece, Slice(jpeg, scanEnd, jpeg.size())};
}

// Fill bytes after the start-of-image marker.
Padded FillBytes() {
  const Bytes jpeg = MakeJpeg(Gray(8, 8));
  return {Slice(jpeg, 0, 2), Bytes(160, 0xFF), Slice(jpeg, 2, jpeg.size())};
}

struct HostileFile {
  const char* name;
  std::function<Bytes()> make;
  std::string message;
};

void PrintTo(const HostileFile& file, std::ostream* os) {
  *os << file.name;
}

class DecodeHostile : public testing::TestWithParam<HostileFile> {};

TEST_P(DecodeHostile, EndsWithItsError) {
  const Bytes jpeg = GetParam().make();
  std::size_t left = 1;
  EXPECT_EQ(DecodeError(jpeg, {}, &left), GetParam().message);
  EXPECT_EQ(left, 0u);
}

// The scans of a progressive file over the first component of a 16000 x 16000 4:4:4 picture
// (12 million blocks, 4 million a plane), its DC scan followed by `acScans` AC scans.
Bytes LumaScansOverTheLargestPicture(int acScans) {
  std::vector<JpegScan> scans = {{{0}, 0, 0, 0, 0}};
  for (int i = 0; i < acScans; ++i) scans.push_back({{0}, 1, 63, 0, 0});
  return HandMadeProgressive(16000, 16000, 3, scans);
}

// The full AC scan of a 4000 x 4000 gray picture (250000 blocks), sent `copies` more times.
Bytes FullACScanRepeated(std::size_t copies) {
  JpegFixture f = Gray(4000, 4000);
  f.scans = {{{0}, 0, 0, 0, 0}, {{0}, 1, 63, 0, 0}};
  return ScanRepeated(MakeJpeg(f), copies);
}

// Each is refused at the header of the scan that takes the work past 8 times the picture's
// blocks (gray 512 x 512: 4096; 8 x 8 colour 4:2:0: three), or past 2^26 over the largest
// picture, whose 8 times would be 96 million.
INSTANTIATE_TEST_SUITE_P(
    Files, DecodeHostile,
    testing::Values(
        HostileFile{"EveryScanOfTheProgression",
                    [] {
                      JpegFixture f = Gray(512, 512);
                      f.scans = EveryScanOfAGrayProgression();
                      return MakeJpeg(f);
                    },
                    TooMuchWork(9, 9 * 4096u, 4096)},
        HostileFile{"NinetyScansOverTheLargestPicture",
                    [] { return LumaScansOverTheLargestPicture(89); },
                    TooMuchWork(17, 17 * 4000000u, 12000000)},
        HostileFile{"FullACScanRepeated", [] { return FullACScanRepeated(139); },
                    TooMuchWork(9, 9 * 250000u, 250000)},
        HostileFile{"MillionScansOverOneBlock", [] { return OneScanRepeated(Gray(8, 8), 1000000); },
                    TooMuchWork(9, 9, 1)},
        HostileFile{"ThreeMillionScansOverThreeBlocks",
                    [] { return OneScanRepeated(Colour(8, 8), 3000000); }, TooMuchWork(25, 25, 3)},
        HostileFile{"ZeroFilledArithmeticScans",
                    [] { return ZeroFilledArithmeticScans(1024, 1024, 20); },
                    TooMuchWork(9, 9 * 16384u, 16384)},
        HostileFile{"OneScanRepeated", [] { return OneScanRepeated(Gray(2048, 2048), 600); },
                    TooMuchWork(9, 9 * 65536u, 65536)},
        HostileFile{"FillBytesWithoutEnd", [] { return FillBytes().File(false); }, kPrematureEnd},
        HostileFile{"TablesWithoutEnd", [] { return TablesBeforeTheFrame().File(false); },
                    kPrematureEnd},
        HostileFile{"MarkersBetweenScansWithoutEnd",
                    [] { return MarkersBetweenScans().File(false); }, kPrematureEnd}),
    [](const testing::TestParamInfo<HostileFile>& info) { return info.param.name; });

// Many scans are not refused as such: up to 8 times the picture's blocks decode.
TEST(DecodeWork, WorkUpToEightTimesThePictureDecodes) {
  EXPECT_EQ(DecodeError(OneScanRepeated(Gray(256, 256), 5)), "");
  EXPECT_EQ(DecodeError(OneScanRepeated(Gray(256, 256), 6)), TooMuchWork(9, 9 * 1024u, 1024));
}

// libjpeg's own progression at every sampling, down to a one-pixel picture whose every
// component is one block: gray decodes 6 times its blocks, colour about 4.7.
TEST(DecodeWork, LibjpegsProgressionDecodesAtEverySampling) {
  struct Sampling {
    int components, h, v;
  };
  for (const Sampling s : {Sampling{1, 1, 1}, {3, 2, 2}, {3, 2, 1}, {3, 1, 2}, {3, 1, 1}})
    for (const int side : {1, 9, 40}) {
      SCOPED_TRACE(testing::Message()
                   << s.components << " components " << s.h << "x" << s.v << ", side " << side);
      JpegFixture f = Colour(side, side + 3);
      f.components = s.components;
      f.lumaH = s.h;
      f.lumaV = s.v;
      f.progressive = true;
      EXPECT_EQ(DecodeError(MakeJpeg(f)), "");
    }
}

// At the largest pictures 2^26 binds: 16 scans over a 2000 x 2000-block plane (64 million
// blocks, more than libjpeg's progression needs for a 4:4:4 picture of 16000 x 16000, 56
// million) pass. The file ends after them, before the rows would take gigabytes.
TEST(DecodeWork, TheCapAdmitsTheLargestPictures) {
  const Bytes jpeg = LumaScansOverTheLargestPicture(15);
  EXPECT_EQ(DecodeError(Truncated(jpeg, jpeg.size() - 2)), kPrematureEnd);
}

std::string TooSlow(unsigned ms, unsigned width, unsigned height, const DecodeTimeBudget& budget) {
  char text[JMSG_LENGTH_MAX];
  std::snprintf(text, sizeof text,
                "Picture takes too long to decode: it ran past %u ms, the limit for %u x %u pixels "
                "(%u ns a pixel, at least %u ms)",
                ms, width, height, static_cast<unsigned>(budget.nanosecondsPerPixel),
                static_cast<unsigned>(budget.minMilliseconds));
  return text;
}

// The message of a run under `budget`, or "" when it succeeded; `notify` is its notification.
std::string DecodeErrorWithin(const Bytes& jpeg, const DecodeTimeBudget& budget,
                              const std::function<void(std::int32_t)>& notify = {}) {
  TMemoryStream in = StreamOf(jpeg), out;
  try {
    JPEGToBMPWithPercent(in, out, {}, 10, notify, budget);
  } catch (const EJPEGException& e) {
    EXPECT_EQ(out.Size(), 0u);
    return e.what();
  }
  return "";
}

// Zero-filled arithmetic data costs like a legitimate busy file, block for block, so only the
// clock ends a single scan of it: scaled down here with the picture, from the viewer's 800 ns
// a pixel (215 s at the pixel limit, where such a file ends by itself within a minute).
TEST(DecodeTime, ARunPastItsBudgetEndsWithItsError) {
  const Bytes jpeg = ZeroFilledArithmetic(1024, 1024);
  const DecodeTimeBudget budget{0, 20};
  EXPECT_EQ(DecodeErrorWithin(jpeg, budget), TooSlow(20, 1024, 1024, budget));
  EXPECT_EQ(DecodeErrorWithin(jpeg, DecodeTimeBudget{}), "");
  EXPECT_EQ(DecodeTimeBudget{}.Milliseconds(1024 * 1024), 4000u);
}

// The time a notification takes is the caller's: ten notifications of 40 ms fit a budget of 250.
TEST(DecodeTime, NotificationsAreNotCounted) {
  const Bytes jpeg = MakeJpeg(Colour(64, 100));
  EXPECT_EQ(DecodeErrorWithin(
                jpeg, {0, 250},
                [](std::int32_t) { std::this_thread::sleep_for(std::chrono::milliseconds(40)); }),
            "");
}

// The padded files above fail at their end, not before: with the rest of the file after the
// padding they decode to the picture the file holds without it.
TEST(DecodeWork, PaddingIsReadToItsEnd) {
  for (const Padded& p : {FillBytes(), TablesBeforeTheFrame(), MarkersBetweenScans()}) {
    ASSERT_GT(p.File(true).size(), 1000000u);
    EXPECT_EQ(Decode(p.File(true)), Decode(Joined(p.head, p.tail)));
  }
}

}  // namespace
