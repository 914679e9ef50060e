/*
 * Sizes the thumb to one frame of its image, paints that frame and hands mouse events to the bound
 * handlers. A new image or state count goes through UpdateSize, while a press only changes which
 * half paintEvent draws. Mouse events must pass capture_ first and go out in the thumb's own
 * coordinates.
 */
#include "tsliderthumb.h"

#include <QMouseEvent>
#include <QPainter>

#include "core/callhandler.h"
#include "drawtransparent.h"
#include "sliderimages.h"
#include "tslider.h"

TSliderThumb::TSliderThumb(QWidget* parent) : QWidget(parent), FKeyColor(kSliderKeyColor) {
  setFocusPolicy(Qt::NoFocus);
  setCursor(ScreenCursor(crSliderHand));
}

void TSliderThumb::SetBitmap(const QImage& bitmap) {
  FBitmap = bitmap;
  UpdateSize();
  // An image of the same size causes no resize, so the repaint is requested here.
  update();
}

void TSliderThumb::SetPressed(bool pressed) {
  if (pressed == FPressed) return;
  FPressed = pressed;
  // Paints at once instead of queueing, so the new state shows before the caller goes on.
  repaint();
}

void TSliderThumb::SetNumStates(int states) {
  if (states < 1 || states > 2 || states == FNumStates) return;
  FNumStates = states;
  UpdateSize();
}

void TSliderThumb::UpdateSize() {
  if (FBitmap.isNull()) return;
  resize(FBitmap.width() / FNumStates, FBitmap.height());
}

void TSliderThumb::paintEvent(QPaintEvent*) {
  QPainter canvas(this);
  // The parent's colour shows through the transparent pixels, not the ruler behind.
  canvas.fillRect(rect(), palette().color(QPalette::Window));
  QRect frame(0, 0, FBitmap.width(), FBitmap.height());
  if (FNumStates > 1) {
    // With an odd width the pressed frame gets the spare column: 41 splits into 20 and 21, while
    // the widget is 20 wide.
    const int half = FBitmap.width() / 2;
    frame = FPressed ? QRect(half, 0, FBitmap.width() - half, FBitmap.height())
                     : QRect(0, 0, half, FBitmap.height());
  }
  DrawTransparent(canvas, 0, 0, frame, FBitmap, FKeyColor);
}

void TSliderThumb::mousePressEvent(QMouseEvent* event) {
  if (!capture_.Reaches(*event, rect())) return;
  const QPoint p = event->position().toPoint();
  CallHandler(onMouseDown_, this, event->button(), ShiftOf(*event), p.x(), p.y());
}

void TSliderThumb::mouseMoveEvent(QMouseEvent* event) {
  if (!capture_.Reaches(*event, rect())) return;
  const QPoint p = event->position().toPoint();
  CallHandler(onMouseMove_, this, ShiftOf(*event), p.x(), p.y());
}

void TSliderThumb::mouseReleaseEvent(QMouseEvent* event) {
  if (!capture_.Reaches(*event, rect())) return;
  const QPoint p = event->position().toPoint();
  CallHandler(onMouseUp_, this, event->button(), ShiftOf(*event), p.x(), p.y());
}
