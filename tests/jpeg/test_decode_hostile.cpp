// Hostile files: every run ends with EJPEGException after bounded work. Each decode runs in the
// window's thread, so a run that goes on for minutes freezes the viewer with no way out.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include "decodemessages.h"
#include "decodetestutil.h"

namespace {

const char kPrematureEnd[] = "Premature end of JPEG file";

std::string TooMuchWork(int scans, unsigned blocks) {
  char text[JMSG_LENGTH_MAX];
  std::snprintf(text, sizeof text,
                "Picture needs too much decoding work: its first %d scans decode %u blocks (the "
                "limit is 33554432)",
                scans, blocks);
  return text;
}

// Every scan a one-component progression allows an 8-bit file: each of the 64 coefficients
// sent alone, first with its top bit at 10, then refined bit by bit down to bit 0; 704 scans.
std::vector<JpegScan> EveryScanOfAGrayProgression() {
  std::vector<JpegScan> scans;
  for (int al = 10; al >= 0; --al)
    for (int k = 0; k < 64; ++k) scans.push_back({{0}, k, k, al == 10 ? 0 : al + 1, al});
  return scans;
}

// The end of the segment or scan data that starts at `at`: the next marker other than a
// stuffed 0xFF 0x00 or a restart marker.
std::size_t EndOfSegmentAt(const Bytes& b, std::size_t at) {
  for (std::size_t i = at + 2; i + 1 < b.size(); ++i)
    if (b[i] == 0xFF && b[i + 1] != 0x00 && (b[i + 1] < 0xD0 || b[i + 1] > 0xD7)) return i;
  return b.size();
}

Bytes Repeated(const Bytes& piece, std::size_t times) {
  Bytes out;
  out.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) out.insert(out.end(), piece.begin(), piece.end());
  return out;
}

Bytes Slice(const Bytes& b, std::size_t from, std::size_t to) {
  return Bytes(b.begin() + static_cast<std::ptrdiff_t>(from),
               b.begin() + static_cast<std::ptrdiff_t>(to));
}

Bytes Joined(Bytes head, const Bytes& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

// A gray 2048 x 2048 picture (65536 blocks) whose last scan, coefficient 63 sent whole, is
// repeated: a first scan may be sent again over coefficients already complete, and libjpeg
// decodes every copy. A copy is some forty bytes of end-of-band runs: unbounded, a megabyte of
// them would decode for a quarter of a minute here, and for minutes over a larger picture.
Bytes OneScanRepeated(std::size_t copies) {
  JpegFixture f = Gray(2048, 2048);
  f.quality = 50;  // no block keeps coefficient 63
  f.scans = {{{0}, 0, 0, 0, 0}, {{0}, 1, 62, 0, 0}, {{0}, 63, 63, 0, 0}};
  const Bytes jpeg = MakeJpeg(f);
  std::size_t last = FindMarker(jpeg, 0xDA);
  for (std::size_t next; (next = FindMarker(jpeg, 0xDA, last + 2)) != std::string::npos;)
    last = next;
  const std::size_t end = EndOfSegmentAt(jpeg, last);
  return Joined(Joined(Slice(jpeg, 0, end), Repeated(Slice(jpeg, last, end), copies)),
                Slice(jpeg, end, jpeg.size()));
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

// The work limit counts 1760 x 1760 pixels as 220 x 220 = 48400 blocks a scan: 693 scans stay
// within 2^25, the 694th passes it. One repeated scan over 65536 blocks passes it at the 513th.
INSTANTIATE_TEST_SUITE_P(
    Files, DecodeHostile,
    testing::Values(HostileFile{"EveryScanOfTheProgression",
                                [] {
                                  JpegFixture f = Gray(1760, 1760);
                                  f.scans = EveryScanOfAGrayProgression();
                                  return MakeJpeg(f);
                                },
                                TooMuchWork(694, 694 * 48400u)},
                    HostileFile{"OneScanRepeated", [] { return OneScanRepeated(600); },
                                TooMuchWork(513, 513 * 65536u)},
                    HostileFile{"FillBytesWithoutEnd", [] { return FillBytes().File(false); },
                                kPrematureEnd},
                    HostileFile{"TablesWithoutEnd",
                                [] { return TablesBeforeTheFrame().File(false); }, kPrematureEnd},
                    HostileFile{"MarkersBetweenScansWithoutEnd",
                                [] { return MarkersBetweenScans().File(false); }, kPrematureEnd}),
    [](const testing::TestParamInfo<HostileFile>& info) { return info.param.name; });

// Many scans are not refused as such: the same 704 scans over a small picture decode, and so
// does the repeated scan while it stays below the limit.
TEST(DecodeWork, ManyScansWithinTheLimitDecode) {
  JpegFixture f = Gray(96, 64);
  f.scans = EveryScanOfAGrayProgression();
  const Bytes small = Decode(MakeJpeg(f));
  EXPECT_EQ(U32At(small, 18), 96u);
  EXPECT_EQ(U32At(small, 22), 64u);
  EXPECT_EQ(DecodeError(OneScanRepeated(500)), "");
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
