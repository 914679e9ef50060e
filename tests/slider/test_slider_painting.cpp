/*
 * Checks the slider's pictures, its cursor and its painting, pixel by pixel, against drawings kept
 * as rows of characters. Colour turns a character into a colour, and the caller passes the one
 * expected where the drawing has a '.', so the same drawing serves for the raw image and for the
 * painted control. The fixture makes the sliders and Grab paints one into a QImage, so colour,
 * options and range have to be set before the grab.
 */
#include <gtest/gtest.h>
#include <QBitmap>
#include <QCoreApplication>
#include <QCursor>
#include <QPainter>
#include <QTest>
#include <map>
#include <string>
#include <vector>

#include "core/exception.h"
#include "drawtransparent.h"
#include "sliderfixture.h"
#include "sliderimages.h"
#include "widgets/tapplication.h"

namespace {

using Rows = std::vector<std::string>;

// The built-in pictures as drawn: '.' olive (transparent), K black, D dark grey, L light grey,
// o white.
const std::map<std::string, Rows> kPictures = {
    {"W95_HTB",
     {
         "ooooooooKooooooooK",
         "oLLLLLLDKoLLLLLLDK",
         "oLLLLLLDKoLoLoLoDK",
         "oLLLLLLDKoLLoLoLDK",
         "oLLLLLLDKoLoLoLoDK",
         "oLLLLLLDKoLLoLoLDK",
         "oLLLLLLDKoLoLoLoDK",
         "oLLLLLLDKoLLoLoLDK",
         "oLLLLLLDKoLoLoLoDK",
         "oLLLLLLDKoLLoLoLDK",
         "oLLLLLLDKoLoLoLoDK",
         "oLLLLLLDKoLLoLoLDK",
         "oLLLLLLDKoLoLoLoDK",
         ".oLLLLDK..oLoLoDK.",
         "..oLLDK....oLoDK..",
         "...oDK......oDK...",
         "....K........K....",
     }},
    {"W95_HRL",
     {
         "..........",
         "..........",
         "DDDDDDDDDD",
         "DKKKKKKKKL",
         "DLLLLLLLLL",
         "oooooooooo",
         "..........",
         "..........",
         "..........",
         "..........",
     }},
    {"W95_VTB",
     {
         "KKKKKKKKKKKKK....KKKKKKKKKKKKK....",
         "oDDDDDDDDDDDDK...oDDDDDDDDDDDDK...",
         "oLLLLLLLLLLLLDK..oLoLoLoLoLoLoDK..",
         "oLLLLLLLLLLLLLDK.oLLoLoLoLoLoLoDK.",
         "oLLLLLLLLLLLLLLDKoLoLoLoLoLoLoLoDK",
         "oLLLLLLLLLLLLLLo.oLLoLoLoLoLoLoLo.",
         "oLLLLLLLLLLLLLo..oLoLoLoLoLoLoLo..",
         "oLLLLLLLLLLLLo...oLLLLLLLLLLLLo...",
         "ooooooooooooo....ooooooooooooo....",
     }},
    {"W95_VRL",
     {
         "..DLLo..",
         "..DKLo..",
         "..DKLo..",
         "..DKLo..",
         "..DKLo..",
         "..DKLo..",
         "..DKLo..",
         "..DKLo..",
         "..DKLo..",
         "..DDDo..",
     }},
};

// Rows 16 to 31 and columns 0 to 14 of the 32 by 32 cursor; the rest of the cursor is transparent.
// The hot spot at 6,16 is the first K of the first row, the tip of the finger.
const Rows kHandLowerLeft = {
    "......KK.......", ".....KooK......", ".....KooK......", ".....KooK......",
    ".....KooK......", ".....KooK......", ".KK..KooKKKK...", "KooK.KooKoKoKK.",
    ".KooKKooKoKoKoK", "..KooKooooooKoK", "..KooKooooooooK", "...KooooooooooK",
    "....KoooooooooK", "....KooooooooK.", ".....KoooooooK.", ".....KoooooooK.",
};

// The colour of a picture character; `transparent` stands for '.'.
QRgb Colour(char c, QRgb transparent) {
  switch (c) {
    case 'K':
      return qRgb(0, 0, 0);
    case 'D':
      return qRgb(0x80, 0x80, 0x80);
    case 'L':
      return qRgb(0xC0, 0xC0, 0xC0);
    case 'o':
      return qRgb(0xFF, 0xFF, 0xFF);
    default:
      return transparent;
  }
}

// The row is picked first, so y comes before x in the indexing. An unknown picture name throws
// from at(), but x and y are not checked, so callers keep them inside the drawing.
char At(const std::string& picture, int x, int y) {
  return kPictures.at(picture)[y][x];
}

const QRgb kOlive = qRgb(0x80, 0x80, 0x00);
// None of the drawings' colours equals this one, so a pixel that shows it cannot have come from a
// picture.
const QRgb kBackground = qRgb(0x12, 0x34, 0x56);

TEST(SliderPictures, DefaultImagesMatchTheDrawings) {
  for (const auto& [name, rows] : kPictures) {
    const QImage image = LoadSliderBitmap(name.c_str());
    // ASSERT ends the test on a wrong size, which keeps the loops below from indexing past the
    // rows.
    ASSERT_EQ(image.size(), QSize(static_cast<int>(rows[0].size()), static_cast<int>(rows.size())))
        << name;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        ASSERT_EQ(image.pixel(x, y), Colour(rows[y][x], kOlive)) << name << " " << x << "," << y;
  }
  // A name without a picture gives a null image, not an exception.
  EXPECT_TRUE(LoadSliderBitmap("W95_XYZ").isNull());
}

TEST(SliderPictures, HandCursorIsThePointingHand) {
  const QCursor hand = ScreenCursor(crSliderHand);
  EXPECT_EQ(hand.hotSpot(), QPoint(6, 16));
  // In a cursor's bitmaps colour 1 (black) marks a black pixel and, in the mask, an opaque one.
  const QImage bits = hand.bitmap().toImage().convertToFormat(QImage::Format_RGB32);
  const QImage mask = hand.mask().toImage().convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(bits.size(), QSize(32, 32));
  ASSERT_EQ(mask.size(), QSize(32, 32));
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      // The drawing is 15 columns wide, so column 15 already counts as transparent. The checks on
      // y and x come before the indexing and keep it in range.
      const char c = y >= 16 && x < 15 ? kHandLowerLeft[y - 16][x] : '.';
      ASSERT_EQ(mask.pixel(x, y) == qRgb(0, 0, 0), c != '.') << x << "," << y;
      // The colour bit is compared under opaque pixels only, since the drawing says nothing about
      // it elsewhere.
      if (c != '.') {
        ASSERT_EQ(bits.pixel(x, y) == qRgb(0, 0, 0), c == 'K') << x << "," << y;
      }
    }
  }
}

