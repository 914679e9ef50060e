/*
 * Drives sliders with synthetic mouse, key, timer, focus and resize events and checks the value,
 * the thumb's place and the handlers that run. Expected pixels follow from the layout: a margin of
 * 6 at each end and a thumb 9 long leave a 310-pixel slider a track of 289, and a value sits at 6
 * plus its rounded share of that track. The peer supplies the hold, tracking and timer flags that
 * the public interface does not show. Sliders made with new belong to their parent widget, so the
 * fixture's form frees them.
 */
#include <gtest/gtest.h>
#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QTest>
#include <QTimerEvent>
#include <algorithm>
#include <vector>

#include "core/formreading.h"
#include "sliderfixture.h"

namespace {

class SliderInteraction : public SliderTest {
 protected:
  // Focus events need an active window.
  void Activate() {
    form_->activateWindow();
    // A failed ASSERT leaves only this helper, so the test that called it still goes on.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form_.get()));
  }
  // Delivers a timer event directly, so a test neither waits for the real interval nor needs a
  // running timer.
  static void Tick(TSlider* slider) {
    QTimerEvent tick(1);
    QCoreApplication::sendEvent(slider, &tick);
  }
  // Gives the interval in milliseconds if the slider has exactly one timer, otherwise the negated
  // count: 0 means no timer, and -2 would mean that two are registered at once.
  static int RepeatInterval(TSlider* slider) {
    const auto timers = QAbstractEventDispatcher::instance()->registeredTimers(slider);
    return timers.size() == 1 ? timers[0].interval : -static_cast<int>(timers.size());
  }
};

TEST_F(SliderInteraction, HitTestSidesOfTheThumb) {
  TSlider* h = MakeWindowSlider(310, 25, -100, 100);  // thumb 150..158
  EXPECT_EQ(Peer::HitTest(h, 149, 0), skDecrease);
  EXPECT_EQ(Peer::HitTest(h, 150, 99), skNone);
  // The thumb starts at 150 and is 9 wide, and 150 + 9 = 159 still counts as neither side;
  // increasing begins one pixel further on. The vertical case has the same extra pixel at 125 + 9
  // = 134.
  EXPECT_EQ(Peer::HitTest(h, 159, 12), skNone);  // the first pixel past the thumb
  EXPECT_EQ(Peer::HitTest(h, 160, 12), skIncrease);

  TSlider* v = MakeSlider(40, 140);
  v->setOrientation(soVertical);  // thumb top 125, height 9
  // Vertically the minimum is at the bottom, so the side with the smaller coordinate increases.
  EXPECT_EQ(Peer::HitTest(v, 0, 124), skIncrease);
  EXPECT_EQ(Peer::HitTest(v, 0, 134), skNone);
  EXPECT_EQ(Peer::HitTest(v, 0, 135), skDecrease);
}

// The steps' grid counts from 0, so a value off the grid first moves toward zero.
TEST_F(SliderInteraction, StepValueUsesAZeroBasedGrid) {
  struct Row {
    int from;
    TSliderStepKind kind;
    int to;
  };
  // With the default increment of 10, the value is divided with truncation toward zero, moved by
  // one step and multiplied back. From 15 the quotient is 1, so an increase gives 20 and a
  // decrease gives 0; from -5 it is 0, giving 10 or -10. A decrease from -100 would give -110 and
  // is clamped.
  const Row rows[] = {
      {15, skIncrease, 20}, {15, skDecrease, 0},  {-15, skIncrease, 0},  {-15, skDecrease, -20},
      {5, skDecrease, -10}, {-5, skIncrease, 10}, {95, skIncrease, 100}, {-100, skDecrease, -100},
      {37, skToMin, -100},  {37, skToMax, 100},   {37, skNone, 37},
  };
  TSlider* s = MakeSlider();
  s->setMinValue(-100);
  for (const Row& row : rows) {
    s->SetValue(row.from);
    Peer::StepValue(s, row.kind);
    EXPECT_EQ(s->Value(), row.to) << row.from << " kind " << row.kind;
  }
}

// Left of the thumb: one step at the press, one per tick while the mouse stays left of the
// thumb; ticks do nothing once the thumb has reached the mouse; the release stops the timer.
TEST_F(SliderInteraction, HeldButtonRepeatsUntilTheThumbReachesTheMouse) {
  TSlider* s = MakeWindowSlider(310, 25, -100, 100);
  ChangeLog log(s);
  QTest::mousePress(s, Qt::LeftButton, {}, QPoint(145, 12));
  EXPECT_EQ(s->Value(), -1);
  EXPECT_TRUE(Peer::MouseHeld(s));
  EXPECT_TRUE(Peer::TimerRunning(s));
  EXPECT_EQ(RepeatInterval(s), 400);
  // The press moved the thumb from 150 to 149. Three ticks take it to 148, 146 and 145 at values
  // -2, -3 and -4; there the mouse at 145 is no longer left of the thumb, so the last two ticks
  // change nothing.
  for (int i = 0; i < 5; ++i) Tick(s);
  EXPECT_EQ(log.values, (std::vector<int>{-1, -2, -3, -4}));
  EXPECT_EQ(Peer::Thumb(s)->x(), 145);
  EXPECT_TRUE(Peer::TimerRunning(s));

  // The timer kept running while the thumb was under the mouse, so moving further left resumes the
  // stepping without a new press.
  QTest::mouseMove(s, QPoint(100, 12));
  Tick(s);
  EXPECT_EQ(s->Value(), -5);

  QTest::mouseRelease(s, Qt::LeftButton, {}, QPoint(100, 12));
  EXPECT_FALSE(Peer::MouseHeld(s));
  EXPECT_FALSE(Peer::TimerRunning(s));
  EXPECT_EQ(RepeatInterval(s), 0);
  // A tick that arrives after the release must be ignored by the handler itself, since this one
  // does not depend on a timer.
  Tick(s);
  EXPECT_EQ(s->Value(), -5);
}

TEST_F(SliderInteraction, PressNextToTheThumbDoesNotStep) {
  TSlider* s = MakeWindowSlider(310, 25, -100, 100);
  // Pixel 159 is the one just past the thumb that the hit test counts as neither side.
  QTest::mousePress(s, Qt::LeftButton, {}, QPoint(159, 3));
  EXPECT_EQ(s->Value(), 0);
  EXPECT_TRUE(Peer::TimerRunning(s));  // a timer that never steps
  Tick(s);
  EXPECT_EQ(s->Value(), 0);
  QTest::mouseRelease(s, Qt::LeftButton, {}, QPoint(159, 3));
  EXPECT_FALSE(Peer::TimerRunning(s));
}

TEST_F(SliderInteraction, OnlyAFirstLeftPressSteps) {
  TSlider* s = MakeWindowSlider(310, 25, -100, 100);
  int downs = 0;
  s->setOnMouseDown([&](QObject*, Qt::MouseButton, TShiftState, int, int) { ++downs; });

  QTest::mouseClick(s, Qt::LeftButton, {}, QPoint(100, 12));
  // This sends a double-click event without a plain press before it. It must not count as a held
  // button, or the slider would step a second time.
  QTest::mouseDClick(s, Qt::LeftButton, {}, QPoint(100, 12));
  EXPECT_FALSE(Peer::MouseHeld(s));
  QTest::mouseRelease(s, Qt::LeftButton, {}, QPoint(100, 12));
  EXPECT_EQ(s->Value(), -1);

  QTest::mousePress(s, Qt::RightButton, {}, QPoint(100, 12));
  EXPECT_FALSE(Peer::MouseHeld(s));
  EXPECT_EQ(s->Value(), -1);
  QTest::mouseRelease(s, Qt::RightButton, {}, QPoint(100, 12));
  // The handler runs for the click, the double click and the right press alike, although only the
  // first of them stepped.
  EXPECT_EQ(downs, 3);
}

TEST_F(SliderInteraction, VerticalPressAboveTheThumbIncreases) {
  TSlider* s = MakeSlider(40, 140);
  s->setOrientation(soVertical);
  s->SetValue(50);
  const int top = Peer::Thumb(s)->y();
  QTest::mousePress(s, Qt::LeftButton, {}, QPoint(10, top - 5));
  QTest::mouseRelease(s, Qt::LeftButton, {}, QPoint(10, top - 5));
  EXPECT_EQ(s->Value(), 60);
  // The thumb has moved up to the place for 60, so this point near the bottom lies below it and
  // the value goes back one step.
  QTest::mousePress(s, Qt::LeftButton, {}, QPoint(10, 135));
  QTest::mouseRelease(s, Qt::LeftButton, {}, QPoint(10, 135));
  EXPECT_EQ(s->Value(), 50);
}

// The stretch slider: one pixel right gives 114, back gives 38, not 0.
TEST_F(SliderInteraction, DraggingTheThumbSnapsAndReportsEachChange) {
  TSlider* s = MakeWindowSlider(100, 25, -3000, 3000);
  ChangeLog log(s);
  int stops = 0;
  s->setOnStopTracking([&](QObject* sender) {
    EXPECT_EQ(sender, s);
    ++stops;
  });
  TSliderThumb* thumb = Peer::Thumb(s);
  ASSERT_EQ(thumb->x(), 46);
  // The grab point is 4 pixels into the thumb, and a drag keeps that offset. Moving to thumb x 5
  // puts the left edge at 47, which is 41 of 79 track pixels: 41 / 79 * 6000 - 3000 rounds to 114.
  QTest::mousePress(thumb, Qt::LeftButton, {}, QPoint(4, 8));
  EXPECT_TRUE(Peer::Tracking(s));
  EXPECT_TRUE(thumb->Pressed());
  QTest::mouseMove(thumb, QPoint(5, 8));
  EXPECT_EQ(s->Value(), 114);
  EXPECT_EQ(thumb->x(), 47);
  // Coordinates are relative to the thumb, which is now at 47. So 47 + 3 - 4 = 46 is the new left
  // edge, 40 of 79 pixels, which gives 38: the pixel that shows 0 does not map back to exactly 0.
  QTest::mouseMove(thumb, QPoint(3, 8));  // the thumb moved: slider x 50 is thumb x 3
  EXPECT_EQ(s->Value(), 38);
  EXPECT_EQ(thumb->x(), 46);
  QTest::mouseMove(thumb, QPoint(-200, 8));  // clamped to the track's start
  EXPECT_EQ(s->Value(), -3000);
  EXPECT_EQ(thumb->x(), 6);
  QTest::mouseRelease(thumb, Qt::LeftButton, {}, QPoint(-200, 8));
  // The release at the same place adds no fourth entry, because only a changed value is reported.
  EXPECT_EQ(log.values, (std::vector<int>{114, 38, -3000}));
  EXPECT_FALSE(Peer::Tracking(s));
  EXPECT_FALSE(thumb->Pressed());
  EXPECT_EQ(stops, 1);
}

TEST_F(SliderInteraction, RightClickOnTheThumbOnlyFocusesAndStopsTracking) {
  Activate();
  TSlider* s = MakeWindowSlider(100, 25, -3000, 3000);
  ChangeLog log(s);
  int stops = 0;
  s->setOnStopTracking([&](QObject*) { ++stops; });
  QTest::mousePress(Peer::Thumb(s), Qt::RightButton, {}, QPoint(4, 8));
  EXPECT_TRUE(s->hasFocus());
  EXPECT_FALSE(Peer::Tracking(s));
  EXPECT_FALSE(Peer::Thumb(s)->Pressed());
  QTest::mouseMove(Peer::Thumb(s), QPoint(30, 8));
  // The release lies inside the 9-pixel thumb, so it is delivered and raises OnStopTracking even
  // though no drag had begun.
  QTest::mouseRelease(Peer::Thumb(s), Qt::RightButton, {}, QPoint(5, 8));
  EXPECT_EQ(stops, 1);
  EXPECT_TRUE(log.values.empty());
  EXPECT_EQ(Peer::Thumb(s)->x(), 46);
}

// Qt grabs the mouse for a press of any button; the toolkit captures it for the left one only,
// so another button released away from where it went down reaches neither thumb nor slider.
TEST_F(SliderInteraction, OnlyTheLeftButtonCapturesTheMouse) {
  TSlider* s = MakeWindowSlider(100, 25, -3000, 3000);
  TSliderThumb* thumb = Peer::Thumb(s);
  int stops = 0, ups = 0, moves = 0;
  s->setOnStopTracking([&](QObject*) { ++stops; });
  s->setOnMouseUp([&](QObject*, Qt::MouseButton, TShiftState, int, int) { ++ups; });
  s->setOnMouseMove([&](QObject*, TShiftState, int, int) { ++moves; });
  for (Qt::MouseButton button : {Qt::RightButton, Qt::MiddleButton}) {
    QTest::mousePress(thumb, button, {}, QPoint(4, 8));
    // Thumb x 60 is well outside the thumb, and x 200 below is outside the 100-pixel slider, so
    // without a capture these events belong to neither.
    QTest::mouseRelease(thumb, button, {}, QPoint(60, 8));
    QTest::mousePress(s, button, {}, QPoint(20, 12));
    QTest::mouseMove(s, QPoint(200, 12));
    QTest::mouseRelease(s, button, {}, QPoint(200, 12));
  }
  EXPECT_EQ(stops, 0);
  EXPECT_EQ(ups, 0);
  EXPECT_EQ(moves, 0);

  // The same releases with the left button do arrive, which also shows that the handlers counted
  // above were connected.
  QTest::mousePress(thumb, Qt::LeftButton, {}, QPoint(4, 8));
  QTest::mouseRelease(thumb, Qt::LeftButton, {}, QPoint(60, 8));
  QTest::mousePress(s, Qt::LeftButton, {}, QPoint(20, 12));
  QTest::mouseRelease(s, Qt::LeftButton, {}, QPoint(200, 12));
  EXPECT_EQ(stops, 1);
  EXPECT_EQ(ups, 1);
  EXPECT_FALSE(Peer::MouseHeld(s));
}

// A key the slider does not use goes on to its parent.
class KeyRecorder : public QWidget {
 public:
  using QWidget::QWidget;
  // Keys in order of arrival. The override does not pass them on, so they end here instead of
  // reaching the form.
  std::vector<int> keys;

