#pragma once

#include <QMouseEvent>
#include <QRect>

// A click as the window toolkit counts one: the left button pressed on a control and released
// over it. Other buttons neither make nor break a click.
class ClickTracker {
 public:
  void Press(const QMouseEvent& event) {
    if (event.button() == Qt::LeftButton) pressed_ = true;
  }

  // True when this release ends a click inside `area`.
  bool Release(const QMouseEvent& event, const QRect& area) {
    if (event.button() != Qt::LeftButton || !pressed_) return false;
    pressed_ = false;
    return area.contains(event.position().toPoint());
  }

 private:
  bool pressed_ = false;
};
