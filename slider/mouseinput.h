#pragma once

#include <QMouseEvent>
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
