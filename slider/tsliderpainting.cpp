// Painting the strip, the focus rectangle and the tick marks.
#include <QCoreApplication>
#include <QMetaObject>
#include <QPainter>
#include <cstdint>
#include <exception>

#include "core/callhandler.h"
#include "core/exception.h"
#include "drawtransparent.h"
#include "sliderimages.h"
#include "tslider.h"
#include "tsliderthumb.h"
#include "widgets/tapplication.h"

namespace {

// An exception must not unwind through Qt's painting, and an error box must not open inside a
// paint; it is shown once the paint is over, as one leaving any other handler is.
void ShowAfterThePaint(std::exception_ptr error) {
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [error] {
        try {
          std::rethrow_exception(error);
        } catch (const std::exception& e) {
          TApplication::ShowException(e);
        } catch (...) {
          TApplication::ShowException(Exception("Unknown exception"));
        }
      },
      Qt::QueuedConnection);
}

}  // namespace

void TSlider::paintEvent(QPaintEvent*) {
  QPainter canvas(this);
  canvas.fillRect(rect(), color_);
  canvas.setPen(Qt::black);  // a new painter takes the palette's text colour instead
  canvas_ = &canvas;
  try {
    Paint(canvas);
  } catch (...) {
    ShowAfterThePaint(std::current_exception());
  }
  canvas_ = nullptr;
}

void TSlider::Paint(QPainter& canvas) {
  if (FRuler.width() > 0)
    DrawTransparent(canvas, FRulerPos.x(), FRulerPos.y(), QRect(0, 0, 0, 0), FRuler,
                    kSliderKeyColor);
  if (options_.Contains(soShowFocus) && FFocused) DrawFocusRect(canvas);
  if (options_.Contains(soShowPoints)) {
    if (onDrawPoints_)
      CallHandler(onDrawPoints_, this);
    else
      DrawPoints(increment_, 3, 4);
  }
}

// A dotted frame that inverts every other pixel, 2 pixels inside the client area.
void TSlider::DrawFocusRect(QPainter& canvas) const {
  const int left = 2, top = 2, right = width() - 2, bottom = height() - 2;
  if (right <= left || bottom <= top) return;
  canvas.save();
  canvas.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
  auto invert = [&canvas](int x, int y) {
    if ((x + y) % 2 == 0) canvas.fillRect(x, y, 1, 1, Qt::white);
  };
  for (int x = left; x < right; ++x) {
    invert(x, top);
    if (bottom - 1 > top) invert(x, bottom - 1);
  }
  for (int y = top + 1; y < bottom - 1; ++y) {
    invert(left, y);
    if (right - 1 > left) invert(right - 1, y);
  }
  canvas.restore();
}

void TSlider::DrawPoints(int step, int shortLen, int longLen) {
  if (canvas_ == nullptr || step < 1) return;
  const std::int64_t range = static_cast<std::int64_t>(maxValue_) - minValue_;
  const std::int64_t r = TrackLength();
  std::int64_t s = 0, gap = 0;
  // gap depends on k only through n, so every k that shares the n of a spacing found too
  // dense is passed over at once: the search takes as many steps as n takes values, not
  // one per k (billions for a wide range on a short track).
  for (std::int64_t k = 1;;) {
    s = k * step;
    const std::int64_t n = range / s;
    gap = n >= 1 ? (r - n - 1) / n : r;
    if (gap >= 3 || gap == r) break;
    k = range / (n * step) + 1;  // the first k with a smaller n
  }
  const QColor pen = canvas_->pen().color();
  for (std::int64_t v = minValue_; v <= maxValue_; v += s) {
    const int len = v == minValue_ || v == maxValue_ ? longLen : shortLen;
    const int p = ValueToPixel(static_cast<int>(v));
    if (orientation_ == soHorizontal)
      canvas_->fillRect(p + FThumb->width() / 2, FPointsOrigin, 1, len, pen);
    else
      canvas_->fillRect(FPointsOrigin, p + FThumb->height() / 2, len, 1, pen);
  }
}
