// Mouse, keyboard and focus: dragging the thumb, stepping on a held button beside it, the
// Home, End and arrow keys, and the events the slider raises for them.
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimerEvent>
#include <algorithm>
#include <cstdint>

#include "core/callhandler.h"
#include "tslider.h"
#include "tsliderthumb.h"

namespace {

// In milliseconds. The first step comes with the press itself, the second 400 ms later if the
// pointer is still beside the thumb.
constexpr int kRepeatInterval = 400;

// The step a key gives, with Shift, Ctrl and Alt all up; skNone for any other key.
TSliderStepKind StepOfKey(int key, bool horizontal) {
  switch (key) {
    case Qt::Key_Home:
      return skToMin;
    case Qt::Key_End:
      return skToMax;
    case Qt::Key_Left:
      return horizontal ? skDecrease : skNone;
    case Qt::Key_Right:
      return horizontal ? skIncrease : skNone;
    case Qt::Key_Up:
      return horizontal ? skNone : skIncrease;
    case Qt::Key_Down:
      return horizontal ? skNone : skDecrease;
    default:
      return skNone;
  }
}

}  // namespace

// Only the coordinate along the slider counts. With the thumb at x 50 and 10 wide, 49 decreases,
// 61 increases and 50 to 60 give skNone. A vertical slider grows upwards, so a point above its
// thumb increases.
TSliderStepKind TSlider::HitTest(int x, int y) const {
  if (orientation_ == soHorizontal) {
    if (x < FThumb->x()) return skDecrease;
    if (x > FThumb->x() + FThumb->width()) return skIncrease;
  } else {
    if (y < FThumb->y()) return skIncrease;
    if (y > FThumb->y() + FThumb->height()) return skDecrease;
  }
  return skNone;
}

// Steps go from a grid of multiples of the increment counted from 0, not from MinValue, and the
// division truncates toward zero. With increment 10, a value of 25 has grid 20 and steps to 30 or
// 10; -25 has grid -20 and steps to -10 or -30.
void TSlider::StepValue(TSliderStepKind kind) {
  // Computed wide and clamped before SetValue, so a step at the ends of the int range cannot
  // wrap around to the other end.
  const std::int64_t grid = static_cast<std::int64_t>(value_ / increment_) * increment_;
  std::int64_t target;
  switch (kind) {
    case skToMin:
      target = minValue_;
      break;
    case skToMax:
      target = maxValue_;
      break;
    case skIncrease:
      target = grid + increment_;
      break;
    case skDecrease:
      target = grid - increment_;
      break;
    default:
      return;
  }
  SetValue(static_cast<int>(std::clamp<std::int64_t>(target, minValue_, maxValue_)));
}

void TSlider::RepeatStep() {
  // The thumb moves with each step, so the test is made again every time. Once it reaches the
  // pointer or passes it the part no longer matches and stepping pauses, which keeps the thumb
  // from swinging back and forth. The timer runs on, so moving the pointer further along the same
  // side resumes the steps.
  if (HitTest(FMousePos.x(), FMousePos.y()) != FClickPart) return;
  StepValue(FClickPart);
  if (!FTimerRunning) {
    repeatTimerId_ = startTimer(kRepeatInterval, Qt::PreciseTimer);
    FTimerRunning = true;
  }
}

void TSlider::StopRepeat() {
  // Reached for the release of any button, so without a held press there is nothing to undo.
  if (!FMouseHeld) return;
  if (FTimerRunning) killTimer(repeatTimerId_);
  FTimerRunning = false;
  FMouseHeld = false;
  capture_.Release();
}

void TSlider::MouseDown(Qt::MouseButton button, TShiftState shift, int x, int y) {
  CallHandler(onMouseDown_, this, button, shift, x, y);
  // The second press of a double click reaches the handler above but neither steps nor starts a
  // hold.
  if (button != Qt::LeftButton || shift.doubleClick) return;
  setFocus(Qt::MouseFocusReason);
  // The held flag, the position and the part must all be set before RepeatStep, which compares the
  // pointer's present part with FClickPart and takes the first step at once.
  FMouseHeld = true;
  FMousePos = QPoint(x, y);
  FClickPart = HitTest(x, y);
  RepeatStep();
}

void TSlider::MouseMove(TShiftState shift, int x, int y) {
  // The next timer tick hit-tests this position, so the repeat follows the pointer while the
  // button is down.
  if (FMouseHeld) FMousePos = QPoint(x, y);
  CallHandler(onMouseMove_, this, shift, x, y);
}

void TSlider::MouseUp(Qt::MouseButton button, TShiftState shift, int x, int y) {
  StopRepeat();
  CallHandler(onMouseUp_, this, button, shift, x, y);
}

void TSlider::ThumbMouseDown(QObject*, Qt::MouseButton button, TShiftState, int x, int y) {
  // Any button on the thumb takes the focus, but only the left one starts a drag.
  setFocus(Qt::MouseFocusReason);
  if (button != Qt::LeftButton) return;
  FGrabOffset = orientation_ == soHorizontal ? x : y;
  FTracking = true;
  FThumb->SetPressed(true);
}