TEST(DrawTransparentCopy, KeyPixelsLeaveTheDestination) {
  const QImage source = ImageFromRows({"K.o", ".LD"});
  const QImage before = source.copy();
  const QRgb blue = qRgb(0, 0, 0xFF);
  struct Row {
    QRect rectangle;
    QPoint at;
    Rows expected;  // '.' is the untouched destination
  };
  // The second rectangle takes ".o" and "LD" from the source, and its key pixel leaves blue at
  // 0,0. The last one asks for 4 rows from row 1, where the source has only ".LD", so a single row
  // is drawn, moved one column to the right.
  const Row rows[] = {
      {QRect(0, 0, 0, 0), {1, 1}, {"....", ".K.o", "..LD"}},  // the whole bitmap
      {QRect(1, 0, 2, 2), {0, 0}, {".o..", "LD..", "...."}},
      {QRect(2, 0, 5, 1), {0, 0}, {"o...", "....", "...."}},  // clipped to the bitmap
      {QRect(0, 1, 3, 4), {1, 0}, {"..LD", "....", "...."}},
  };
  for (const Row& row : rows) {
    QImage dest(4, 3, QImage::Format_RGB32);
    dest.fill(blue);
    {
      // The painter has its own block so that it has finished with dest before the pixels are
      // read.
      QPainter canvas(&dest);
      DrawTransparent(canvas, row.at.x(), row.at.y(), row.rectangle, source, 0x00808000);
    }
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 4; ++x)
        ASSERT_EQ(dest.pixel(x, y), Colour(row.expected[y][x], blue))
            << "rect " << row.rectangle.x() << "," << row.rectangle.y() << " at " << x << "," << y;
  }
  // Leaving out the key pixels must not be done by changing the caller's image.
  EXPECT_EQ(source, before);
}

using SliderPainting = SliderTest;

