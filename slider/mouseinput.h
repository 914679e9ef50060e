#pragma once

#include <QMouseEvent>
#include <QRect>
#include <functional>

class QObject;

// The modifier keys and mouse buttons held when a mouse event arrived; doubleClick marks the
// second press of a double click.
struct TShiftState {
  Qt::KeyboardModifiers keys;
  Qt::MouseButtons buttons;
  bool doubleClick = false;
};

inline TShiftState ShiftOf(const QMouseEvent& event, bool doubleClick = false) {
  return TShiftState{event.modifiers(), event.buttons(), doubleClick};
}

using TMouseEvent =
    std::function<void(QObject* sender, Qt::MouseButton button, TShiftState shift, int x, int y)>;
using TMouseMoveEvent = std::function<void(QObject* sender, TShiftState shift, int x, int y)>;

// Which mouse input reaches a control, decided as the window toolkit decides it: the control
// under the mouse gets it, unless a control holds the capture, which one takes while its left
// button is held. Qt instead grabs the mouse for the widget that a press of any button went down
// on, until every button is up; what such a grab brings from outside the widget is dropped.
class MouseCapture {
 public:
  // Whether `event` reaches the control whose client area is `area`. A left press or double
  // click that reaches it takes the capture; a left release gives it up.
  bool Reaches(const QMouseEvent& event, const QRect& area) {
    const bool reaches = held_ || area.contains(event.position().toPoint());
    if (reaches && event.button() == Qt::LeftButton)
      held_ = event.type() != QEvent::MouseButtonRelease;
    return reaches;
  }

  // The control lets the capture go before its button is up.
  void Release() { held_ = false; }

 private:
  bool held_ = false;
};
