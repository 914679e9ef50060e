#pragma once

#include <QImage>
#include <QRgb>
#include <QWidget>
#include <utility>

#include "mouseinput.h"

// The slider's thumb: a child widget that paints one frame of its thumb image, the normal
// frame on the left half and the pressed frame on the right half. Its transparent pixels show
// its parent's background colour.
class TSliderThumb : public QWidget {
  Q_OBJECT

 public:
  explicit TSliderThumb(QWidget* parent);

  // Copies the image and resizes to one frame.
  void SetBitmap(const QImage& bitmap);
  const QImage& Bitmap() const { return FBitmap; }
  bool Pressed() const { return FPressed; }
  void SetPressed(bool pressed);
  int NumStates() const { return FNumStates; }
  // Values outside 1..2 are ignored.
  void SetNumStates(int states);
  QRgb KeyColor() const { return FKeyColor; }
  // (image width div NumStates) x image height, at the same position; nothing without an image.
  void UpdateSize();

  // The thumb's mouse events, which its slider binds to itself. Only the left button captures
  // the mouse: a release or move of another button away from the thumb does not reach it.
  const TMouseEvent& OnMouseDown() const { return onMouseDown_; }
  void setOnMouseDown(TMouseEvent handler) { onMouseDown_ = std::move(handler); }
  const TMouseMoveEvent& OnMouseMove() const { return onMouseMove_; }
  void setOnMouseMove(TMouseMoveEvent handler) { onMouseMove_ = std::move(handler); }
  const TMouseEvent& OnMouseUp() const { return onMouseUp_; }
  void setOnMouseUp(TMouseEvent handler) { onMouseUp_ = std::move(handler); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QImage FBitmap;
  QRgb FKeyColor;
  bool FPressed = false;
  int FNumStates = 2;
  TMouseEvent onMouseDown_;
  TMouseMoveEvent onMouseMove_;
  TMouseEvent onMouseUp_;
  MouseCapture capture_;
};
