#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QTest>
#include <functional>
#include <string>
#include <vector>

#include "sliderfixture.h"

namespace {

class SliderEventTest : public SliderTest {
 protected:
  // Focus events need an active window.
  void Activate(QWidget* window) {
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
  }
};

// A handler that clears its own event and then reads what it captured: unless the slider
// calls a copy, clearing frees the running handler and the read is a use after free.
template <typename Clear>
auto SelfClearing(int& calls, Clear clear) {
  return [&calls, clear, tag = std::string(40, 'h')](auto&&...) {
    clear();
    if (tag == std::string(40, 'h')) ++calls;
  };
}

void PressOnTheRuler(TSlider* s) {
  QTest::mousePress(s, Qt::LeftButton, {}, QPoint(20, 12));
  QTest::mouseMove(s, QPoint(21, 12));
  QTest::mouseRelease(s, Qt::LeftButton, {}, QPoint(21, 12));
}

void DragTheThumb(TSlider* s) {
  TSliderThumb* thumb = Peer::Thumb(s);
  QTest::mousePress(thumb, Qt::LeftButton, {}, QPoint(4, 8));
  QTest::mouseMove(thumb, QPoint(6, 8));
  QTest::mouseRelease(thumb, Qt::LeftButton, {}, QPoint(6, 8));
}

struct SelfClearingRow {
  const char* name;
  std::function<void(TSlider*, int& calls)> set;  // a self-clearing handler on one event
  std::function<void(TSlider*)> raise;            // what raises that event
};

// The setter call for one event, given as the member pointer of its setter.
template <typename Handler>
std::function<void(TSlider*, int&)> Sets(void (TSlider::*setter)(Handler)) {
  return [setter](TSlider* s, int& calls) {
    (s->*setter)(SelfClearing(calls, [s, setter] { (s->*setter)(nullptr); }));
  };
}

const SelfClearingRow kSelfClearingRows[] = {
    {"ChangeFromSetValue", Sets(&TSlider::setOnChange),
     [](TSlider* s) { s->SetValue(s->Value() + 100); }},
    {"ChangeFromADrag", Sets(&TSlider::setOnChange), DragTheThumb},
    {"StopTracking", Sets(&TSlider::setOnStopTracking), DragTheThumb},
    {"DrawPoints", Sets(&TSlider::setOnDrawPoints),
     [](TSlider* s) {
       s->setOptions({soShowPoints});
       Grab(s);
     }},
    {"MouseDown", Sets(&TSlider::setOnMouseDown), PressOnTheRuler},
    {"MouseMove", Sets(&TSlider::setOnMouseMove), PressOnTheRuler},
    {"MouseUp", Sets(&TSlider::setOnMouseUp), PressOnTheRuler},
    {"Click", Sets(&TSlider::setOnClick), PressOnTheRuler},
    {"DblClick", Sets(&TSlider::setOnDblClick),
     [](TSlider* s) {
       QTest::mouseDClick(s, Qt::LeftButton, {}, QPoint(20, 12));
       QTest::mouseRelease(s, Qt::LeftButton, {}, QPoint(20, 12));
     }},
    {"KeyDown", Sets(&TSlider::setOnKeyDown), [](TSlider* s) { QTest::keyClick(s, Qt::Key_A); }},
    {"KeyUp", Sets(&TSlider::setOnKeyUp), [](TSlider* s) { QTest::keyClick(s, Qt::Key_A); }},
    {"KeyPress", Sets(&TSlider::setOnKeyPress), [](TSlider* s) { QTest::keyClick(s, Qt::Key_A); }},
    {"Enter", Sets(&TSlider::setOnEnter),
     [](TSlider* s) {
       s->setFocus();
       s->clearFocus();
     }},
    {"Exit", Sets(&TSlider::setOnExit),
     [](TSlider* s) {
       s->setFocus();
       s->clearFocus();
     }},
};

class SelfClearingHandler : public SliderEventTest,
                            public ::testing::WithParamInterface<SelfClearingRow> {};

TEST_P(SelfClearingHandler, RunsToItsEndAndStaysCleared) {
  Activate(form_.get());
  TSlider* s = MakeWindowSlider(100, 25, -3000, 3000);
  int calls = 0;
  GetParam().set(s, calls);
  GetParam().raise(s);
  GetParam().raise(s);
  EXPECT_EQ(calls, 1);
}

INSTANTIATE_TEST_SUITE_P(EveryEvent, SelfClearingHandler, ::testing::ValuesIn(kSelfClearingRows),
                         [](const auto& info) { return std::string(info.param.name); });

using SliderEvents = SliderEventTest;

// Clicks, focus and keys raise the events that a control of the window toolkit raises, in its
// order: a click fires between the press and the release handlers, only for a left press
// released over the slider; the release of a double click makes no click.
TEST_F(SliderEvents, ClicksFocusAndKeysRaiseTheToolkitsEvents) {
  Activate(form_.get());
  TSlider* s = MakeWindowSlider(310, 25, -100, 100);
  std::vector<std::string> log;
  auto note = [&](const char* what) {
    return [&log, s, what](QObject* sender, auto&&...) {
      EXPECT_EQ(sender, s);
      log.push_back(what);
    };
  };
  s->setOnClick(note("click"));
  s->setOnDblClick(note("dblclick"));
  s->setOnEnter(note("enter"));
  s->setOnExit(note("exit"));
  s->setOnMouseDown(note("down"));
  s->setOnMouseUp(note("up"));
  QTest::mouseClick(s, Qt::LeftButton, {}, QPoint(100, 12));
  QTest::mouseDClick(s, Qt::LeftButton, {}, QPoint(100, 12));
  QTest::mouseRelease(s, Qt::LeftButton, {}, QPoint(100, 12));
  QTest::mouseClick(s, Qt::RightButton, {}, QPoint(100, 12));
  QTest::mousePress(s, Qt::LeftButton, {}, QPoint(100, 12));
  QTest::mouseRelease(s, Qt::LeftButton, {}, QPoint(400, 12));
  QWidget other;  // another window taking the activation keeps the slider focused
  other.show();
  Activate(&other);
  Activate(form_.get());
  s->clearFocus();
  EXPECT_EQ(log, (std::vector<std::string>{"down", "enter", "click", "up", "dblclick", "down", "up",
                                           "down", "up", "down", "up", "exit"}));

  log.clear();
  s->setFocus();
  s->setOnKeyDown([&](QObject*, int& key, Qt::KeyboardModifiers) {
    log.push_back("keydown " + std::to_string(key));
    if (key == Qt::Key_B) key = 0;
  });
  s->setOnKeyPress(
      [&](QObject*, QChar& key) { log.push_back("press " + QString(key).toStdString()); });
  s->setOnKeyUp([&](QObject*, int& key, Qt::KeyboardModifiers) {
    log.push_back("keyup " + std::to_string(key));
  });
  QTest::keyClick(s, Qt::Key_A);
  QTest::keyClick(s, Qt::Key_B);      // consumed by OnKeyDown: no character
  QTest::keyClick(s, Qt::Key_Right);  // consumed by the slider
  QKeyEvent repeatedRelease(QEvent::KeyRelease, Qt::Key_A, {}, "a", true);
  QCoreApplication::sendEvent(s, &repeatedRelease);
  const std::string right = std::to_string(Qt::Key_Right);
  EXPECT_EQ(log,
            (std::vector<std::string>{"enter", "keydown 65", "press a", "keyup 65", "keydown 66",
                                      "keyup 66", "keydown 0", "keyup " + right}));
}

}  // namespace
