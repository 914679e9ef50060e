// The BMP the pipeline writes, byte by byte, on tiny pictures: headers, colour tables,
// padding, densities and the bottom-to-top order of the rows.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <functional>

#include "decodetestutil.h"
#include "jpeglibinclude.h"

namespace {

// What libjpeg itself decodes with the given parameters, through its own memory source.
struct Reference {
  int width = 0, height = 0, components = 0;
  std::vector<Bytes> rows;      // top row first, packed samples
  std::vector<Bytes> colormap;  // per component, actual_number_of_colors entries
};

Reference ReferenceDecode(const Bytes& jpeg, const std::function<void(j_decompress_ptr)>& set) {
  LibjpegReader reader(jpeg);
  jpeg_decompress_struct& cinfo = reader.cinfo;
  set(&cinfo);
  jpeg_start_decompress(&cinfo);
  Reference r;
  r.width = static_cast<int>(cinfo.output_width);
  r.height = static_cast<int>(cinfo.output_height);
  r.components = cinfo.quantize_colors ? 1 : cinfo.output_components;
  while (cinfo.output_scanline < cinfo.output_height) {
    Bytes row(static_cast<std::size_t>(r.width) * r.components);
    JSAMPROW p = row.data();
    jpeg_read_scanlines(&cinfo, &p, 1);
    r.rows.push_back(row);
  }
  if (cinfo.quantize_colors)
    for (int c = 0; c < cinfo.out_color_components; ++c)
      r.colormap.emplace_back(cinfo.colormap[c], cinfo.colormap[c] + cinfo.actual_number_of_colors);
  jpeg_finish_decompress(&cinfo);
  return r;
}

// The pixel rows of `bmp` (starting at `offset`, `rowWidth` bytes each) hold the reference's
// rows bottom first, colour samples as blue, green, red, and zero padding.
void ExpectRowsBottomUp(const Bytes& bmp, std::size_t offset, std::size_t rowWidth,
                        const Reference& ref) {
  ASSERT_EQ(bmp.size(), offset + rowWidth * ref.height);
  for (int y = 0; y < ref.height; ++y) {
    const std::uint8_t* stored = bmp.data() + offset + rowWidth * (ref.height - 1 - y);
    Bytes expected = ref.rows[y];
    if (ref.components == 3)
      for (std::size_t x = 0; x < expected.size(); x += 3) std::swap(expected[x], expected[x + 2]);
    expected.resize(rowWidth, 0);
    EXPECT_EQ(Bytes(stored, stored + rowWidth), expected) << "picture row " << y;
  }
}

TEST(BMPLayout, GrayOnePixelTrueColor) {
  const Bytes jpeg = MakeJpeg(Gray(1, 1));
  JPEGDecodeOptions o;
  o.NumOfColors = TNumOfColors::TrueColor;
  const Bytes bmp = Decode(jpeg, o);

  // clang-format off
  const Bytes header = {
      'B', 'M', 0x3A, 0x04, 0, 0,  // file size 1082
      0, 0, 0, 0,                  // reserved
      0x36, 0x04, 0, 0,            // pixel data at 1078
      40, 0, 0, 0,                 // info header size
      1, 0, 0, 0,  1, 0, 0, 0,     // 1 x 1
      1, 0,  8, 0,                 // 1 plane, 8 bits per pixel
      0, 0, 0, 0,  0, 0, 0, 0,     // no compression, image size 0
      0, 0, 0, 0,  0, 0, 0, 0,     // no density
      0, 1, 0, 0,  0, 0, 0, 0};    // 256 colours used, 0 important
  // clang-format on
  ASSERT_EQ(bmp.size(), 1082u);
  EXPECT_EQ(Bytes(bmp.begin(), bmp.begin() + 54), header);
  for (int i = 0; i < 256; ++i) {
    const Bytes entry(bmp.begin() + 54 + 4 * i, bmp.begin() + 58 + 4 * i);
    const auto g = static_cast<std::uint8_t>(i);
    EXPECT_EQ(entry, (Bytes{g, g, g, 0})) << "entry " << i;
  }
  const Reference ref = ReferenceDecode(jpeg, [](j_decompress_ptr) {});
  EXPECT_EQ(Bytes(bmp.begin() + 1078, bmp.end()), (Bytes{ref.rows[0][0], 0, 0, 0}));
}

TEST(BMPLayout, TrueColorThreeByTwoWithDensity) {
  JpegFixture f = Colour(3, 2);
  f.densityUnit = 2;
  f.xDensity = 28;
  f.yDensity = 45;
  const Bytes jpeg = MakeJpeg(f);
  JPEGDecodeOptions o;
  o.NumOfColors = TNumOfColors::TrueColor;
  const Bytes bmp = Decode(jpeg, o);

  // clang-format off
  const Bytes header = {
      'B', 'M', 78, 0, 0, 0,        // file size: 54 + 2 rows of 12
      0, 0, 0, 0,                   // reserved
      54, 0, 0, 0,                  // pixel data at 54
      40, 0, 0, 0,                  // info header size
      3, 0, 0, 0,  2, 0, 0, 0,      // 3 x 2
      1, 0,  24, 0,                 // 1 plane, 24 bits per pixel
      0, 0, 0, 0,  0, 0, 0, 0,      // no compression, image size 0
      0xF0, 0x0A, 0, 0,             // 2800 pixels per metre
      0x94, 0x11, 0, 0,             // 4500 pixels per metre
      0, 0, 0, 0,  0, 0, 0, 0};     // no colour table
  // clang-format on
  ASSERT_EQ(bmp.size(), 78u);
  EXPECT_EQ(Bytes(bmp.begin(), bmp.begin() + 54), header);
  ExpectRowsBottomUp(bmp, 54, 12,
                     ReferenceDecode(jpeg, [](j_decompress_ptr c) { c->quantize_colors = FALSE; }));
}

TEST(BMPLayout, RowWidthsAndPadding) {
  struct Case {
    int width;
    bool gray;
    TNumOfColors colors;
    unsigned bits, headerSize, rowWidth;
  };
  const Case cases[] = {
      {1, false, TNumOfColors::TrueColor, 24, 54, 4},   // 3 sample bytes, 1 pad byte
      {3, false, TNumOfColors::TrueColor, 24, 54, 12},  // 9, 3 pad bytes
      {4, false, TNumOfColors::TrueColor, 24, 54, 12},  // 12, no padding
      {1, true, TNumOfColors::TrueColor, 8, 1078, 4},
      {3, true, TNumOfColors::_256, 8, 1078, 4},
      {4, true, TNumOfColors::_16, 8, 1078, 4},
      {3, false, TNumOfColors::_256, 8, 1078, 4},  // colour-map indexes
      {4, false, TNumOfColors::_16, 8, 1078, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "width " << c.width << (c.gray ? " gray" : " colour")
                                    << " colors " << int(c.colors));
    const Bytes jpeg = MakeJpeg(c.gray ? Gray(c.width, 5) : Colour(c.width, 5));
    JPEGDecodeOptions o;
    o.NumOfColors = c.colors;
    const Bytes bmp = Decode(jpeg, o);
    EXPECT_EQ(U32At(bmp, 2), c.headerSize + 5 * c.rowWidth);
    EXPECT_EQ(U32At(bmp, 10), c.headerSize);
    EXPECT_EQ(U32At(bmp, 18), unsigned(c.width));
    EXPECT_EQ(U32At(bmp, 22), 5u);
    EXPECT_EQ(U16At(bmp, 28), c.bits);
    EXPECT_EQ(U32At(bmp, 46), c.bits == 8 ? 256u : 0u);
    ExpectRowsBottomUp(bmp, c.headerSize, c.rowWidth, ReferenceDecode(jpeg, [&](auto cinfo) {
                         cinfo->quantize_colors = c.colors != TNumOfColors::TrueColor;
                         cinfo->desired_number_of_colors = c.colors == TNumOfColors::_16 ? 16 : 256;
                       }));
  }
}

TEST(BMPLayout, DensityOnlyInDotsPerCentimetre) {
  struct Case {
    int unit, x, y;
    std::uint32_t xPerMetre, yPerMetre;
  };
  for (const Case& c : {Case{2, 28, 28, 2800, 2800}, Case{1, 72, 72, 0, 0}, Case{0, 1, 1, 0, 0}}) {
    SCOPED_TRACE(testing::Message() << "unit " << c.unit);
    JpegFixture f = Colour(4, 4);
    f.densityUnit = c.unit;
    f.xDensity = c.x;
    f.yDensity = c.y;
    const Bytes bmp = Decode(MakeJpeg(f));
    EXPECT_EQ(U32At(bmp, 38), c.xPerMetre);
    EXPECT_EQ(U32At(bmp, 42), c.yPerMetre);
  }
}

// Quantised output: the table holds libjpeg's colour map, the rest of the 256 entries zero.
TEST(BMPLayout, ColourTableFromTheColourMap) {
  struct Case {
    const char* name;
    JpegFixture fixture;
    TNumOfColors colors;
    TDither dither;
  };
  const Case cases[] = {
      {"colour, 16, FS", Colour(40, 24), TNumOfColors::_16, TDither::FS},
      {"colour, 256, ordered", Colour(40, 24), TNumOfColors::_256, TDither::Ordered},
      {"gray, 16, none", Gray(40, 24), TNumOfColors::_16, TDither::None},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes jpeg = MakeJpeg(c.fixture);
    JPEGDecodeOptions o;
    o.NumOfColors = c.colors;
    o.Dither = c.dither;
    const Bytes bmp = Decode(jpeg, o);
    const Reference ref = ReferenceDecode(jpeg, [&](j_decompress_ptr cinfo) {
      cinfo->quantize_colors = TRUE;
      cinfo->desired_number_of_colors = c.colors == TNumOfColors::_16 ? 16 : 256;
      cinfo->dither_mode = c.dither == TDither::FS        ? JDITHER_FS
                           : c.dither == TDither::Ordered ? JDITHER_ORDERED
                                                          : JDITHER_NONE;
    });
    const std::size_t used = ref.colormap[0].size();
    if (c.colors == TNumOfColors::_16) {
      EXPECT_LE(used, 16u);
    }
    EXPECT_EQ(U32At(bmp, 46), 256u);
    for (std::size_t i = 0; i < 256; ++i) {
      Bytes expected(4, 0);
      if (i < used) {
        const bool gray = ref.colormap.size() == 1;
        expected[0] = ref.colormap[gray ? 0 : 2][i];
        expected[1] = ref.colormap[gray ? 0 : 1][i];
        expected[2] = ref.colormap[0][i];
      }
      EXPECT_EQ(Bytes(bmp.begin() + 54 + 4 * i, bmp.begin() + 58 + 4 * i), expected)
          << "entry " << i;
    }
    ExpectRowsBottomUp(bmp, 1078, 40, ref);
  }
}

// The main window's first control: fast, float DCT overridden, ordered, unquantised.
TEST(BMPLayout, FirstControlOptions) {
  const Bytes jpeg = MakeJpeg(Colour(6, 5));
  const auto img1 = [](j_decompress_ptr c) {
    c->quantize_colors = FALSE;
    c->dct_method = JDCT_IFAST;
    c->do_fancy_upsampling = FALSE;
  };
  const Bytes colour = Decode(jpeg, kViewerDecodeOptions);
  EXPECT_EQ(U16At(colour, 28), 24u);
  ExpectRowsBottomUp(colour, 54, 20, ReferenceDecode(jpeg, img1));

  JPEGDecodeOptions gray = kViewerDecodeOptions;
  gray.GrayScale = true;
  const Bytes grayBmp = Decode(jpeg, gray);
  EXPECT_EQ(U16At(grayBmp, 28), 8u);
  EXPECT_EQ(U32At(grayBmp, 54 + 4 * 200), 0x00C8C8C8u);  // the identity gray table
  ExpectRowsBottomUp(grayBmp, 1078, 8, ReferenceDecode(jpeg, [&](j_decompress_ptr c) {
                       img1(c);
                       c->out_color_space = JCS_GRAYSCALE;
                     }));
}

// The stream for the whole BMP is the run's one picture-sized allocation. Where it cannot be had,
// the run ends as libjpeg's own allocations end, through the error manager, leaving nothing
// behind; nothing is thrown through libjpeg's C frames.
TEST(BMPStage, StreamThatCannotBeAllocatedEndsTheRunAsOutOfMemory) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's shadow memory does not live within an address-space limit";
#endif
  const Bytes forged = WithFrameSize(MakeJpeg(Colour(16, 16)), 16000, 16000);  // 768 MB of BMP
  EXPECT_EXIT(
      {
        // Room for what libjpeg allocates itself, not for the stream.
        long kb = 0;
        if (std::FILE* status = std::fopen("/proc/self/status", "r")) {
          char line[256];
          while (std::fgets(line, sizeof line, status))
            if (std::sscanf(line, "VmSize: %ld kB", &kb) == 1) break;
          std::fclose(status);
        }
        rlimit limit{};
        getrlimit(RLIMIT_AS, &limit);
        limit.rlim_cur = static_cast<rlim_t>(kb + (256 << 10)) << 10;
        if (kb == 0 || setrlimit(RLIMIT_AS, &limit) != 0) std::exit(2);
        std::size_t left = 1;
        const std::string message = DecodeError(forged, kViewerDecodeOptions, &left);
        std::fprintf(stderr, "%s, %zu bytes left\n", message.c_str(), left);
        std::exit(message.rfind("Insufficient memory", 0) == 0 && left == 0 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "Insufficient memory");
}

}  // namespace