void TSlider::ThumbMouseMove(QObject* sender, TShiftState shift, int x, int y) {
  auto* from = qobject_cast<QWidget*>(sender);
  // The coordinates are relative to the thumb, which itself moves during the drag, so they are
  // mapped through the screen to the slider's fixed frame. A sender that is no widget is taken to
  // give slider coordinates already.
  const QPoint p = from != nullptr ? mapFromGlobal(from->mapToGlobal(QPoint(x, y))) : QPoint(x, y);
  if (!FTracking || !(shift.buttons & Qt::LeftButton)) return;
  // Subtracting the grab offset keeps the thumb under the pointer where it was seized: grabbed 4
  // pixels in, with the pointer now at 60, it goes to 56.
  MoveThumbTo(orientation_ == soHorizontal ? p.x() - FGrabOffset : p.y() - FGrabOffset);
}

// The release of any button ends the drag, and the pressed look is cleared before OnStopTracking
// runs.
void TSlider::ThumbMouseUp(QObject*, Qt::MouseButton, TShiftState, int, int) {
  FTracking = false;
  FThumb->SetPressed(false);
  CallHandler(onStopTracking_, this);
}

void TSlider::KeyDown(int& key, Qt::KeyboardModifiers shift) {
  TSliderStepKind step = skNone;
  // Only these three modifiers block a step; the keypad flag is not tested, so arrows on the
  // keypad work too.
  if (!(shift & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)))
    step = StepOfKey(key, orientation_ == soHorizontal);
  if (step != skNone) {
    // OnKeyDown still runs for a key the slider used, but sees 0, and comes after any OnChange of
    // the step.
    key = 0;
    StepValue(step);
  }
  CallHandler(onKeyDown_, this, key, shift);
}

void TSlider::FocusChanged(bool focused) {
  // Losing window activation leaves FFocused set, so the focus event on return stops here and
  // OnEnter does not fire a second time.
  if (focused == FFocused) return;
  FFocused = focused;
  if (options_.Contains(soShowFocus)) update();
  CallHandler(focused ? onEnter_ : onExit_, this);
}

// The toolkit's mouse messages, of which Qt's grab brings a few that the toolkit would not.
void TSlider::mousePressEvent(QMouseEvent* event) {
  if (!capture_.Reaches(*event, rect())) return;
  click_.Press(*event);
  const QPoint p = event->position().toPoint();
  MouseDown(event->button(), ShiftOf(*event), p.x(), p.y());
}

void TSlider::mouseDoubleClickEvent(QMouseEvent* event) {
  if (!capture_.Reaches(*event, rect())) return;
  // OnDblClick comes before OnMouseDown, and click_ is not told of this press.
  if (event->button() == Qt::LeftButton) CallHandler(onDblClick_, this);
  const QPoint p = event->position().toPoint();
  MouseDown(event->button(), ShiftOf(*event, true), p.x(), p.y());
}

void TSlider::mouseMoveEvent(QMouseEvent* event) {
  if (!capture_.Reaches(*event, rect())) return;
  const QPoint p = event->position().toPoint();
  MouseMove(ShiftOf(*event), p.x(), p.y());
}

void TSlider::mouseReleaseEvent(QMouseEvent* event) {
  if (!capture_.Reaches(*event, rect())) return;
  // OnClick fires ahead of OnMouseUp; the hold begun by the press ends only in MouseUp below.
  if (click_.Release(*event, rect())) CallHandler(onClick_, this);
  const QPoint p = event->position().toPoint();
  MouseUp(event->button(), ShiftOf(*event), p.x(), p.y());
}

void TSlider::keyPressEvent(QKeyEvent* event) {
  int key = event->key();
  KeyDown(key, event->modifiers());
  // Zero means that the slider or its OnKeyDown handler consumed the key, so no OnKeyPress follows
  // and the parent does not get it.
  if (key == 0) {
    event->accept();
    return;
  }
  if (!event->text().isEmpty()) {
    QChar typed = event->text().front();
    CallHandler(onKeyPress_, this, typed);
  }
  QWidget::keyPressEvent(event);  // passes the key on to the parent
}

void TSlider::keyReleaseEvent(QKeyEvent* event) {
  int key = event->key();
  // The handler receives key by reference and can set it to 0, which keeps the release from the
  // parent.
  if (!event->isAutoRepeat()) CallHandler(onKeyUp_, this, key, event->modifiers());
  if (key == 0)
    event->accept();
  else
    QWidget::keyReleaseEvent(event);
}

void TSlider::focusInEvent(QFocusEvent* event) {
  FocusChanged(true);
  QWidget::focusInEvent(event);
}

void TSlider::focusOutEvent(QFocusEvent* event) {
  // The window losing activation keeps its focused control.
  if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason)
    FocusChanged(false);
  QWidget::focusOutEvent(event);
}

void TSlider::timerEvent(QTimerEvent*) {
  // Only a held button repeats; a stray tick after the release must not start a new timer.
  if (FMouseHeld) RepeatStep();
}
