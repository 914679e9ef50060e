#include "motionfixture.h"

namespace {

using namespace korvitaUnit;

TEST_F(MotionTest, TheFirstTickAfterALoadResetsTheSlidersAndPicksTheSpeed) {
  form->slidespeed->SetValue(37);
  form->SlideAngle->SetValue(5);
  form->SlideStretch->SetValue(100);

  LoadByDialog(Jpeg("wide.jpg", 3000, 200));
  ASSERT_EQ(FreshLoad, 1);
  Tick();
  EXPECT_EQ(FreshLoad, 0);
  EXPECT_EQ(form->slidespeed->Value(), 1);
  EXPECT_EQ(form->slidespeed->Hint(), "1");
  EXPECT_EQ(ScrollSpeed, 1) << "the picture overflows the window";
  EXPECT_EQ(form->SlideAngle->Value(), 2000);
  EXPECT_EQ(form->SlideAngle->Hint(), "2000");
  EXPECT_EQ(form->SlideStretch->Value(), 0);
  EXPECT_EQ(form->SlideStretch->Hint(), "0");
  // The band spans the window, as high as the picture and centred; the picture moved once.
  EXPECT_EQ(form->Panelbild->geometry(), QRect(0, 339 - 100, 1040, 200));
  EXPECT_EQ(form->img1->pos(), QPoint(-1, 0));
  EXPECT_EQ(form->img2->geometry(), QRect(2999, 0, 3000, 200));
  EXPECT_FALSE(form->img2->isHidden());
  EXPECT_TRUE(form->img2->Picture()->HasGraphic());
  // Loaded in flat view, it stays there.
  EXPECT_EQ(ViewMode, 0);
  EXPECT_TRUE(form->Timermove->isActive());
  EXPECT_FALSE(form->TimerPano->isActive());

  // A picture that fits stands still, although the slider shows 1.
  form->slidespeed->SetValue(5);
  Show(400, 100);
  EXPECT_EQ(form->slidespeed->Value(), 1);
  EXPECT_EQ(ScrollSpeed, 0);
  EXPECT_TRUE(form->slidespeed->isHidden());
}

// The tick centres the picture and its band with each term halved on its own: odd sizes tell
// that from halving the difference (1040 div 2 - 401 div 2 = 320, (1040 - 401) div 2 = 319).
TEST_F(MotionTest, APictureThatFitsAlongItsAxisStaysCentredWhateverTheSpeed) {
  const struct {
    const char* what;
    int width, height;
    QPoint centred;
    QRect band;
  } cases[] = {
      {"wide", 400, 100, QPoint(520 - 200, 0), QRect(0, 339 - 50, 1040, 100)},
      {"tall", 100, 300, QPoint(0, 339 - 150), QRect(520 - 50, 0, 100, 678)},
      {"wide_401", 401, 100, QPoint(520 - 200, 0), QRect(0, 339 - 50, 1040, 100)},
      {"tall_301_high_101_wide", 101, 301, QPoint(0, 339 - 150), QRect(520 - 50, 0, 101, 678)},
      {"wide_band_501_high", 601, 501, QPoint(520 - 300, 0), QRect(0, 339 - 250, 1040, 501)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Show(c.width, c.height);
    for (const int speed : {100, -100, 7}) {
      ScrollSpeed = speed;
      Tick();
      Tick();
      EXPECT_EQ(form->img1->pos(), c.centred);
      EXPECT_EQ(form->Panelbild->geometry(), c.band);
      EXPECT_TRUE(form->img2->isHidden());
    }
  }
}

TEST_F(MotionTest, APictureExactlyAsWideAsTheWindowStopsWrappingWhenMovingRight) {
  Show(form->Width(), 100);
  EXPECT_EQ(ScrollSpeed, 0) << "not wider than the window";
  ScrollSpeed = -100;
  for (int i = 0; i < 10; ++i) Tick();
  EXPECT_FALSE(form->img2->isHidden()) << "as wide is not narrower: not centred";
  EXPECT_EQ(form->img1->x(), 1000);
  EXPECT_EQ(form->img2->x(), 1000 - 1040);
  // Past one width no case applies: img2 stays where it was, img1 drifts off to the right.
  Tick();
  Tick();
  EXPECT_EQ(form->img1->x(), 1200);
  EXPECT_EQ(form->img2->x(), 1000 - 1040);
}

struct WrapCase {
  const char* name;
  int width, height;
  int speed;
  friend void PrintTo(const WrapCase& c, std::ostream* os) { *os << c.name; }
};

class WrapTest : public MotionTest, public ::testing::WithParamInterface<WrapCase> {};

// Ticks until img1 jumps back by one picture length, and looks at what is seen meanwhile.
TEST_P(WrapTest, TheJumpHoldsThePictureForOneTickAndTheNextMakesUpForIt) {
  const WrapCase& c = GetParam();
  Show(c.width, c.height);
  const auto [along, across] = PictureAxes(ImageWidth, ImageHeight);
  const int length = along.Size(form->img1);
  const int seenAt = 300;
  ScrollSpeed = c.speed;
  int before = along.Place(form->img1);
  int ticks = 0;
  for (;;) {
    ASSERT_LT(++ticks, 2 * length) << "no jump";
    const int img2Before = along.Place(form->img2);
    const int shownBefore = ShownAt(seenAt);
    Tick();
    const int now = along.Place(form->img1);
    EXPECT_EQ(across.Place(form->img2), across.Place(form->img1));
    if ((now - before) * c.speed > 0) {
      // The jump: img2 waits, and as it lies above img1 the picture holds still.
      if (c.speed > 0) {
        EXPECT_EQ(now, before - c.speed + length) << "the rest of the step is kept";
      } else {
        EXPECT_EQ(now, -length) << "the rest of the step is lost";
      }
      EXPECT_EQ(along.Place(form->img2), img2Before);
      EXPECT_EQ(ShownAt(seenAt), shownBefore);
      Tick();
      const int travelled =
          ((ShownAt(seenAt) - shownBefore) * (c.speed > 0 ? 1 : -1) + length) % length;
      const int speed = std::abs(c.speed);
      if (c.speed > 0) {
        EXPECT_EQ(travelled, 2 * speed) << "twice the speed over the two ticks";
      } else {
        EXPECT_GE(travelled, speed);
        EXPECT_LT(travelled, 2 * speed);
      }
      EXPECT_EQ(along.Place(form->img2),
                along.Place(form->img1) + (along.Place(form->img1) <= 0 ? length : -length));
      return;
    }
    // Before the jump img2 follows img1 (img1 at 0 included) or precedes it.
    EXPECT_EQ(now, before - c.speed);
    EXPECT_EQ(along.Place(form->img2), now + (now <= 0 ? length : -length)) << "at " << now;
    before = now;
  }
}

INSTANTIATE_TEST_SUITE_P(Carousel, WrapTest,
                         ::testing::Values(WrapCase{"wide_moving_left", 3000, 100, 7},
                                           WrapCase{"wide_moving_right", 3000, 100, -7},
                                           // from -2 through 0 exactly: the copy follows
                                           WrapCase{"wide_moving_right_through_0", 3000, 100, -2},
                                           WrapCase{"tall_moving_up", 100, 3000, 7},
                                           WrapCase{"tall_moving_down", 100, 3000, -7}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MotionTest, ATallPictureScrollsInABandAsHighAsTheWindowCentredAcross) {
  Show(100, 3000);
  EXPECT_EQ(form->Panelbild->geometry(), QRect(520 - 50, 0, 100, 678));
  EXPECT_EQ(form->img1->pos(), QPoint(0, -2));
  EXPECT_EQ(form->img2->geometry(), QRect(0, 2998, 100, 3000));
  EXPECT_FALSE(form->slidespeed->isHidden());
}

// A tick gives img2 the picture it already shows and moves both: the screen copy that both
// draw from stays, and only a decode or a new size makes it anew.
TEST_F(MotionTest, TicksKeepTheOneScaledCopyThatBothPicturesDrawFrom) {
  Show(2000, 1000);
  ASSERT_TRUE(form->img1->Stretch());
  const auto copyOf = [&](const TImage* image) {
    form->grab();  // paints what is shown
    return TImage::ScreenCopy(*image->Picture()->Graphic(), image->size()).cacheKey();
  };
  const qint64 first = copyOf(form->img1);
  EXPECT_EQ(copyOf(form->img2), first) << "one copy for both";
  Tick();
  Tick();
  EXPECT_EQ(copyOf(form->img1), first);
  EXPECT_EQ(copyOf(form->img2), first);

  form->ButtoncolorClick(form->Buttoncolor);  // decodes again, in gray
  Tick();
  const qint64 gray = copyOf(form->img1);
  EXPECT_NE(gray, first);
  EXPECT_EQ(copyOf(form->img2), gray);

  SetOuterSize(900, 500);
  Tick();
  ASSERT_EQ(form->img1->size(), QSize(1000, 500));
  const qint64 smaller = copyOf(form->img1);
  EXPECT_NE(smaller, gray);
  EXPECT_EQ(copyOf(form->img2), smaller);
}

TEST_F(MotionTest, TheSpeedSliderSetsSpeedHintAndStopButton) {
  Show(3000, 100);
  form->slidespeed->SetValue(-5);
  EXPECT_EQ(ScrollSpeed, -5);
  EXPECT_EQ(form->slidespeed->Hint(), "-5");
  EXPECT_TRUE(form->Buttonstop->isEnabled());
  QTest::mouseClick(form->Buttonstop, Qt::LeftButton);
  EXPECT_EQ(ScrollSpeed, 0);
  EXPECT_EQ(form->slidespeed->Value(), 0);
  EXPECT_EQ(form->slidespeed->Hint(), "0");
  EXPECT_FALSE(form->Buttonstop->isEnabled());
  EXPECT_TRUE(form->Timermove->isActive()) << "in flat view the carousel timer runs on";
  EXPECT_FALSE(form->TimerPano->isActive()) << "and the panorama's stays off";
}

TEST_F(MotionTest, StopSpeedPausesThePanoramaAndResumesItOnlyWhenEnabledAgain) {
  Show(3000, 100);
  ClickPanorama();
  ASSERT_EQ(ViewMode, 1);
  ASSERT_EQ(form->slidespeed->Value(), 1);
  QTest::mouseClick(form->Buttonstop, Qt::LeftButton);
  EXPECT_FALSE(form->TimerPano->isActive()) << "paused";
  EXPECT_FALSE(form->Buttonstop->isEnabled());
  QTest::mouseClick(form->Buttonstop, Qt::LeftButton);
  EXPECT_FALSE(form->TimerPano->isActive()) << "a disabled button does nothing";

  form->slidespeed->SetValue(3);
  EXPECT_TRUE(form->Buttonstop->isEnabled());
  EXPECT_FALSE(form->TimerPano->isActive()) << "the slider alone does not resume";
  QTest::mouseClick(form->Buttonstop, Qt::LeftButton);
  EXPECT_TRUE(form->TimerPano->isActive()) << "resumed";
  EXPECT_EQ(ScrollSpeed, 0);
  EXPECT_EQ(form->slidespeed->Value(), 0);
  EXPECT_EQ(ViewMode, 1);
  EXPECT_FALSE(form->Timermove->isActive());
}

// Only a pending view mode hands the tick over to the panorama switch: with 0 or 1 a tick
// changes neither mode nor timers nor the Panorama button.
TEST_F(MotionTest, ATickInASettledViewLeavesTheModeAlone) {
  Show(500, 100);  // outside the panorama limits: the switch would disable its button
  form->ButtonPano->setEnabled(true);
  Tick();
  EXPECT_EQ(ViewMode, 0);
  EXPECT_TRUE(form->ButtonPano->isEnabled());

  Show(3000, 100);
  ClickPanorama();
  ASSERT_EQ(ViewMode, 1);
  Tick();
  EXPECT_EQ(ViewMode, 1);
  EXPECT_TRUE(form->TimerPano->isActive());
  EXPECT_FALSE(form->Timermove->isActive());
  EXPECT_TRUE(form->Panelbild->isHidden());
}

}  // namespace
