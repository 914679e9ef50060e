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
    {"KeyDown", Sets(&TSlider::setOnKeyDown), [](TSlider* s) { QTest::keyClick(s, Qt::Key_A); }},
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

}  // namespace