 protected:
  void keyPressEvent(QKeyEvent* event) override { keys.push_back(event->key()); }
};

TEST_F(SliderInteraction, KeysStepOnlyWithoutModifiers) {
  struct Row {
    TSliderOrientation orientation;
    int from;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    int to;
    bool consumed;
  };
  // Steps follow the same truncating grid with an increment of 10. A key counts as consumed even
  // when the value is already at its limit, as with Right at 100, and the keypad flag does not
  // count as a modifier. Each orientation uses only the arrows along its own axis, while Home and
  // End go to the ends of the range.
  const Row rows[] = {
      {soHorizontal, 15, Qt::Key_Right, {}, 20, true},
      {soHorizontal, 15, Qt::Key_Left, {}, 0, true},
      {soHorizontal, -5, Qt::Key_Right, {}, 10, true},
      {soHorizontal, -5, Qt::Key_Left, {}, -10, true},
      {soHorizontal, 15, Qt::Key_Right, Qt::KeypadModifier, 20, true},
      {soHorizontal, 100, Qt::Key_Right, {}, 100, true},
      {soHorizontal, 0, Qt::Key_Up, {}, 0, false},
      {soHorizontal, 0, Qt::Key_Down, {}, 0, false},
      {soHorizontal, 0, Qt::Key_Right, Qt::ShiftModifier, 0, false},
      {soHorizontal, 0, Qt::Key_Home, Qt::ControlModifier, 0, false},
      {soHorizontal, 0, Qt::Key_A, {}, 0, false},
      {soHorizontal, 37, Qt::Key_Home, {}, -100, true},
      {soHorizontal, 37, Qt::Key_End, {}, 100, true},
      {soVertical, 15, Qt::Key_Up, {}, 20, true},
      {soVertical, 15, Qt::Key_Down, {}, 0, true},
      {soVertical, 15, Qt::Key_Left, {}, 15, false},
      {soVertical, 15, Qt::Key_Right, {}, 15, false},
  };
  auto* parent = new KeyRecorder(form_.get());
  parent->setGeometry(0, 0, 200, 200);
  parent->show();
  auto* s = new TSlider(parent);
  s->show();
  s->setOptions({});
  s->setMinValue(-100);
  ChangeLog log(s);
  for (const Row& row : rows) {
    s->setOrientation(row.orientation);
    s->SetValue(row.from);
    // Setting the row's starting value may itself be logged, so the log is emptied before the key
    // is sent.
    log.values.clear();
    int seen = -1;
    s->setOnKeyDown([&](QObject*, int& key, Qt::KeyboardModifiers) { seen = key; });
    parent->keys.clear();
    QTest::keyClick(s, row.key, row.modifiers);
    EXPECT_EQ(s->Value(), row.to) << row.from << " key " << row.key;
    EXPECT_EQ(log.values.size(), row.from != row.to ? 1u : 0u) << row.from << " key " << row.key;
    // OnKeyDown runs after the slider has used the key and then sees 0; an unused key arrives
    // unchanged. A result of -1 would mean that the handler did not run at all.
    EXPECT_EQ(seen, row.consumed ? 0 : static_cast<int>(row.key)) << row.key;
    // keyClick also presses the modifier keys themselves; only the key itself is counted.
    EXPECT_EQ(std::count(parent->keys.begin(), parent->keys.end(), row.key), row.consumed ? 0 : 1)
        << row.from << " key " << row.key;
  }
}

// Tab moves the focus on, arrows do not; the focus rectangle follows the focus with
// soShowFocus and never shows without it.
TEST_F(SliderInteraction, FocusRectangleFollowsTheFocus) {
  Activate();
  TSlider* a = MakeSlider(140, 40);
  TSlider* b = MakeWindowSlider(140, 40, 0, 10);
  a->setOptions({soShowFocus});
  a->setColor(Qt::black);
  b->move(4, 60);
  const QRgb white = qRgb(0xFF, 0xFF, 0xFF), black = qRgb(0, 0, 0);

  a->setFocus();
  EXPECT_TRUE(Peer::Focused(a));
  QImage shot = Grab(a);
  // The rectangle is inset by 2 pixels, with corners at (2, 2) and (137, 37), and is dotted: a
  // pixel on it is white where x + y is even. That makes (2, 37) black, while (1, 1) and (3, 3)
  // have even sums but lie outside and inside the line.
  EXPECT_EQ(shot.pixel(2, 2), white);
  EXPECT_EQ(shot.pixel(3, 2), black);
  EXPECT_EQ(shot.pixel(4, 2), white);
  EXPECT_EQ(shot.pixel(2, 37), black);
  EXPECT_EQ(shot.pixel(137, 37), white);
  EXPECT_EQ(shot.pixel(1, 1), black);
  EXPECT_EQ(shot.pixel(3, 3), black);

  QTest::keyClick(a, Qt::Key_Right);
  EXPECT_TRUE(a->hasFocus());
  // Qt's tab order follows creation, so the slider made second is next.
  QTest::keyClick(a, Qt::Key_Tab);
  EXPECT_TRUE(b->hasFocus());
  EXPECT_FALSE(Peer::Focused(a));
  EXPECT_TRUE(Peer::Focused(b));
  EXPECT_EQ(Grab(a).pixel(2, 2), black);
  EXPECT_EQ(Grab(b).pixel(2, 2), black);  // options empty: no rectangle
  QTest::keyClick(b, Qt::Key_Left);
  EXPECT_TRUE(b->hasFocus());
}

TEST_F(SliderInteraction, SizeChangeRelayoutsExceptWhileReading) {
  TSlider* s = MakeWindowSlider(310, 25, -100, 100);
  {
    FormReadingScope reading;
    s->resize(100, 25);
    // The ruler is 12 pixels shorter than the slider, so 298 and thumb x 150 still belong to the
    // old width of 310. During reading the resize changes neither; Loaded then brings both up to
    // date, with a ruler of 100 - 12 = 88.
    EXPECT_EQ(Peer::Ruler(s).width(), 298);
    EXPECT_EQ(Peer::Thumb(s)->x(), 150);
  }
  s->Loaded();
  EXPECT_EQ(Peer::Ruler(s).width(), 88);
  EXPECT_EQ(Peer::Thumb(s)->x(), s->ValueToPixel(0));
  s->resize(200, 25);
  EXPECT_EQ(Peer::Ruler(s).width(), 188);

  // Not shown yet, as while the main window is built: Loaded still lays out the new size.
  TSlider hidden;
  {
    FormReadingScope reading;
    hidden.setGeometry(0, 0, 310, 25);
    hidden.SetValue(0);
  }
  hidden.Loaded();
  EXPECT_EQ(Peer::Ruler(&hidden).width(), 298);
  EXPECT_EQ(Peer::Thumb(&hidden)->x(), hidden.ValueToPixel(0));
}

// Qt holds a hidden widget's resize event back until it is shown; the window hides and shows
// its sliders, and a hidden one is laid out, and its value re-clamped, on the size change.
TEST_F(SliderInteraction, HiddenSliderIsLaidOutOnTheSizeChange) {
  TSlider* s = MakeWindowSlider(310, 25, -100, 100);
  s->hide();
  ChangeLog log(s);
  // Raising the minimum leaves the value at 0, outside the range, until the next layout. The
  // resize must therefore both move the thumb and clamp the value to 10, reporting it once
  // although the slider is hidden.
  s->setMinValue(10);
  s->resize(100, 25);
  EXPECT_EQ(Peer::Ruler(s).width(), 88);
  EXPECT_EQ(s->TrackLength(), 79);
  EXPECT_EQ(Peer::Thumb(s)->x(), s->ValueToPixel(10));
  EXPECT_EQ(log.values, std::vector<int>{10});
  s->setGeometry(4, 4, 200, 25);
  EXPECT_EQ(Peer::Ruler(s).width(), 188);
  EXPECT_EQ(Peer::Thumb(s)->x(), s->ValueToPixel(10));
  s->show();
  // Showing the slider delivers the resize event that Qt held back; laying out again for it must
  // give the same result.
  EXPECT_EQ(Peer::Ruler(s).width(), 188);

  TSlider never;  // never shown
  never.resize(310, 25);
  EXPECT_EQ(Peer::Ruler(&never).width(), 298);
  EXPECT_EQ(Peer::Thumb(&never)->x(), never.ValueToPixel(0));
}

TEST_F(SliderInteraction, DestroyedWhileRepeating) {
  TSlider* s = MakeWindowSlider(310, 25, -100, 100);
  QTest::mousePress(s, Qt::LeftButton, {}, QPoint(20, 12));
  ASSERT_TRUE(Peer::TimerRunning(s));
  // The delete comes while the button is held and the timer is registered. It also takes the
  // slider out of its parent's children, so the form does not free it again.
  delete s;
  QTest::qWait(10);
  // The release goes to the form, because the slider's pointer is no longer valid.
  QTest::mouseRelease(form_.get(), Qt::LeftButton, {}, QPoint(20, 12));
}

}  // namespace
