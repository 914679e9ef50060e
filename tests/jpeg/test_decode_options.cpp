// Each option row sets the decompression parameters it names, read back from a real
// decompression object after jpeg_read_header.
#include <gtest/gtest.h>

#include "applydecodeoptions.h"
#include "decodetestutil.h"

namespace {

// The decompression fields that each option row checks. Applied fills them by position from a
// brace list, as do the expected values of the table, so a field added or moved here needs the
// same change in both.
struct Params {
  boolean quantize;
  int colors;
  J_DCT_METHOD dct;
  J_DITHER_MODE dither;
  boolean twoPass;
  boolean fancy;
  J_COLOR_SPACE space;
  // Compares member by member, so a new field takes part in the check of each row without more
  // code.
  bool operator==(const Params&) const = default;
};

// GoogleTest prints the two sides of a failed comparison through this instead of as raw bytes. The
// casts show a boolean as a number even where libjpeg defines it as a character type.
std::ostream& operator<<(std::ostream& os, const Params& p) {
  return os << "quantize " << int(p.quantize) << " colors " << p.colors << " dct " << p.dct
            << " dither " << p.dither << " twoPass " << int(p.twoPass) << " fancy " << int(p.fancy)
            << " space " << p.space;
}

// Applies `options` after reading the header of `jpeg`; also reports the trace level left.
Params Applied(const Bytes& jpeg, const JPEGDecodeOptions& options, int* traceLevel) {
  LibjpegReader reader(jpeg);
  jpeg_decompress_struct& cinfo = reader.cinfo;
  // Starts from a level other than the 0 that jpeg_std_error sets, so that the 0 expected by the
  // test shows ApplyDecodeOptions reset it.
  reader.jerr.trace_level = 3;
  ApplyDecodeOptions(&cinfo, options);
  const Params p{cinfo.quantize_colors, cinfo.desired_number_of_colors, cinfo.dct_method,
                 cinfo.dither_mode,     cinfo.two_pass_quantize,        cinfo.do_fancy_upsampling,
                 cinfo.out_color_space};
  *traceLevel = reader.jerr.trace_level;
  return p;
}

struct Row {
  const char* name;
  JPEGDecodeOptions options;
  Params expected;
};

// Starts from the default options, so a row spells out only what it changes. The parameter is a
// plain function pointer: the lambdas may take auto& but must capture nothing.
JPEGDecodeOptions With(void (*change)(JPEGDecodeOptions&)) {
  JPEGDecodeOptions o;
  change(o);
  return o;
}

TEST(ApplyDecodeOptions, EachRowSetsTheParametersItNames) {
  // jpeg_read_header leaves 256 colours wanted, two passes and fancy upsampling on.
  const Row rows[] = {
      {"control defaults", {}, {TRUE, 256, JDCT_ISLOW, JDITHER_FS, TRUE, TRUE, JCS_RGB}},
      {"16 colours",
       With([](auto& o) { o.NumOfColors = TNumOfColors::_16; }),
       {TRUE, 16, JDCT_ISLOW, JDITHER_FS, TRUE, TRUE, JCS_RGB}},
      {"true colour leaves quantisation off",
       With([](auto& o) { o.NumOfColors = TNumOfColors::TrueColor; }),
       {FALSE, 256, JDCT_ISLOW, JDITHER_FS, TRUE, TRUE, JCS_RGB}},
      {"fast integer DCT",
       With([](auto& o) { o.DCTMethod = TDCTMethod::FastInteg; }),
       {TRUE, 256, JDCT_IFAST, JDITHER_FS, TRUE, TRUE, JCS_RGB}},
      {"floating-point DCT",
       With([](auto& o) { o.DCTMethod = TDCTMethod::FloatingPoint; }),
       {TRUE, 256, JDCT_FLOAT, JDITHER_FS, TRUE, TRUE, JCS_RGB}},
      {"no dither",
       With([](auto& o) { o.Dither = TDither::None; }),
       {TRUE, 256, JDCT_ISLOW, JDITHER_NONE, TRUE, TRUE, JCS_RGB}},
      {"ordered dither",
       With([](auto& o) { o.Dither = TDither::Ordered; }),
       {TRUE, 256, JDCT_ISLOW, JDITHER_ORDERED, TRUE, TRUE, JCS_RGB}},
      {"fast processing overrides DCT and dither, keeps 256 when quantising",
       With([](auto& o) {
         // On their own, the two settings below give JDCT_FLOAT and JDITHER_NONE in the rows
         // above; getting JDCT_IFAST and JDITHER_ORDERED here shows that fast processing wins over
         // them.
         o.FastProcessing = true;
         o.DCTMethod = TDCTMethod::FloatingPoint;
         o.Dither = TDither::None;
       }),
       {TRUE, 256, JDCT_IFAST, JDITHER_ORDERED, FALSE, FALSE, JCS_RGB}},
      {"fast processing with 16 colours keeps 16",
       With([](auto& o) {
         o.FastProcessing = true;
         o.NumOfColors = TNumOfColors::_16;
       }),
       {TRUE, 16, JDCT_IFAST, JDITHER_ORDERED, FALSE, FALSE, JCS_RGB}},
      {"fast processing with true colour asks 216 but stays unquantised",
       kViewerDecodeOptions,
       {FALSE, 216, JDCT_IFAST, JDITHER_ORDERED, FALSE, FALSE, JCS_RGB}},
      {"gray scale",
       With([](auto& o) { o.GrayScale = true; }),
       {TRUE, 256, JDCT_ISLOW, JDITHER_FS, TRUE, TRUE, JCS_GRAYSCALE}},
      {"no smoothing turns off fancy upsampling only",
       With([](auto& o) { o.NoSmooth = true; }),
       {TRUE, 256, JDCT_ISLOW, JDITHER_FS, TRUE, FALSE, JCS_RGB}},
      {"one pass",
       With([](auto& o) { o.OnePass = true; }),
       {TRUE, 256, JDCT_ISLOW, JDITHER_FS, FALSE, TRUE, JCS_RGB}},
  };
  // From three components libjpeg picks RGB output by default, so the gray scale row has something
  // to change.
  const Bytes jpeg = MakeJpeg(Colour(16, 16));
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Neither the level set beforehand nor the one expected, so a level that is not reported back
    // fails the check.
    int trace = -1;
    EXPECT_EQ(Applied(jpeg, row.options, &trace), row.expected);
    EXPECT_EQ(trace, 0);
  }
}

}  // namespace
