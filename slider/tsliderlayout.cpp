// The ruler strip, the places of strip and thumb, and the mapping between values and thumb
// positions.
#include <QResizeEvent>
#include <algorithm>
#include <cstdint>

#include "core/formreading.h"
#include "core/roundhalfeven.h"
#include "sliderimages.h"
#include "tslider.h"
#include "tslideraccessible.h"
#include "tsliderthumb.h"

namespace {

constexpr int kMargin = 6;

// 32-bit signed arithmetic that wraps like the machine's instead of being undefined.
std::int32_t Wrap(std::int64_t value) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}
std::int32_t Mul32(std::int32_t a, std::int32_t b) {
  return Wrap(static_cast<std::int64_t>(a) * b);
}
std::int32_t Sub32(std::int32_t a, std::int32_t b) {
  return Wrap(static_cast<std::int64_t>(a) - b);
}
std::int32_t Add32(std::int32_t a, std::int32_t b) {
  return Wrap(static_cast<std::int64_t>(a) + b);
}

// Round half to even of an extended-precision quotient; the divisor is never 0.
std::int32_t RoundQuotient(std::int32_t numerator, std::int32_t denominator) {
  const long double q = static_cast<long double>(numerator) / denominator;
  return Wrap(static_cast<std::int64_t>(RoundHalfEven(q)));
}

// Copies `length` pixels along the axis from offset `from` of `source` to offset `to` of
// `strip`, full thickness, keeping every read inside the source and every write inside the
// strip.
void CopySegment(const QImage& source, QImage& strip, bool horizontal, int from, int to,
                 int length) {
  const int sourceLength = horizontal ? source.width() : source.height();
  const int stripLength = horizontal ? strip.width() : strip.height();
  const int thickness = std::min(horizontal ? source.height() : source.width(),
                                 horizontal ? strip.height() : strip.width());
  for (int i = 0; i < length; ++i) {
    const int s = from + i;
    const int d = to + i;
    if (s < 0 || s >= sourceLength || d < 0) continue;
    if (d >= stripLength) break;
    for (int j = 0; j < thickness; ++j) {
      if (horizontal)
        strip.setPixel(d, j, source.pixel(s, j));
      else
        strip.setPixel(j, d, source.pixel(j, s));
    }
  }
}

}  // namespace

int TSlider::TrackLength() const {
  if (orientation_ == soHorizontal) return FRuler.width() - FThumb->width();
  return FRuler.height() - FThumb->height();
}

int TSlider::ValueToPixel(int value) const {
  const std::int32_t p = Add32(
      RoundQuotient(Mul32(TrackLength(), Sub32(value, minValue_)), Sub32(maxValue_, minValue_)),
      kMargin);
  if (orientation_ == soHorizontal) return p;
  return Sub32(Sub32(height(), p), FThumb->height());
}

int TSlider::PixelToValue(int x) const {
  if (orientation_ == soVertical) x = Sub32(Sub32(height(), x), FThumb->height());
  const int t = TrackLength();
  // Without a track there is no mapping: every position means MinValue.
  std::int32_t q = 0;
  if (t > 0) q = RoundQuotient(Mul32(Sub32(x, kMargin), Sub32(maxValue_, minValue_)), t);
  if (!options_.Contains(soSmooth)) q = Mul32(increment_, q / increment_);
  return Add32(minValue_, q);
}

void TSlider::MoveThumbTo(int x) {
  const int old = value_;
  const int t = TrackLength();
  if (x < kMargin)
    x = kMargin;
  else if (x > t + kMargin)
    x = t + kMargin;
  if (!options_.Contains(soSmooth)) x = ValueToPixel(PixelToValue(x));
  if (orientation_ == soHorizontal)
    FThumb->move(x, FThumb->y());
  else
    FThumb->move(FThumb->x(), x);
  if (FTracking) {
    value_ = PixelToValue(x);
    if (value_ == old) return;
    AnnounceSliderValue(this);
    Change();
  }
}

void TSlider::BuildRuler() {
  const bool horizontal = orientation_ == soHorizontal;
  const QImage& source = RulerImage();
  const int length = std::max(0, (horizontal ? width() : height()) - 2 * kMargin);
  const int thickness = horizontal ? source.height() : source.width();
  QImage strip = horizontal ? QImage(length, thickness, QImage::Format_RGB32)
                            : QImage(thickness, length, QImage::Format_RGB32);
  strip.fill(kSliderKeyColor);  // pixels no segment reaches stay transparent

  const int sourceLength = horizontal ? source.width() : source.height();
  if (sourceLength > 0 && length > 0 && thickness > 0) {
    // An edge size the image cannot hold (negative, or the caps leave no middle) is narrowed
    // to one that leaves a middle tile of at least one pixel.
    const int edge = std::clamp(edgeSize_, 0, (sourceLength - 1) / 2);
    const int tile = sourceLength - 2 * edge;
    const int total = length - 2 * edge;
    const int count = total / tile + 1;
    const int rem = total % tile;
    for (int i = 0; i < count; ++i) {
      if (i == 0)
        CopySegment(source, strip, horizontal, 0, 0, sourceLength - edge);
      else if (i < count - 1)
        CopySegment(source, strip, horizontal, edge, edge + i * tile, tile);
      else
        CopySegment(source, strip, horizontal, edge + tile - rem, edge + i * tile, edge + rem);
    }
  }
  FRuler = strip;
}

void TSlider::AdjustLayout() {
  const int remembered = value_;
  BuildRuler();
  layoutSize_ = size();
  PlaceAcross();
  SetValue(remembered);
}

// Across the axis the strip and the thumb hang from the margin, the thinner one centred on the
// thicker; the tick marks start one pixel past the thicker.
void TSlider::PlaceAcross() {
  const bool horizontal = orientation_ == soHorizontal;
  // The strip is as thick as its ruler image even when it has no length (an empty QImage
  // reports a thickness of 0).
  const int strip = horizontal ? RulerImage().height() : RulerImage().width();
  const int thumb = horizontal ? FThumb->height() : FThumb->width();
  int stripAt = kMargin, thumbAt = kMargin;
  if (strip < thumb) {
    stripAt = kMargin + (thumb - strip) / 2;
    FPointsOrigin = thumb + 7;
  } else {
    thumbAt = kMargin + (strip - thumb) / 2;
    FPointsOrigin = strip + 7;
  }
  if (horizontal) {
    FRulerPos = QPoint(kMargin, stripAt);
    FThumb->move(FThumb->x(), thumbAt);
  } else {
    FRulerPos = QPoint(stripAt, kMargin);
    FThumb->move(thumbAt, FThumb->y());
  }
}

void TSlider::Relayout() {
  AdjustLayout();
  update();
}

void TSlider::resize(int width, int height) {
  QWidget::resize(width, height);
  SizeChanged();
}

void TSlider::resize(const QSize& size) {
  QWidget::resize(size);
  SizeChanged();
}

void TSlider::setGeometry(int x, int y, int width, int height) {
  QWidget::setGeometry(x, y, width, height);
  SizeChanged();
}

void TSlider::setGeometry(const QRect& rect) {
  QWidget::setGeometry(rect);
  SizeChanged();
}

// A shown slider has been laid out by its resize event already; a hidden one gets none until
// it is shown, and is laid out here instead.
void TSlider::SizeChanged() {
  if (!IsReadingForm() && size() != layoutSize_) Relayout();
}

void TSlider::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (!IsReadingForm()) Relayout();  // Loaded lays out a size read with the saved properties
}
