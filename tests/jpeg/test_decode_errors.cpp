// Every malformed input ends the run with EJPEGException carrying libjpeg's text (or the BMP
// stage's own), leaves no output behind, and leaks nothing (see the sanitizer build).
#include <gtest/gtest.h>

#include "decodemessages.h"
#include "decodetestutil.h"

namespace {

const char kPrematureEnd[] = "Premature end of JPEG file";

Bytes WithComment(std::size_t length) {
  JpegFixture f = Colour(16, 16);
  f.comments = {std::string(length, 'c')};
  return MakeJpeg(f);
}

TEST(DecodeErrors, MalformedInputGivesLibjpegsMessage) {
  const Bytes good = MakeJpeg(Colour(32, 32));
  const std::size_t sos = FindMarker(good, 0xDA);
  JpegFixture cmyk = Colour(8, 8);
  cmyk.components = 4;
  JPEGDecodeOptions gray;
  gray.GrayScale = true;
  Bytes jfif2 = good;
  jfif2.at(FindMarker(good, 0xE0) + 9) = 2;  // JFIF version 2.01: a warning, which ends the run

  struct Case {
    const char* name;
    Bytes jpeg;
    JPEGDecodeOptions options;
    std::string message;
  };
  const Case cases[] = {
      {"cut in the scan data", Truncated(good, sos + (good.size() - sos) / 2), {}, kPrematureEnd},
      {"end-of-image marker missing", Truncated(good, good.size() - 2), {}, kPrematureEnd},
      {"cut inside a comment", Truncated(WithComment(6000), 3000), {}, kPrematureEnd},
      {"empty", {}, {}, kPrematureEnd},
      {"stray bytes between markers",
       WithStrayBytesBefore(good, 0xDB, 3),
       {},
       "Corrupt JPEG data: 3 extraneous bytes before marker 0xdb"},
      {"not a JPEG", {'B', 'M', 0x3A, 0x04, 0, 0}, {}, "Not a JPEG file: starts with 0x42 0x4d"},
      {"no image", {0xFF, 0xD8, 0xFF, 0xD9}, {}, "JPEG datastream contains no image"},
      {"unknown JFIF revision", jfif2, {}, "Warning: unknown JFIF revision number 2.01"},
      {"four components", MakeJpeg(cmyk), {}, "BMP output must be grayscale or RGB"},
      {"four components as gray", MakeJpeg(cmyk), gray, "Unsupported color conversion request"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::size_t left = 1;
    EXPECT_EQ(DecodeError(c.jpeg, c.options, &left), c.message);
    EXPECT_EQ(left, 0u) << "no partial picture";
  }
}

// A forged header must not make the run allocate the picture it declares.
TEST(DecodeErrors, DecodedSizeLimit) {
  const Bytes small = MakeJpeg(Colour(16, 16));
  const char kTooLarge[] =
      "Image too large to decode: %u x %u pixels (the limit is 268435456 pixels)";
  const auto tooLarge = [&](unsigned w, unsigned h) {
    char text[200];
    std::snprintf(text, sizeof text, kTooLarge, w, h);
    return std::string(text);
  };
  EXPECT_EQ(DecodeError(WithFrameSize(small, 65500, 65500)), tooLarge(65500, 65500));
  EXPECT_EQ(DecodeError(WithFrameSize(small, 16385, 16384)), tooLarge(16385, 16384));
  // libjpeg refuses the largest dimensions itself.
  EXPECT_EQ(DecodeError(WithFrameSize(small, 65535, 65535)),
            "Maximum supported image dimension is 65500 pixels");
  // A large camera photo passes the limit: this one then fails on its missing data.
  const std::string camera = DecodeError(WithFrameSize(small, 12000, 9000));
  EXPECT_NE(camera, tooLarge(12000, 9000));
  EXPECT_FALSE(camera.empty());
  static_assert(12000ull * 9000 < kMaxDecodedPixels && 10000ull * 1200 < kMaxDecodedPixels);
}

// A failed run leaves nothing behind that changes the next one.
TEST(DecodeErrors, RunAfterFailureIsClean) {
  const Bytes good = MakeJpeg(Colour(20, 10));
  const Bytes expected = Decode(good);
  EXPECT_EQ(DecodeError(Truncated(good, good.size() / 2)), kPrematureEnd);
  EXPECT_EQ(Decode(good), expected);
}

}  // namespace
