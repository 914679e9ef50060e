/*
 * Checks bitmap and picture behaviour on small BMP files built in memory: loading, resizing,
 * format conversion, shared pixels, palettes and change reports. A BmpBytes description is turned
 * into bytes or a stream, LoadFromStream makes a bitmap of it, and Pixels reads that back, top row
 * first, as numbers to compare with the list the file was built from. ColourBmp and IndexedBmp
 * supply the usual starting pictures, made anew at each call, so the tests share no state and may
 * run in any order.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bmpbytes.h"
#include "core/tbitmap.h"
#include "core/tpicture.h"

namespace {

// 0xAARRGGBB from the bytes blue, green, red (and the fourth, for 32 bits); the index for 8.
std::uint32_t Pixel(const TBitmap& b, int x, int y) {
  const std::uint8_t* row = b.ScanLine(y);
  switch (b.PixelFormat()) {
    case TPixelFormat::pf8bit:
      return row[x];
    case TPixelFormat::pf24bit:
      return std::uint32_t{row[x * 3 + 2]} << 16 | std::uint32_t{row[x * 3 + 1]} << 8 | row[x * 3];
    // The fourth byte lands in bits 24 to 31, so comparing a 32-bit pixel with a plain 0xRRGGBB
    // value also checks that this byte is 0.
    case TPixelFormat::pf32bit:
      return std::uint32_t{row[x * 4 + 3]} << 24 | std::uint32_t{row[x * 4 + 2]} << 16 |
             std::uint32_t{row[x * 4 + 1]} << 8 | row[x * 4];
  }
  return 0;
}

std::vector<std::uint32_t> Pixels(const TBitmap& b) {
  std::vector<std::uint32_t> out;
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) out.push_back(Pixel(b, x, y));
  return out;
}

// The stream is passed as a named object, which picks the load that leaves it intact; the load
// that takes the bytes over needs std::move.
TBitmap Load(const BmpBytes& bmp) {
  TMemoryStream s = bmp.Stream();
  TBitmap b;
  b.LoadFromStream(s);
  return b;
}

// A 3 x 2 picture with every pixel different; 3 pixels of 24 bits pad each row to 12 bytes.
BmpBytes ColourBmp() {
  BmpBytes bmp;
  bmp.pixels = {0x102030, 0x405060, 0x708090, 0xA0B0C0, 0xD0E0F0, 0x010203};
  return bmp;
}

BmpBytes IndexedBmp() {
  BmpBytes bmp;
  bmp.bits = 8;
  bmp.width = 2;
  bmp.height = 2;
  bmp.colorsUsed = 3;
  // Three entries of a possible 256, in the order red, green, blue; the pixels below are indexes
  // into them.
  bmp.table = {0xFF0000, 0x00FF00, 0x0000FF};
  bmp.pixels = {0, 1, 2, 1};
  return bmp;
}

TEST(BitmapLoad, ColourBmpGivesRowsTopFirstStoredBottomUp) {
  for (int sign : {1, -1}) {  // bottom-up and top-down files read the same
    BmpBytes bmp = ColourBmp();
    bmp.height *= sign;
    TMemoryStream s = bmp.Stream();
    TBitmap b;
    b.LoadFromStream(s);
    // The load must stop exactly at the end of the file's bytes.
    EXPECT_EQ(s.Position(), s.Size());
    ASSERT_EQ(b.PixelFormat(), TPixelFormat::pf24bit);
    EXPECT_EQ(b.Width(), 3);
    EXPECT_EQ(b.Height(), 2);
    EXPECT_EQ(b.RowBytes(), 12u);
    EXPECT_EQ(Pixels(b), ColourBmp().pixels) << "sign " << sign;
    // Row 0 lies at the highest address and each next row 12 bytes lower, whichever way the file
    // stored them: 3 pixels of 3 bytes are 9, padded to 12.
    EXPECT_EQ(b.ScanLine(1) - b.ScanLine(0), -12);
    EXPECT_TRUE(b.Palette().empty());
  }
}

TEST(BitmapLoad, IndexedBmpKeepsIndexesAndColourTable) {
  const TBitmap b = Load(IndexedBmp());
  ASSERT_EQ(b.PixelFormat(), TPixelFormat::pf8bit);
  EXPECT_EQ(Pixels(b), (std::vector<std::uint32_t>{0, 1, 2, 1}));
  // Two one-byte pixels, padded to a multiple of 4.
  EXPECT_EQ(b.RowBytes(), 4u);
  const TPalette palette = b.Palette();
  ASSERT_EQ(palette.size(), 256u);
  // A TRGBQuad lists blue, green, red and a spare byte, so the red 0xFF0000 has its 0xFF third.
  EXPECT_EQ(palette[0], (TRGBQuad{0, 0, 0xFF, 0}));
  EXPECT_EQ(palette[2], (TRGBQuad{0xFF, 0, 0, 0}));
  EXPECT_EQ(palette[3], TRGBQuad{}) << "entries past the table are black";
}

TEST(BitmapLoad, DiscardedStreamIsTakenOverAndBehavesAsACopy) {
  for (const BmpBytes& bmp : {ColourBmp(), IndexedBmp()}) {
    const TBitmap copied = Load(bmp);
    TMemoryStream s = bmp.Stream();
    TBitmap taken;
    taken.LoadFromStream(std::move(s));
    EXPECT_EQ(s.Size(), 0u) << "the bytes were taken, not copied";
    EXPECT_EQ(Pixels(taken), Pixels(copied));
    EXPECT_EQ(taken.Palette(), copied.Palette());

    TBitmap partner(taken);  // unsharing and resizing start from the taken rows
    // Flipping all bits is sure to change the byte, so the next check fails if partner still
    // writes into the rows of taken.
    partner.ScanLine(0)[0] ^= 0xFF;
    EXPECT_EQ(Pixels(taken), Pixels(copied));
    taken.setWidth(taken.Width() + 1);
    EXPECT_EQ(Pixel(taken, 0, 1), Pixel(copied, 0, 1));
  }
}

TEST(BitmapLoad, LoadsFromTheStreamPosition) {
  const std::vector<std::uint8_t> bytes = ColourBmp().Build();
  TMemoryStream s;
  s.Write("junk", 4);
  s.Write(bytes.data(), bytes.size());
  // The pixel offset inside the file counts from where the file begins, here byte 4, not from the
  // start of the stream.
  s.SetPosition(4);
  TBitmap b;
  b.LoadFromStream(s);
  EXPECT_EQ(Pixels(b), ColourBmp().pixels);
}

TEST(BitmapLoad, MalformedHeadersAreRejectedAndLeaveTheBitmap) {
  // breakHeader alters the description before the bytes are built, breakBytes alters the finished
  // bytes; an empty one is skipped.
  struct Case {
    const char* name;
    std::function<void(BmpBytes&)> breakHeader;
    std::function<void(std::vector<std::uint8_t>&)> breakBytes;
  };
  // Returns a function that writes v at offset at, lowest byte first: 300 becomes 2C 01 00 00. It
  // captures both by value because it runs after this call has returned.
  auto patch32 = [](std::size_t at, std::uint32_t v) {
    return [=](std::vector<std::uint8_t>& b) {
      for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
  };
  // Offsets 10, 14, 18, 22 and 46 are the header's pixel offset, info header size, width, height
  // and colour count. The last case is a height that cannot be negated in 32 bits, as a top-down
  // height has to be.
  const std::vector<Case> cases = {
      {"16 bits per pixel", [](BmpBytes& b) { b.bits = 16; }, {}},
      {"32 bits per pixel", [](BmpBytes& b) { b.bits = 32; }, {}},
      {"1 bit per pixel", [](BmpBytes& b) { b.bits = 1; }, {}},
      {"run-length compressed", [](BmpBytes& b) { b.compression = 1; }, {}},
      {"two planes", [](BmpBytes& b) { b.planes = 2; }, {}},
      {"zero width", [](BmpBytes& b) { b.width = 0; }, {}},
      {"zero height", [](BmpBytes& b) { b.height = 0; }, {}},
      {"core header", [](BmpBytes& b) { b.infoSize = 12; }, {}},
      {"too many colours", [](BmpBytes& b) { b.bits = 8; }, patch32(46, 300)},
      {"not BM", {}, [](std::vector<std::uint8_t>& b) { b[0] = 'X'; }},
      {"too short", {}, [](std::vector<std::uint8_t>& b) { b.resize(30); }},
      {"truncated pixels", {}, [](std::vector<std::uint8_t>& b) { b.pop_back(); }},
      {"pixel offset past the end", {}, patch32(10, 0xFFFFFFF0u)},
      {"pixel offset inside the header", {}, patch32(10, 20)},
      {"info header past the end", {}, patch32(14, 0xFFFFFFF0u)},
      // 2^31 - 1 square: the pixel size overflows 32 bits and must not wrap to a small one.
      {"huge size",
       {},
       [&](std::vector<std::uint8_t>& b) {
         patch32(18, 0x7FFFFFFF)(b);
         patch32(22, 0x7FFFFFFF)(b);
       }},
      {"most negative height", {}, patch32(22, 0x80000000u)},
  };
  for (const Case& c : cases) {
    BmpBytes bmp = ColourBmp();
    if (c.breakHeader) c.breakHeader(bmp);
    std::vector<std::uint8_t> bytes = bmp.Build();
    if (c.breakBytes) c.breakBytes(bytes);
    TMemoryStream s;
    s.Write(bytes.data(), bytes.size());
    s.SetPosition(0);

    // The target starts as an indexed bitmap, unlike the colour file, so even a half-done load
    // would show in its format or pixels. The handler is set after this load, which therefore is
    // not counted.
    TBitmap b = Load(IndexedBmp());
    int changes = 0;
    b.setOnChange([&] { ++changes; });
    EXPECT_THROW(b.LoadFromStream(s), EInvalidGraphic) << c.name;
    EXPECT_EQ(b.PixelFormat(), TPixelFormat::pf8bit) << c.name;
    EXPECT_EQ(Pixels(b), (std::vector<std::uint32_t>{0, 1, 2, 1})) << c.name;
    EXPECT_EQ(changes, 0) << c.name;
  }
}

TEST(BitmapLoad, ErrorNamesTheUnsupportedDepth) {
  BmpBytes bmp = ColourBmp();
  bmp.bits = 16;
  TMemoryStream s = bmp.Stream();
  TBitmap b;
  try {
    b.LoadFromStream(s);
    // Reached only if nothing was thrown.
    FAIL();
  } catch (const EInvalidGraphic& e) {
    EXPECT_NE(std::string(e.what()).find("16 bits per pixel"), std::string::npos) << e.what();
  }
}

TEST(BitmapSize, KeepsPixelsFromTopLeftCutsAndFillsWhite) {
  // Equal values under two names: a new 32-bit pixel is white with a fourth byte of 0, not 0xFF.
  const std::uint32_t W24 = 0xFFFFFF, W32 = 0x00FFFFFF;
  struct Case {
    TPixelFormat format;
    int width, height;
    std::vector<std::uint32_t> expected;
  };
  // The source is ColourBmp: a = 102030 b = 405060 c = 708090 / d = A0B0C0 e = D0E0F0 f = 010203.
  const std::vector<Case> cases = {
      {TPixelFormat::pf24bit,
       4,
       3,
       {0x102030, 0x405060, 0x708090, W24,  //
        0xA0B0C0, 0xD0E0F0, 0x010203, W24,  //
        W24, W24, W24, W24}},
      {TPixelFormat::pf24bit, 2, 1, {0x102030, 0x405060}},
      {TPixelFormat::pf32bit, 2, 3, {0x102030, 0x405060, 0xA0B0C0, 0xD0E0F0, W32, W32}},
      {TPixelFormat::pf32bit, 1, 1, {0x102030}},
      {TPixelFormat::pf24bit, 0, 2, {}},  // rows of no bytes
  };
  for (const Case& c : cases) {
    TBitmap b = Load(ColourBmp());
    b.setPixelFormat(c.format);
    // Width and height change in separate steps. For 2 x 3, the first drops c and f, the second
    // adds a row of two white pixels.
    b.setWidth(c.width);
    b.setHeight(c.height);
    EXPECT_EQ(Pixels(b), c.expected) << c.width << " x " << c.height;
  }
}

TEST(BitmapSize, SizeTooLargeToAddressIsRefused) {
  TBitmap b;
  b.setWidth(0x7FFFFFFF);  // no rows: nothing to allocate
  EXPECT_THROW(b.setHeight(0x7FFFFFFF), EOutOfResources);
  // The refused height leaves the former size standing.
  EXPECT_EQ(b.Width(), 0x7FFFFFFF);
  EXPECT_EQ(b.Height(), 0);
}

TEST(BitmapSize, CutPixelsDoNotReturnWhenGrownAgain) {
  TBitmap b = Load(ColourBmp());
  b.setWidth(1);
  b.setWidth(3);
  EXPECT_EQ(Pixels(b), (std::vector<std::uint32_t>{0x102030, 0xFFFFFF, 0xFFFFFF,  //
                                                   0xA0B0C0, 0xFFFFFF, 0xFFFFFF}));
}

TEST(BitmapSize, IndexedBitmapGrowsWithItsWhitestEntry) {
  BmpBytes bmp = IndexedBmp();
  bmp.colorsUsed = 4;
  // No entry is pure white; the nearest is 0xFFFFFE at index 3, ahead of 0xF0F0F0 at index 1. New
  // pixels must hold that index, not a colour.
  bmp.table = {0x000000, 0xF0F0F0, 0x808080, 0xFFFFFE};
  TBitmap b = Load(bmp);
  b.setWidth(3);
  EXPECT_EQ(Pixel(b, 2, 0), 3u);
  EXPECT_EQ(Pixel(b, 2, 1), 3u);
}

TEST(BitmapFormat, ConvertsTo32BitsWithAFourthZeroByte) {
  TBitmap colour = Load(ColourBmp());
  colour.setPixelFormat(TPixelFormat::pf32bit);
  EXPECT_EQ(Pixels(colour), ColourBmp().pixels);  // fourth byte 0 in every pixel
  EXPECT_EQ(colour.RowBytes(), 12u);
  // ScanLine points to bytes, so the distance of -12 is divided by 4 to count pixels.
  EXPECT_EQ((colour.ScanLine(1) - colour.ScanLine(0)) / 4, -3) << "minus one row in pixels";

  TBitmap indexed = Load(IndexedBmp());
  indexed.setPixelFormat(TPixelFormat::pf32bit);
  EXPECT_EQ(Pixels(indexed), (std::vector<std::uint32_t>{0xFF0000, 0x00FF00, 0x0000FF, 0x00FF00}));

  indexed.setPixelFormat(TPixelFormat::pf24bit);
  EXPECT_EQ(Pixels(indexed), (std::vector<std::uint32_t>{0xFF0000, 0x00FF00, 0x0000FF, 0x00FF00}));
  // There is no way back to indexes, even for a picture of three colours.
  EXPECT_THROW(indexed.setPixelFormat(TPixelFormat::pf8bit), EInvalidGraphic);
}

TEST(BitmapShare, CopiesShareUntilOneIsWritten) {
  TBitmap a = Load(ColourBmp());
  TBitmap b(a);
  // The casts choose the const ScanLine, which only reads. The other one, used for the write
  // below, gives b rows of its own, and the addresses would then differ.
  EXPECT_EQ(static_cast<const TBitmap&>(a).ScanLine(0), static_cast<const TBitmap&>(b).ScanLine(0));
  b.ScanLine(0)[0] = 0x99;
  EXPECT_EQ(Pixel(a, 0, 0), 0x102030u);
  // Byte 0 of a pixel is blue, so only the lowest part changes, from 30 to 99.
  EXPECT_EQ(Pixel(b, 0, 0), 0x102099u);

  // Resizing or converting a shared bitmap leaves its partner alone too.
  TBitmap c(a);
  c.setPixelFormat(TPixelFormat::pf32bit);
  c.setWidth(1);
  EXPECT_EQ(a.PixelFormat(), TPixelFormat::pf24bit);
  EXPECT_EQ(Pixels(a), ColourBmp().pixels);
}

TEST(BitmapPalette, AssigningTheSameValueChangesNothing) {
  TBitmap b = Load(IndexedBmp());
  int changes = 0;
  b.setOnChange([&] { ++changes; });
  b.setPalette(b.Palette());
  EXPECT_EQ(changes, 0);

  // A palette shorter than 256 entries is accepted and filled up with black, as index 2 shows
  // below.
  TPalette other(2, TRGBQuad{1, 2, 3, 0});
  b.setPalette(other);
  EXPECT_EQ(changes, 1);
  const TPalette now = b.Palette();
  ASSERT_EQ(now.size(), 256u);
  EXPECT_EQ(now[1], (TRGBQuad{1, 2, 3, 0}));
  EXPECT_EQ(now[2], TRGBQuad{});
}

TEST(BitmapRows, ScanLineOutsideTheRowsIsRefused) {
  TBitmap b = Load(ColourBmp());
  // Two rows make 0 and 1 the valid numbers, so 2 is the first one outside.
  EXPECT_THROW(b.ScanLine(2), EInvalidGraphic);
  EXPECT_THROW(b.ScanLine(-1), EInvalidGraphic);
}

TEST(Picture, ReportsEveryChangeOfItsGraphic) {
  TPicture picture;
  std::vector<int> widths;  // the picture's width as each report arrives
  // The handler asks the picture for its width during the report, so a change must be complete
  // before it is reported.
  picture.setOnChange([&] { widths.push_back(picture.Width()); });

  TMemoryStream s = ColourBmp().Stream();
  picture.Bitmap()->LoadFromStream(s);  // a new empty bitmap, then the loaded one
  picture.Bitmap()->setWidth(5);
  TPicture copy;
  // Copied before the Clear below, so copy keeps a graphic 5 wide; being copied from is no change
  // to picture and adds no report.
  copy.Assign(picture);
  picture.Clear();
  // 0 from the bitmap made on first use, 3 from the load, 5 from setWidth, 0 from Clear. The
  // second Bitmap() call adds nothing because the graphic already exists.
  EXPECT_EQ(widths, (std::vector<int>{0, 3, 5, 0}));
  EXPECT_FALSE(picture.HasGraphic());
  ASSERT_TRUE(copy.HasGraphic());
  EXPECT_EQ(copy.Width(), 5);

  copy.Assign(picture);  // from an empty picture: none
  EXPECT_FALSE(copy.HasGraphic());
}

}  // namespace
