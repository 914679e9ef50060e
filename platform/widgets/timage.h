#pragma once

#include <QImage>
#include <QWidget>

#include "core/tpicture.h"
#include "widgets/clicktracker.h"
#include "widgets/tnotifyevent.h"

// A widget that shows a picture. Geometry is the QWidget's own (move, resize, x, y, width,
// height); a new control is 105 x 105 at 0, 0.
//
// Sizes are logical pixels. Stretch off: the picture is drawn at natural size from the top-left
// corner, one picture pixel a logical pixel, clipped by the widget. Stretch on: scaled to fill
// the widget, smoothly (area averaging when shrinking) and at the screen's device pixels; the
// scaled copy is kept per size, so a move or repeated paint is a plain blit.
class TImage : public QWidget {
  Q_OBJECT

 public:
  explicit TImage(QWidget* parent = nullptr);
  ~TImage() override;

  // The picture shown. Changing it (through Bitmap(), Clear(), Assign or the bitmap itself)
  // repaints the control and, with AutoSize on, resizes it.
  TPicture* Picture() { return &picture_; }
  const TPicture* Picture() const { return &picture_; }
  // Copies the other picture's graphic into this control's picture ("img2.Picture := ...").
  void setPicture(const TPicture& picture) { picture_.Assign(picture); }

  // On: every switch-on (also when already on) and every picture change give the control its
  // picture's size, keeping its place; an empty picture leaves the size as it is.
  bool AutoSize() const { return autoSize_; }
  void setAutoSize(bool on);

  bool Stretch() const { return stretch_; }
  void setStretch(bool on);

  // Asks for a repaint; also drops converted copies, since the bitmap's pixels may have been
  // written through ScanLine.
  void Invalidate();

  // The bitmap as `size` pixels: at the bitmap's own size its pixels unchanged, at another
  // size scaled as Stretch scales it. The copy is kept with the pixels, so every control
  // showing them, and any other user, shares one copy per size with the painting. A copy that
  // shrinks a big picture (over 16 M pixels) is made from the bitmap itself, with no full-size
  // copy on the way (ShrunkCopy).
  static QImage ShrunkCopy(const TBitmap& bitmap, QSize size);
  static QImage ScreenCopy(const TBitmap& bitmap, QSize size);
  // The copy a stretched control of logical `size` draws on a screen of `devicePixelRatio`:
  // scaled to the device pixels it covers and marked with that ratio, so that fine detail
  // survives on a dense screen. At ratio 1 it is the copy above; kept and shared the same way.
  static QImage ScreenCopy(const TBitmap& bitmap, QSize size, qreal devicePixelRatio);

  // Called with this control as sender, only when set. A click is a left-button press and
  // release both inside the control; moves are reported with or without a button held.
  const TNotifyEvent& OnClick() const { return onClick_; }
  void setOnClick(TNotifyEvent handler) { onClick_ = std::move(handler); }
  const TNotifyEvent& OnMouseMove() const { return onMouseMove_; }
  void setOnMouseMove(TNotifyEvent handler) { onMouseMove_ = std::move(handler); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  void PictureChanged();
  void FitToPicture();
  // Whether the picture covers the whole control; only then is what lies below left unpainted.
  void UpdateOpaque();

  TPicture picture_;
  bool autoSize_ = false;
  bool stretch_ = false;
  ClickTracker click_;
  TNotifyEvent onClick_;
  TNotifyEvent onMouseMove_;
  QImage scratch_;  // the painted area of a drawn 32-bit bitmap, reused from paint to paint
};
