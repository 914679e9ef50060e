#include <gtest/gtest.h>
#include <QImage>

#include "sliderfixture.h"
#include "sliderimages.h"

namespace {

const QRgb kK = qRgb(0, 0, 0);
const QRgb kD = qRgb(0x80, 0x80, 0x80);
const QRgb kL = qRgb(0xC0, 0xC0, 0xC0);

using SliderModel = SliderTest;

TEST_F(SliderModel, ConstructionDefaults) {
  TSlider* s = MakeSlider();
  TSlider fresh;
  EXPECT_EQ(fresh.size(), QSize(140, 40));
  EXPECT_EQ(s->Orientation(), soHorizontal);
  EXPECT_EQ(s->Options(), (TSliderOptions{soShowFocus, soShowPoints, soSmooth}));
  EXPECT_EQ(s->EdgeSize(), 2);
  EXPECT_EQ(s->NumThumbStates(), 2);
  EXPECT_EQ(s->MinValue(), 0);
  EXPECT_EQ(s->MaxValue(), 100);
  EXPECT_EQ(s->Increment(), 10);
  EXPECT_EQ(s->Value(), 0);
  EXPECT_TRUE(s->TabStop());
  EXPECT_EQ(Peer::UserImages(s), 0);
  EXPECT_FALSE(Peer::Focused(s) || Peer::Tracking(s) || Peer::MouseHeld(s) ||
               Peer::TimerRunning(s));
  EXPECT_EQ(Peer::Thumb(s)->size(), QSize(9, 17));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(s->Image(i), LoadSliderBitmap(DefaultImageName(i))) << i;
}

// The main window's three sliders, with their positions and round trips.
TEST_F(SliderModel, WindowSlidersLayoutAndMapping) {
  TSlider* speed = MakeWindowSlider(310, 25, -100, 100);
  EXPECT_EQ(Peer::Ruler(speed).size(), QSize(298, 10));
  EXPECT_EQ(Peer::RulerPos(speed), QPoint(6, 9));
  EXPECT_EQ(Peer::Thumb(speed)->geometry(), QRect(150, 6, 9, 17));  // 144.5 rounds to 144
  EXPECT_EQ(Peer::PointsOrigin(speed), 24);
  EXPECT_EQ(speed->TrackLength(), 289);

  TSlider* stretch = MakeWindowSlider(100, 25, -3000, 3000);
  EXPECT_EQ(stretch->TrackLength(), 79);
  EXPECT_EQ(stretch->ValueToPixel(0), 46);  // 39.5 rounds to 40
  EXPECT_EQ(Peer::Thumb(stretch)->x(), 46);
  EXPECT_EQ(stretch->PixelToValue(46), 38);
  EXPECT_EQ(stretch->PixelToValue(47), 114);

  TSlider* angle = MakeWindowSlider(86, 25, 1, 3000, 2000);
  EXPECT_EQ(angle->TrackLength(), 65);
  EXPECT_EQ(angle->ValueToPixel(2000), 49);
  EXPECT_EQ(Peer::Thumb(angle)->x(), 49);
  EXPECT_EQ(angle->PixelToValue(49), 1985);
}

TEST_F(SliderModel, VerticalMapsMinimumToBottom) {
  TSlider* s = MakeSlider(40, 140);
  s->setOrientation(soVertical);
  EXPECT_EQ(Peer::Thumb(s)->size(), QSize(17, 9));
  EXPECT_EQ(Peer::Ruler(s).size(), QSize(8, 128));
  // The strip is narrower than the thumb: the thumb hangs from the margin, the strip centred.
  EXPECT_EQ(Peer::Thumb(s)->x(), 6);
  EXPECT_EQ(Peer::RulerPos(s), QPoint(10, 6));
  EXPECT_EQ(Peer::PointsOrigin(s), 24);
  EXPECT_EQ(Peer::Thumb(s)->y(), 140 - 6 - 9);
  s->SetValue(100);
  EXPECT_EQ(Peer::Thumb(s)->y(), 6);
  EXPECT_EQ(s->PixelToValue(6), 100);
  EXPECT_EQ(s->PixelToValue(125), 0);
}

TEST_F(SliderModel, SetValueClampsAndReportsOnlyChanges) {
  TSlider* s = MakeSlider();
  ChangeLog log(s);
  s->SetValue(s->MaxValue() + 50);
  s->SetValue(s->MaxValue() + 50);
  s->SetValue(100);
  s->SetValue(-7);
  EXPECT_EQ(log.values, (std::vector<int>{100, 0}));
}

TEST_F(SliderModel, ValueOffTheGridKeepsItsNumberButDrawsTheGridPosition) {
  TSlider* s = MakeSlider();
  s->setOptions({});
  s->SetValue(15);
  EXPECT_EQ(s->Value(), 15);
  EXPECT_EQ(Peer::Thumb(s)->x(), s->ValueToPixel(10));
  s->setOptions({soSmooth});
  s->SetValue(16);
  s->SetValue(15);
  EXPECT_EQ(Peer::Thumb(s)->x(), s->ValueToPixel(15));
}

// Each row applies one setter to the state left by the rows before it.
TEST_F(SliderModel, RangeAndIncrementSetterRules) {
  enum Field { kMin, kMax, kInc };
  struct Row {
    Field field;
    int value;
    int min, max, inc;
  };
  const Row rows[] = {
      {kMin, 200, 0, 100, 10},  // above MaxValue - Increment
      {kMin, 90, 90, 100, 10}, {kMin, 91, 90, 100, 10}, {kMax, 99, 90, 100, 10},
      {kInc, 0, 90, 100, 10},  {kInc, -5, 90, 100, 10}, {kMax, 91, 90, 100, 10},
      {kInc, 1, 90, 100, 1},   {kMax, 91, 90, 91, 1},   {kMin, 91, 90, 91, 1},
      {kMin, -50, -50, 91, 1},
  };
  TSlider* s = MakeSlider();
  for (const Row& row : rows) {
    switch (row.field) {
      case kMin:
        s->setMinValue(row.value);
        break;
      case kMax:
        s->setMaxValue(row.value);
        break;
      case kInc:
        s->setIncrement(row.value);
        break;
    }
    EXPECT_EQ(s->MinValue(), row.min) << row.field << " := " << row.value;
    EXPECT_EQ(s->MaxValue(), row.max) << row.field << " := " << row.value;
    EXPECT_EQ(s->Increment(), row.inc) << row.field << " := " << row.value;
  }
}

TEST_F(SliderModel, RaisingMinimumWaitsForTheNextLayoutToClamp) {
  TSlider* s = MakeSlider();
  s->SetValue(20);
  const int thumbX = Peer::Thumb(s)->x();
  ChangeLog log(s);
  s->setMinValue(50);
  EXPECT_EQ(s->Value(), 20);
  EXPECT_EQ(Peer::Thumb(s)->x(), thumbX);
  EXPECT_TRUE(log.values.empty());
  s->resize(150, 40);
  EXPECT_EQ(s->Value(), 50);
  EXPECT_EQ(Peer::Thumb(s)->x(), 6);
  EXPECT_EQ(log.values, (std::vector<int>{50}));
}

TEST_F(SliderModel, IncrementChangeReappliesTheValue) {
  TSlider* s = MakeSlider();
  s->setOptions({});
  s->SetValue(15);
  s->setIncrement(20);
  EXPECT_EQ(s->Value(), 15);
  EXPECT_EQ(Peer::Thumb(s)->x(), s->ValueToPixel(0));
}

TEST_F(SliderModel, EdgeSizeMustLeaveRoomOnTheRuler) {
  TSlider* s = MakeSlider();
  s->setEdgeSize(5);  // 10 is not less than the 10-pixel ruler
  EXPECT_EQ(s->EdgeSize(), 2);
  s->setEdgeSize(4);
  EXPECT_EQ(s->EdgeSize(), 4);
  s->setOrientation(soVertical);  // the vertical ruler is 10 high as well
  s->setEdgeSize(5);
  EXPECT_EQ(s->EdgeSize(), 4);
}

TEST_F(SliderModel, SingleThumbStateShowsTheWholeImageWithoutRelayout) {
  TSlider* s = MakeWindowSlider(310, 25, -100, 100);
  s->setNumThumbStates(1);
  EXPECT_EQ(Peer::Thumb(s)->size(), QSize(18, 17));
  EXPECT_EQ(Peer::Thumb(s)->x(), 150);
  EXPECT_EQ(s->TrackLength(), 298 - 18);
  Peer::Relayout(s);
  EXPECT_EQ(Peer::Thumb(s)->x(), s->ValueToPixel(0));
}

// Row 3 of the default horizontal ruler reads D K K K K K K K K L: it shows where each copy
// of the image and each cap falls in the strip.
QRgb RulerRow3(int imageColumn) {
  return imageColumn == 0 ? kD : imageColumn == 9 ? kL : kK;
}

TEST_F(SliderModel, RulerCompositionRepeatsTheImageBetweenItsCaps) {
  struct Row {
    int width, edge;
    int (*column)(int x);  // the image column expected at strip column x
  };
  const Row rows[] = {
      // 29 whole copies, then the image's last 8 pixels.
      {310, 0, [](int x) { return x < 290 ? x % 10 : x - 288; }},
      // Start cap, middle 6 pixels repeated, end cap.
      {310, 2, [](int x) { return x < 2      ? x
                                  : x >= 296 ? x - 288
                                             : 2 + (x - 2) % 6; }},
      // An exact multiple: whole copies only.
      {312, 0, [](int x) { return x % 10; }},
      // Shorter than the image: the first segment cut off, no end cap.
      {19, 2, [](int x) { return x; }},
  };
  for (const Row& row : rows) {
    TSlider* s = MakeSlider(row.width, 25);
    s->setEdgeSize(row.edge);
    const QImage& strip = Peer::Ruler(s);
    ASSERT_EQ(strip.size(), QSize(row.width - 12, 10));
    for (int x = 0; x < strip.width(); ++x) {
      ASSERT_EQ(strip.pixel(x, 3), RulerRow3(row.column(x)))
          << "width " << row.width << " edge " << row.edge << " x " << x;
      ASSERT_EQ(strip.pixel(x, 0), kSliderKeyColor);
      ASSERT_EQ(strip.pixel(x, 5), qRgb(0xFF, 0xFF, 0xFF));
    }
  }
}

TEST_F(SliderModel, VerticalRulerRepeatsAlongY) {
  TSlider* s = MakeSlider(40, 40);
  s->setOrientation(soVertical);
  // Strip 28 long, edge 2: rows 0..7 of the image, then 2..7 three times... then 8, 9.
  const QImage& strip = Peer::Ruler(s);
  ASSERT_EQ(strip.size(), QSize(8, 28));
  EXPECT_EQ(strip.pixel(3, 0), kL);  // image row 0 reads ..DLLo..
  EXPECT_EQ(strip.pixel(3, 1), kK);
  EXPECT_EQ(strip.pixel(3, 26), kK);  // image row 8
  EXPECT_EQ(strip.pixel(3, 27), kD);  // image row 9 reads ..DDDo..
}

// Sizes and edge sizes outside the working range stay safe: no division by a track length of
// zero or less and no read outside the ruler image.
TEST_F(SliderModel, DegenerateSizesAndEdgesStaySafe) {
  TSlider* narrow = MakeSlider(12, 25);
  EXPECT_EQ(Peer::Ruler(narrow).width(), 0);
  EXPECT_EQ(Peer::RulerPos(narrow), QPoint(6, 9));  // placed by the image's thickness all the same
  EXPECT_EQ(narrow->TrackLength(), -9);
  EXPECT_EQ(narrow->PixelToValue(40), 0);  // no track: every position is MinValue
  narrow->SetValue(50);
  EXPECT_EQ(narrow->Value(), 50);

  TSlider* flat = MakeSlider(40, 12);
  flat->setOrientation(soVertical);
  EXPECT_EQ(Peer::Ruler(flat).height(), 0);
  EXPECT_EQ(Peer::RulerPos(flat), QPoint(10, 6));

  TSlider* exact = MakeSlider(21, 25);
  EXPECT_EQ(exact->TrackLength(), 0);
  EXPECT_EQ(exact->PixelToValue(6), 0);
  EXPECT_EQ(Peer::Thumb(exact)->x(), 6);

  TSlider* negative = MakeSlider(60, 25);
  negative->setEdgeSize(-3);  // passes the setter's test
  EXPECT_EQ(negative->EdgeSize(), -3);
  // Composed as with edge 0: whole copies, then the image's last 8 pixels.
  for (int x = 0; x < 48; ++x)
    ASSERT_EQ(Peer::Ruler(negative).pixel(x, 3), RulerRow3(x < 40 ? x % 10 : x - 38)) << x;

  TSlider* thin = MakeSlider(60, 25);
  thin->setEdgeSize(4);
  const QImage small = LoadSliderBitmap("W95_HRL").copy(0, 0, 6, 10);  // not longer than 2 x 4
  thin->SetImage(1, &small);
  EXPECT_EQ(Peer::Ruler(thin).size(), QSize(48, 10));
  EXPECT_EQ(Peer::Ruler(thin).pixel(0, 3), kD);
}

}  // namespace
