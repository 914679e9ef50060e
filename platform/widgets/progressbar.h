#pragma once

#include <QPointer>
#include <QWidget>

// A thin bar across the bottom of a widget that shows how far some work has come: a dark track
// as wide as the widget, filled from the left by the share done. Where the window cuts the
// widget off, the bar runs along the bottom of the part that shows. It appears with the first
// share shown and goes with the object, on every way out of the work.
class ProgressBar {
 public:
  explicit ProgressBar(QWidget* under) : under_(under) {}
  ~ProgressBar();
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;

  // Shows `percent` (0 to 100) of the work as done, over the widget's other children.
  void Show(int percent);

  // The bar's height in pixels.
  static constexpr int kHeight = 4;

 private:
  QPointer<QWidget> under_;
  QPointer<QWidget> bar_;
};