// The whole painted speed slider: background, strip, and the thumb whose transparent pixels
// show the slider's colour rather than the strip behind it.
TEST_F(SliderPainting, PaintedSliderMatchesTheDrawings) {
  TSlider* s = MakeWindowSlider(310, 25, -100, 100);
  s->setColor(QColor(kBackground));
  const QImage shot = Grab(s);
  ASSERT_EQ(shot.size(), QSize(310, 25));
  for (int y = 0; y < 25; ++y) {
    for (int x = 0; x < 310; ++x) {
      QRgb expected = kBackground;
      // The thumb is tested first because it lies over the strip. Its x is the middle of the
      // track: 310 less two margins of 6 and the 9 pixel thumb leaves 289, half of that is 144.5,
      // which rounds to the even 144, and 6 + 144 = 150.
      if (x >= 150 && x < 159 && y >= 6 && y < 23) {
        expected = Colour(At("W95_HTB", x - 150, y - 6), kBackground);
      } else if (x >= 6 && x < 304 && y >= 9 && y < 19) {
        const int sx = x - 6;
        // The strip is 298 wide. 29 repeats of the 10 pixel picture fill 290 of it, and the last 8
        // columns come from picture columns 2 to 9, so the strip ends with the picture's own right
        // edge: sx 290 reads column 2 and sx 297 reads column 9.
        expected = Colour(At("W95_HRL", sx < 290 ? sx % 10 : sx - 288, y - 9), kBackground);
      }
      ASSERT_EQ(shot.pixel(x, y), expected) << x << "," << y;
    }
  }
}

TEST_F(SliderPainting, ThumbShowsNormalThenPressedFrame) {
  struct Row {
    TSliderOrientation orientation;
    const char* picture;
  };
  for (const Row& row : {Row{soHorizontal, "W95_HTB"}, Row{soVertical, "W95_VTB"}}) {
    TSlider* s = MakeSlider(120, 120);
    s->setColor(QColor(kBackground));
    s->setOrientation(row.orientation);
    TSliderThumb* thumb = Peer::Thumb(s);
    // A thumb picture holds two frames side by side, normal then pressed: 18 columns give 9 for
    // each frame, 34 give 17.
    const int frameWidth = static_cast<int>(kPictures.at(row.picture)[0].size()) / 2;
    // The normal frame has to be grabbed first, since the press stays in force until the release
    // after the loop.
    for (bool pressed : {false, true}) {
      if (pressed) QTest::mousePress(thumb, Qt::LeftButton, {}, QPoint(2, 2));
      EXPECT_EQ(thumb->Pressed(), pressed);
      const QImage shot = Grab(thumb);
      // The thumb is one frame wide in both states, so a press changes which half is drawn and not
      // the thumb's size.
      ASSERT_EQ(shot.width(), frameWidth);
      for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < frameWidth; ++x)
          ASSERT_EQ(shot.pixel(x, y),
                    Colour(At(row.picture, x + (pressed ? frameWidth : 0), y), kBackground))
              << row.picture << " pressed " << pressed << " " << x << "," << y;
    }
    QTest::mouseRelease(thumb, Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_FALSE(thumb->Pressed());
  }
}

// The speed slider's ticks: spacing 3, 67 ticks from -100 to 98, the first one long.
TEST_F(SliderPainting, TickMarksSpaceThemselvesOut) {
  TSlider* s = MakeWindowSlider(310, 25, -100, 100);
  // The long tick reaches down to row 27, which a slider 25 pixels high does not have.
  s->resize(310, 40);
  s->setColor(QColor(kBackground));
  s->setOptions({soShowPoints});
  QPalette colours = s->palette();
  colours.setColor(QPalette::WindowText, Qt::red);  // ticks are black whatever the palette
  s->setPalette(colours);
  const QImage shot = Grab(s);
  std::vector<int> expected;
  // ValueToPixel gives the thumb's left edge, and 4 is half of the 9 pixel thumb rounded down, so
  // a tick stands under the thumb's centre: -100 gives 6 + 4 = 10. Three values further on is 289
  // * 3 / 200, about 4.3 pixels.
  for (int v = -100; v <= 100; v += 3) expected.push_back(s->ValueToPixel(v) + 4);
  ASSERT_EQ(expected.size(), 67u);
  std::vector<int> found, longTicks;
  for (int x = 0; x < 310; ++x) {
    // Row 24 is the top of a tick and row 26 the bottom of a short one, while row 27 belongs to
    // the long tick alone. Rows 23 and 28 lie just outside and must stay empty.
    if (shot.pixel(x, 24) == qRgb(0, 0, 0)) found.push_back(x);
    if (shot.pixel(x, 27) == qRgb(0, 0, 0)) longTicks.push_back(x);
    ASSERT_EQ(shot.pixel(x, 23), kBackground) << x;
    ASSERT_EQ(shot.pixel(x, 28), kBackground) << x;
  }
  EXPECT_EQ(found, expected);
  EXPECT_EQ(longTicks, std::vector<int>{10});
  for (int x : expected) ASSERT_EQ(shot.pixel(x, 26), qRgb(0, 0, 0)) << x;
}

