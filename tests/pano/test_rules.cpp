// The numeric rules the warp's pixels depend on, and how a failing step ends.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "fpucontrol.h"
#include "panoscene.h"
#include "panostep.h"
#include "real48.h"

namespace {

constexpr long double kInf = std::numeric_limits<long double>::infinity();

long double Stored(long double value) {
  const std::optional<long double> stored = StoreReal48(value);
  EXPECT_TRUE(stored.has_value()) << static_cast<double>(value);
  return stored.value_or(-12345.0L);
}

TEST(Real48, Keeps40BitsAndRoundsHalvesAwayFromZero) {
  EXPECT_EQ(Stored(1.0L + 0x1p-39L), 1.0L + 0x1p-39L);  // 40 bits fit
  EXPECT_EQ(Stored(1.0L + 0x1p-40L), 1.0L + 0x1p-39L);  // a half goes up, not to even
  EXPECT_EQ(Stored(-(1.0L + 0x1p-40L)), -(1.0L + 0x1p-39L));
  EXPECT_EQ(Stored(1.0L + 0x1p-40L - 0x1p-63L), 1.0L);  // just below the half
  EXPECT_EQ(Stored(1.0L + 0x1p-39L + 0x1p-40L), 1.0L + 0x1p-38L);
  EXPECT_EQ(Stored(2.0L - 0x1p-41L), 2.0L);  // the carry moves into the next power of two
  EXPECT_EQ(Stored(0.0L), 0.0L);
}

TEST(Real48, BelowTwoToTheMinus128IsStoredAsZero) {
  EXPECT_EQ(Stored(0x1p-128L), 0x1p-128L);
  EXPECT_EQ(Stored(std::nextafter(0x1p-128L, 0.0L)), 0.0L);
  EXPECT_EQ(Stored(-0x1p-129L), 0.0L);
  EXPECT_EQ(Stored(0x1p-16400L), 0.0L);
}

TEST(Real48, TwoToThe127AfterRoundingOverflows) {
  const long double largest = (2.0L - 0x1p-39L) * 0x1p126L;
  EXPECT_EQ(Stored(largest), largest);
  EXPECT_EQ(Stored(-largest), -largest);
  EXPECT_FALSE(StoreReal48((2.0L - 0x1p-40L) * 0x1p126L).has_value());  // rounds to 2^127
  EXPECT_FALSE(StoreReal48(-0x1p127L).has_value());
  EXPECT_FALSE(StoreReal48(kInf).has_value());
  EXPECT_FALSE(StoreReal48(std::numeric_limits<long double>::quiet_NaN()).has_value());
}

TEST(ExtendedArithmetic, RoundGoesToTheEvenNeighbourWithinThe32BitRange) {
  EXPECT_EQ(RoundToInt32(2.5L), 2);
  EXPECT_EQ(RoundToInt32(3.5L), 4);
  EXPECT_EQ(RoundToInt32(-2.5L), -2);
  EXPECT_EQ(RoundToInt32(std::nextafter(2.5L, 3.0L)), 3);
  EXPECT_EQ(RoundToInt32(2147483647.49L), 2147483647);
  EXPECT_EQ(RoundToInt32(-2147483648.5L), -2147483648);  // the even end of the range
  EXPECT_FALSE(RoundToInt32(2147483647.5L).has_value());
  EXPECT_FALSE(RoundToInt32(-2147483649.0L).has_value());
  EXPECT_FALSE(RoundToInt32(std::numeric_limits<long double>::quiet_NaN()).has_value());
  EXPECT_FALSE(RoundToInt32(-kInf).has_value());
}

TEST(ExtendedArithmetic, DivisionByZeroAndZeroByZeroFail) {
  EXPECT_FALSE(DivideExtended(1.0L, 0.0L).has_value());
  EXPECT_FALSE(DivideExtended(-1.0L, -0.0L).has_value());
  EXPECT_FALSE(DivideExtended(0.0L, 0.0L).has_value());
  EXPECT_EQ(DivideExtended(0.0L, 3.0L), 0.0L);
  EXPECT_EQ(DivideExtended(1.0L, 4.0L), 0.25L);
}

TEST(ExtendedArithmetic, CurveShrinkIsTheNearestExtendedTo1Over101Hundredths) {
  // 0.99009900990099009900 to twenty places, and nearest: no neighbour is closer.
  const long double k = kCurveShrink;
  EXPECT_NEAR(static_cast<double>((k - 0.99009900990099009900L) * 1e20L), 0.0, 1.0);
  EXPECT_LT(std::fabs(std::fmal(k, 101.0L, -100.0L)),
            std::fabs(std::fmal(std::nextafter(k, 1.0L), 101.0L, -100.0L)));
  EXPECT_LT(std::fabs(std::fmal(k, 101.0L, -100.0L)),
            std::fabs(std::fmal(std::nextafter(k, 0.0L), 101.0L, -100.0L)));
}

TEST(PanoBounds, BottomUpRowsRunFromMinusHMinus1TimesWToWMinus1) {
  int pixel = 0;
  const PanoBounds b = BoundsOf(&pixel, -3, 3, 4);
  EXPECT_FALSE(b.Inside(-10));
  EXPECT_TRUE(b.Inside(-9));
  EXPECT_TRUE(b.Inside(2));
  EXPECT_FALSE(b.Inside(3));
  const PanoBounds topDown = BoundsOf(&pixel, 3, 3, 4);
  EXPECT_FALSE(topDown.Inside(-1));
  EXPECT_TRUE(topDown.Inside(11));
  EXPECT_FALSE(topDown.Inside(12));
  // Rows 4 apart, 3 wide: every fourth index belongs to no pixel.
  const PanoBounds padded = BoundsOf(&pixel, -4, 3, 2);
  EXPECT_TRUE(padded.Inside(-4));
  EXPECT_TRUE(padded.Inside(-2));
  EXPECT_FALSE(padded.Inside(-1));
  EXPECT_TRUE(padded.Inside(0));
  EXPECT_FALSE(padded.Inside(3));
  EXPECT_FALSE(BoundsOf(nullptr, -3, 3, 4).Inside(0));
  EXPECT_FALSE(BoundsOf(&pixel, -3, 0, 4).Inside(0));
}

// Span = ((img1.Height / imgpan.Height) x imgpan.Width) x 2: 1/4 x 5 x 2 = 2.5 and 1/4 x 7 x 2
// = 3.5; the centre column rounds the half to the even neighbour.
TEST(PanoRound, TheCentreColumnRoundsHalvesToEven) {
  for (const auto& [width, column] : {std::pair{5, 2}, std::pair{7, 4}}) {
    PanoScene scene(64, 16, 64, 16);
    scene.input.img1 = {64, 1};
    scene.input.imgpan = {width, 4};
    scene.PanoOffset = -1;
    ASSERT_EQ(RenderPanoTickLiteral(scene.Input(), scene.PanoOffset), PanoTickStatus::Drawn);
    EXPECT_EQ(SourceColumnOf(scene.view.At(width / 2, 0)), column) << width;
  }
}

TEST(PanoRound, ColumnsOutsideThe32BitRangeFailEveryStep) {
  PanoScene scene(64, 16, 64, 16);
  scene.input.img1 = {64, 16};
  scene.input.imgpan = {20, 4};
  scene.input.SlideStretch = std::numeric_limits<std::int32_t>::min();  // Span above 2^31
  ASSERT_EQ(RenderPanoTickLiteral(scene.Input(), scene.PanoOffset), PanoTickStatus::Drawn);
  for (std::uint32_t pixel : scene.view.memory) ASSERT_EQ(pixel, kUndrawn);
}

// With img1.Height 0 every RowOffset update divides by zero. The left half has moved
// ColumnPos on before it fails, so its columns go on changing; the right half fails before
// ColumnPos and repeats its first column.
TEST(PanoFailure, AFailingUpdateKeepsWhatTheStepUpdatedBefore) {
  PanoScene scene(64, 16, 64, 16);
  scene.input.img1 = {64, 0};
  scene.input.imgpan = {20, 4};
  scene.input.SlideStretch = -10;  // Span = 0 x 20 x 2 + 10
  scene.PanoOffset = 29;
  ASSERT_EQ(RenderPanoTickLiteral(scene.Input(), scene.PanoOffset), PanoTickStatus::Drawn);
  // Left: j = 0 fails at ColumnPos (10 / (0 + 0)), j = 1 moves it to 10 - 10 / 1 = 0, j = 2
  // to 0 - 10 / 2 = -5. The source row is Round(0 - (0 - 2)) = 2 throughout.
  EXPECT_EQ(scene.view.At(9, 0), SourcePixel(40, 2));
  EXPECT_EQ(scene.view.At(8, 0), SourcePixel(30, 2));
  EXPECT_EQ(scene.view.At(7, 0), SourcePixel(25, 2));
  for (int x = 10; x <= 20; ++x) EXPECT_EQ(scene.view.At(x, 0), SourcePixel(40, 2)) << x;
}

// A view index outside the buffer freezes the working values while the view column moves on:
// the first step inside shows the centre's source column, and the next one divides by the
// step's own j.
TEST(PanoFailure, AFailedViewIndexFreezesTheValuesAndALaterStepDraws) {
  PanoScene scene(3390, 678, 300, 678);
  scene.input.img1 = {3390, 2};
  scene.input.imgpan = {1040, 2};  // row 0 alone; Span 2080, SourceHeight 2
  ASSERT_EQ(RenderPanoTickLiteral(scene.Input(), scene.PanoOffset), PanoTickStatus::Drawn);
  // Steps 0 to 220 (columns 520 to 300) lie beyond the buffer's last index.
  EXPECT_EQ(scene.view.At(299, 0), SourcePixel(2081, 2));
  // ColumnPos 2080 - 2080 / (4 + 221) = 2070.76, not the 1560 of step 1.
  EXPECT_EQ(scene.view.At(298, 0), SourcePixel(2072, 2));
}

TEST(PanoSetUp, ZeroHighViewFailsAfterAdvancingTheOffset) {
  PanoScene scene;
  scene.input.imgpan = {1040, 0};
  scene.PanoOffset = 3390;
  EXPECT_EQ(RenderPanoTickLiteral(scene.Input(), scene.PanoOffset), PanoTickStatus::SetupFailed);
  EXPECT_EQ(scene.PanoOffset, 3391);
}

TEST(PanoSetUp, LiteralRefusesAnFpuNotSetToExtendedPrecision) {
  PanoScene scene;
  std::uint16_t saved = 0;
  asm volatile("fnstcw %0" : "=m"(saved));
  const std::uint16_t doublePrecision = (saved & ~0x0300) | 0x0200;
  asm volatile("fldcw %0" : : "m"(doublePrecision));
  const bool exact = ExtendedControlIsExact();
  const PanoTickStatus status = RenderPanoTickLiteral(scene.Input(), scene.PanoOffset);
  asm volatile("fldcw %0" : : "m"(saved));
  EXPECT_FALSE(exact);
  EXPECT_EQ(status, PanoTickStatus::ArithmeticNotExact);
  EXPECT_EQ(scene.PanoOffset, 0);
  EXPECT_TRUE(ExtendedControlIsExact());
}

}  // namespace
