// The literal renderer against the worked example and the edge cases of the warp.
#include <gtest/gtest.h>

#include <vector>

#include "panoscene.h"

namespace {

// Renders small scenes with the literal renderer and checks the resulting pixels, the per-step
// trace and the updated PanoOffset. Source pixels encode their own row and column, so a view pixel
// tells which source pixel was read. A test sets up a scene, passes it to Trace for one tick and
// then reads the view, which the tick changes in place along with PanoOffset. Each tick adds
// ScrollSpeed before drawing, so expected columns use the offset after the tick.
std::vector<PanoStepTrace> Trace(PanoScene& scene) {
  std::vector<PanoStepTrace> steps;
  // The lambda captures nothing, so it converts to a plain function pointer; the vector travels
  // through the context pointer instead.
  const auto record = [](void* context, const PanoStepTrace& step) {
    static_cast<std::vector<PanoStepTrace>*>(context)->push_back(step);
  };
  EXPECT_EQ(RenderPanoTickLiteral(scene.Input(), scene.PanoOffset, record, &steps),
            PanoTickStatus::Drawn);
  return steps;
}

// Returns the first match in a linear search. The reference points into `steps`, so the vector
// must outlive it.
const PanoStepTrace& Step(const std::vector<PanoStepTrace>& steps, bool right, int y, int j) {
  for (const PanoStepTrace& s : steps)
    if (s.rightHalf == right && s.y == y && s.j == j) return s;
  // Static, so the reference returned after a miss stays valid; the miss is recorded as a failure
  // and the test runs on with zeros.
  static const PanoStepTrace none{};
  ADD_FAILURE() << "no step " << right << " " << y << " " << j;
  return none;
}

// A source column is ColumnPos rounded, plus the PanoOffset of 1: 2078.466077 gives 2078 and then
// 2079, while 2081.533923 gives 2082 and then 2083. The row is 339 - 337 = 2. Both halves begin at
// view column 520 with the same source column.
TEST(PanoLiteral, WorkedExampleTable) {
  PanoScene scene;
  const std::vector<PanoStepTrace> steps = Trace(scene);
  EXPECT_EQ(scene.PanoOffset, 1);
  EXPECT_EQ(Step(steps, false, 0, 0).RowOffset, 337.0L);
  EXPECT_EQ(Step(steps, false, 0, 0).Curve, 400.0L);
  EXPECT_EQ(Step(steps, true, 0, 0).Curve, 200.0L);
  struct Row {
    bool right;
    int j, viewColumn;
    double ColumnPos;
    int sourceColumn;
  };
  for (const Row& r :
       {Row{false, 0, 520, 2080, 2081}, Row{false, 1, 519, 2078.466077, 2079},
        Row{false, 2, 518, 2076.933284, 2078}, Row{false, 3, 517, 2075.401620, 2076},
        Row{true, 0, 520, 2080, 2081}, Row{true, 1, 521, 2081.533923, 2083},
        Row{true, 2, 522, 2083.066716, 2084}, Row{true, 3, 523, 2084.598380, 2086}}) {
    SCOPED_TRACE(testing::Message() << (r.right ? "right " : "left ") << r.j);
    // The table has six decimals, so half a unit of the last one is the most that rounding can
    // account for.
    EXPECT_NEAR(static_cast<double>(Step(steps, r.right, 0, r.j).ColumnPos), r.ColumnPos, 5e-7);
    EXPECT_EQ(scene.view.At(r.viewColumn, 0), SourcePixel(r.sourceColumn, 2));
    // Row 1 takes the same columns from source row 3.
    EXPECT_EQ(scene.view.At(r.viewColumn, 1), SourcePixel(r.sourceColumn, 3));
  }
}

TEST(PanoLiteral, TopRowConvergesFromRow2To23LeftAnd43Right) {
  PanoScene scene;
  Trace(scene);
  // The search for a step backwards starts at row 2, the row of the shared centre column; rows may
  // repeat but must not fall. The left half's Curve of 400 is twice the right's, so its rows move
  // more slowly towards the middle.
  int previous = 2;
  for (int x = 520; x >= 0; --x) {  // left half, outward
    const int row = SourceRowOf(scene.view.At(x, 0));
    EXPECT_GE(row, previous) << x;
    previous = row;
  }
  EXPECT_EQ(previous, 23);
  previous = 2;
  for (int x = 520; x <= 1040; ++x) {  // right half, outward, one column past the view
    const int row = SourceRowOf(scene.view.At(x, 0));
    EXPECT_GE(row, previous) << x;
    previous = row;
  }
  EXPECT_EQ(previous, 43);
  EXPECT_EQ(scene.view.At(1041, 0), kUndrawn);
}

TEST(PanoLiteral, Row676ReadsRow678UndrawnUntilTheOffsetCarriesItIntoRow677) {
  PanoScene scene;
  Trace(scene);
  // Steps further out would move back towards the middle row, so untouched columns all the way to
  // the edge show that a half stops at its first failing step.
  for (int x = 0; x <= 1040; ++x) EXPECT_EQ(scene.view.At(x, 676), kUndrawn) << x;

  PanoScene turned;
  turned.PanoOffset = 1999;
  Trace(turned);
  // Rows are stored bottom up, so row 678 would begin at index -3390. Column 2080 + 2000 = 4080
  // brings the index to 690, which is inside row 677, the first row in memory.
  ASSERT_EQ(turned.PanoOffset, 2000);
  // Source columns 3390 and up of row 678 are columns of row 677: the centre reads column
  // 2080 + 2000 - 3390 there, and every step draws.
  EXPECT_EQ(turned.view.At(520, 676), SourcePixel(690, 677));
  for (int x = 0; x <= 1040; ++x) ASSERT_NE(turned.view.At(x, 676), kUndrawn) << x;
  // The last row is never written.
  for (int x = 0; x <= 1040; ++x) EXPECT_EQ(turned.view.At(x, 677), kUndrawn) << x;
}

TEST(PanoLiteral, Angle1ReachesTheMiddleRow228StepsLeftAnd168Right) {
  PanoScene scene;
  scene.input.SlideAngle = 1;
  Trace(scene);
  // Steps 227 and 167 are still off the middle row, and the loops below find steps 228 and 168 on
  // it, so together they fix the exact step of arrival. The loops also check that no later step
  // leaves row 339.
  EXPECT_NE(SourceRowOf(scene.view.At(520 - 227, 0)), 339);
  EXPECT_NE(SourceRowOf(scene.view.At(520 + 167, 0)), 339);
  for (int y = 0; y <= 675; ++y) {  // row 676 is not drawn
    for (int x = 520 - 228; x >= 0; --x) ASSERT_EQ(SourceRowOf(scene.view.At(x, y)), 339) << x;
    for (int x = 520 + 168; x <= 1040; ++x) ASSERT_EQ(SourceRowOf(scene.view.At(x, y)), 339) << x;
  }
}

// `before` and `after` are PanoOffset around one tick. `name` becomes part of the test's name, so
// it may hold only letters and digits and must be unique.
struct Wrap {
  const char* name;
  std::int32_t before, speed, after;
};

class PanoOffsetWrap : public testing::TestWithParam<Wrap> {};

// Both 0 and the width are valid offsets. 3390 + 4 passes the width and becomes 0, not 4; 1 - 3
// falls below zero and becomes 3390, not 3388; 3389 + 1 equals the width and is kept.
TEST_P(PanoOffsetWrap, WrapsWithoutKeepingTheRemainder) {
  PanoScene scene;
  scene.PanoOffset = GetParam().before;
  scene.input.ScrollSpeed = GetParam().speed;
  Trace(scene);
  EXPECT_EQ(scene.PanoOffset, GetParam().after);
}

INSTANTIATE_TEST_SUITE_P(Cases, PanoOffsetWrap,
                         testing::Values(Wrap{"PastTheWidthBecomes0", 3390, 4, 0},
                                         Wrap{"BelowZeroBecomesTheWidth", 0, -1, 3390},
                                         Wrap{"NegativeSpeedBelowZero", 1, -3, 3390},
                                         Wrap{"TheWidthItselfStays", 3389, 1, 3390},
                                         Wrap{"ZeroStays", 1, -1, 0}),
                         [](const testing::TestParamInfo<Wrap>& info) { return info.param.name; });

TEST(PanoLiteral, OffsetAtTheWidthShowsTheSameColumnsOneRowHigher) {
  PanoScene atZero, atWidth;
  // Both start one below the wanted offset because the tick adds the speed of 1 before drawing.
  atZero.PanoOffset = -1;
  atWidth.PanoOffset = 3389;
  Trace(atZero);
  Trace(atWidth);
  ASSERT_EQ(atZero.PanoOffset, 0);
  ASSERT_EQ(atWidth.PanoOffset, 3390);
  for (int y = 1; y <= 675; y += 97)
    for (int x = 0; x <= 1040; x += 13)
      EXPECT_EQ(atWidth.view.At(x, y), atZero.view.At(x, y) - 65536u) << x << " " << y;
}

// The last view row is never drawn, which leaves no rows at height 1. The tick still reports Drawn
// and still advances PanoOffset.
TEST(PanoLiteral, OnePixelHighViewDrawsNothing) {
  PanoScene scene;
  scene.input.imgpan = {1040, 1};
  const std::vector<PanoStepTrace> steps = Trace(scene);
  EXPECT_TRUE(steps.empty());
  EXPECT_EQ(scene.PanoOffset, 1);
  for (std::uint32_t pixel : scene.view.memory) ASSERT_EQ(pixel, kUndrawn);
}

TEST(PanoLiteral, EvenAndOddWidthsGiveEachHalfItsColumns) {
  for (const int width : {1040, 1041}) {
    SCOPED_TRACE(width);
    PanoScene scene;
    scene.input.imgpan = {width, 678};
    const std::vector<PanoStepTrace> steps = Trace(scene);
    std::int64_t left = 0, right = 0;
    for (const PanoStepTrace& s : steps)
      if (s.y == 0) ++(s.rightHalf ? right : left);
    // Both widths have their centre at column 520, so the left half covers 520 down to 0. The
    // right half runs from 520 to the width itself: 1040 - 520 + 1 = 521 steps, or 522 for width
    // 1041.
    EXPECT_EQ(left, 521);
    EXPECT_EQ(right, width == 1040 ? 521 : 522);
    // Columns 0 to imgpan.Width are written, the centre one by the right half last.
    for (int x = 0; x <= width; ++x) ASSERT_NE(scene.view.At(x, 0), kUndrawn) << x;
    EXPECT_EQ(scene.view.At(width + 1, 0), kUndrawn);
  }
}

TEST(PanoLiteral, ViewBufferAsWideAsTheViewTakesTheLastColumnIntoTheRowAbove) {
  PanoScene wide;
  Trace(wide);
  PanoScene narrow(3390, 678, 1040, 678);
  Trace(narrow);
  for (int y = 0; y < 678; ++y) {
    for (int x = 1; x < 1040; ++x) ASSERT_EQ(narrow.view.At(x, y), wide.view.At(x, y));
    // Column 1040 of row y + 1 is column 0 of row y; in row 0 it lies outside and fails, and
    // row 676 fails throughout, leaving the left half's pixel.
    const bool overwritten = y + 1 <= 676 && wide.view.At(1040, y + 1) != kUndrawn;
    const std::uint32_t expected = overwritten ? wide.view.At(1040, y + 1) : wide.view.At(0, y);
    ASSERT_EQ(narrow.view.At(0, y), expected) << y;
  }
}

TEST(PanoLiteral, Span0ReadsEveryPixelFromColumnPanoOffset) {
  PanoScene scene;
  scene.input.SlideStretch = 2 * 1040;
  scene.PanoOffset = 41;
  Trace(scene);
  // Column 42 is the offset 41 plus the tick's 1, with ColumnPos adding nothing at any step.
  for (int y = 0; y <= 675; ++y)
    for (int x = 0; x <= 1040; ++x) ASSERT_EQ(SourceColumnOf(scene.view.At(x, y)), 42);
}

}  // namespace
