// The input is read from memory in chunks of 4096 bytes; comment segments are skipped byte by
// byte through those chunks, wherever the chunk boundaries fall.
#include <gtest/gtest.h>

#include "decodetestutil.h"

namespace {

TEST(DecodeSource, CommentsOfAnyLengthAcrossChunkBoundaries) {
  JpegFixture plain = Colour(40, 30);
  JpegFixture commented = plain;
  // After SOI and the JFIF segment (20 bytes): an empty comment (length 2), a one-byte one, one
  // whose text runs across offset 4096, one that puts the next comment's two length bytes on
  // either side of offset 8192, and the longest a segment can hold.
  commented.comments = {
      "", "a", std::string(4069, 'x'), std::string(4083, 'y'), std::string(65533, 'z'), "last"};
  const Bytes jpeg = MakeJpeg(commented);
  std::vector<std::size_t> at;
  for (std::size_t i = FindMarker(jpeg, 0xFE); i != std::string::npos;
       i = FindMarker(jpeg, 0xFE, i + 2))
    at.push_back(i);
  ASSERT_EQ(at.size(), 6u);
  ASSERT_LT(at[2], 4096u);
  ASSERT_GT(at[3], 4096u);
  ASSERT_EQ(at[4] + 2, 8191u) << "length bytes at 8191 and 8192";

  const Bytes expected = Decode(MakeJpeg(plain));
  EXPECT_EQ(Decode(jpeg), expected);
  JPEGDecodeOptions trueColor;
  trueColor.NumOfColors = TNumOfColors::TrueColor;
  EXPECT_EQ(Decode(jpeg, trueColor), Decode(MakeJpeg(plain), trueColor));
}

// Input far larger than one chunk, with restart markers on the way.
TEST(DecodeSource, ManyChunksWithRestartMarkers) {
  JpegFixture f = Colour(300, 200);
  f.quality = 100;
  const Bytes plain = MakeJpeg(f);
  f.restartInterval = 1;
  const Bytes restarts = MakeJpeg(f);
  ASSERT_GT(restarts.size(), 4 * 4096u);
  ASSERT_NE(FindMarker(restarts, 0xD0), std::string::npos);
  EXPECT_EQ(Decode(restarts), Decode(plain));
}

}  // namespace