// The spacing grows until the ticks leave 3 free pixels between them; a track too short for
// that spreads them past the range, leaving only the long tick at MinValue.
TEST_F(SliderPainting, TickSpacingFollowsTrackAndRange) {
  struct Row {
    int width, minValue, maxValue, increment;
    int ticks;
  };
  // In the first two rows the count is the whole steps in the range plus the tick at MinValue: 100
  // / 10 + 1 = 11 and 6000 / 301 + 1 = 20. The track is the width less 12 for the margins and 9
  // for the thumb.
  const Row rows[] = {
      {140, 0, 100, 10, 11},      // track 119: every 10
      {100, -3000, 3000, 1, 20},  // track 79: every 301
      {22, 0, 2147483647, 1, 1},  // track 1 over the widest range
  };
  for (const Row& row : rows) {
    TSlider* s = MakeSlider(row.width, 40);
    s->setColor(QColor(kBackground));
    s->setOptions({soShowPoints});
    s->setIncrement(row.increment);
    s->setMinValue(row.minValue);
    s->setMaxValue(row.maxValue);
    // A setter can refuse a value that does not fit the current range, so this makes sure the
    // ticks counted below belong to the range in the table.
    ASSERT_EQ(s->MaxValue(), row.maxValue);
    const QImage shot = Grab(s);
    int ticks = 0;
    // A tick is one pixel wide, so the black pixels along the top row of the ticks give their
    // number.
    for (int x = 0; x < row.width; ++x)
      ticks += shot.pixel(x, Peer::PointsOrigin(s)) == qRgb(0, 0, 0);
    EXPECT_EQ(ticks, row.ticks) << "width " << row.width << " range " << row.maxValue;
    // Three rows below the tops only a long tick is still there, so black here shows that MinValue
    // has one.
    EXPECT_EQ(shot.pixel(s->ValueToPixel(row.minValue) + 4, Peer::PointsOrigin(s) + 3),
              qRgb(0, 0, 0));
  }
}

TEST_F(SliderPainting, DrawPointsHandlerReplacesTheBuiltInTicks) {
  TSlider* s = MakeWindowSlider(310, 40, -100, 100);
  s->setColor(QColor(kBackground));
  s->setOptions({soShowPoints});
  int calls = 0;
  s->setOnDrawPoints([&](QObject* sender) {
    ++calls;
    EXPECT_EQ(sender, s);
    // ASSERT leaves just the lambda here, which is enough to keep the fill from using a null
    // canvas.
    ASSERT_NE(s->Canvas(), nullptr);
    s->Canvas()->fillRect(0, 0, 1, 1, Qt::red);
  });
  const QImage shot = Grab(s);
  // The window may have been painted before the grab, so the count has no upper limit.
  EXPECT_GE(calls, 1);
  EXPECT_EQ(shot.pixel(0, 0), qRgb(0xFF, 0, 0));
  // Row 25 runs through the body of a built-in tick, so any that was still drawn would show up as
  // black.
  for (int x = 0; x < 310; ++x) ASSERT_EQ(shot.pixel(x, 25), kBackground) << x;
  EXPECT_EQ(s->Canvas(), nullptr);
}

// The exception leaves the paint without unwinding through Qt and without leaving Canvas
// pointing at the finished painter, and is shown once the paint is over.
TEST_F(SliderPainting, ThrowingDrawPointsHandlerIsShownAfterThePaint) {
  std::vector<QString> shown;
  // The box texts are collected here, so the test can tell when a message arrives as well as what
  // it says.
  TApplication::setPresenter([&](const TErrorBox& box) { shown.push_back(box.Text); });
  TSlider s;  // never shown, so only the grab paints it
  s.setOptions({soShowPoints});
  s.setOnDrawPoints([](QObject*) { throw Exception("No points today"); });
  Grab(&s);
  EXPECT_EQ(s.Canvas(), nullptr);
  // Nothing may have arrived yet: the message waits in the event queue until the posted events are
  // sent.
  EXPECT_TRUE(shown.empty());
  QCoreApplication::sendPostedEvents();
  // The lambda holds a reference to the local list, so it has to be removed before the list goes
  // out of scope.
  TApplication::setPresenter(nullptr);
  // The shown text ends in a full stop that the exception's own message does not have.
  EXPECT_EQ(shown, std::vector<QString>{"No points today."});
}

TEST_F(SliderPainting, NarrowSliderDrawsNoRuler) {
  // A width of 12 is used up by the two 6 pixel margins, which leaves 12 - 12 = 0 pixels for the
  // strip.
  TSlider* s = MakeSlider(12, 25);
  s->setOptions({});
  s->setColor(QColor(kBackground));
  // The grab includes the thumb, so a visible one would put its own pixels over the background.
  Peer::Thumb(s)->hide();
  const QImage shot = Grab(s);
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x) ASSERT_EQ(shot.pixel(x, y), kBackground);
}

}  // namespace
