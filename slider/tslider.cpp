// Construction, the properties and their setters.
#include "tslider.h"

#include <QPalette>
#include <algorithm>
#include <cstdint>

#include "core/callhandler.h"
#include "sliderimages.h"
#include "tslideraccessible.h"
#include "tsliderthumb.h"

TSlider::TSlider(QWidget* parent) : QWidget(parent) {
  InstallSliderAccessibility();
  // While creating_ is set, SetImage skips Relayout, so the four default images load without a
  // layout each and CreateElements does a single AdjustLayout at the end. The base resize is named
  // because the slider's own lays out at once, and no thumb exists yet.
  creating_ = true;
  QWidget::resize(140, 40);  // laid out by CreateElements
  // Tab focus only: a press takes the focus in MouseDown and ThumbMouseDown, after
  // OnMouseDown and for the left button, where Qt's click focus would take it before either.
  setTabStop(true);
  setMouseTracking(true);
  setColor(QColor(kDefaultColor));
  CreateElements();
  creating_ = false;
}

TSlider::~TSlider() {
  if (FTimerRunning) killTimer(repeatTimerId_);
  FTimerRunning = false;
}

// The thumb must exist before the images are loaded, since SetImage hands the current
// orientation's thumb image straight to it.
void TSlider::CreateElements() {
  FRuler = QImage();
  FThumb = new TSliderThumb(this);
  FThumb->setCursor(ScreenCursor(crSliderHand));
  FThumb->SetNumStates(2);
  FThumb->setOnMouseDown([this](QObject* sender, Qt::MouseButton button, TShiftState shift, int x,
                                int y) { ThumbMouseDown(sender, button, shift, x, y); });
  FThumb->setOnMouseMove([this](QObject* sender, TShiftState shift, int x, int y) {
    ThumbMouseMove(sender, shift, x, y);
  });
  FThumb->setOnMouseUp([this](QObject* sender, Qt::MouseButton button, TShiftState shift, int x,
                              int y) { ThumbMouseUp(sender, button, shift, x, y); });
  for (int i = 0; i < 4; ++i) SetImage(i, nullptr);
  AdjustLayout();
}

// An index out of range is clamped, so -1 gives image 0 and 7 gives image 3; SetImage ignores such
// an index instead.
const QImage& TSlider::Image(int index) const {
  return FImages[std::clamp(index, 0, 3)];
}

void TSlider::SetImage(int index, const QImage* bitmap) {
  if (index < 0 || index > 3) return;
  // Bit n of FUserImages marks image n as the user's: index 2 gives mask 4, set for a given bitmap
  // and cleared when the default returns.
  const auto bit = static_cast<std::uint8_t>(1u << index);
  if (bitmap != nullptr) {
    FImages[index] = bitmap->convertToFormat(QImage::Format_RGB32);
    FUserImages |= bit;
  } else {
    FImages[index] = LoadSliderBitmap(DefaultImageName(index));
    FUserImages &= static_cast<std::uint8_t>(~bit);
  }
  if (index == ThumbIndex()) FThumb->SetBitmap(FImages[index]);
  if (!creating_) Relayout();
}

void TSlider::setEdgeSize(int value) {
  const QImage& ruler = RulerImage();
  const int length = orientation_ == soHorizontal ? ruler.width() : ruler.height();
  // The two edges together must be shorter than the ruler image: for a length of 20, 9 passes and
  // 10 is refused. The product is 64-bit so that doubling a large value cannot overflow.
  if (value == edgeSize_ || !(2 * static_cast<std::int64_t>(value) < length)) return;
  edgeSize_ = value;
  Relayout();
}

TNumThumbStates TSlider::NumThumbStates() const {
  return FThumb->NumStates();
}

void TSlider::setNumThumbStates(TNumThumbStates value) {
  FThumb->SetNumStates(value);
}

void TSlider::setOrientation(TSliderOrientation value) {
  if (value == orientation_) return;
  orientation_ = value;
  FThumb->SetBitmap(FImages[ThumbIndex()]);
  Relayout();
}

void TSlider::setOptions(TSliderOptions value) {
  if (value == options_) return;
  options_ = value;
  update();
}

void TSlider::setIncrement(int value) {
  // StepValue divides by the increment, so zero must never get in. SetValue below only clamps and
  // does not snap: a value of 25 stays 25 under an increment of 10.
  if (value <= 0 || value == increment_) return;
  increment_ = value;
  SetValue(value_);
  update();
}

// The range must keep room for one increment: with maximum 100 and increment 10, 90 is accepted
// and 91 ignored. To move 0..100 up to 200..300, set the maximum first, or the new minimum is
// refused.
void TSlider::setMinValue(int value) {
  if (value == minValue_ || value > static_cast<std::int64_t>(maxValue_) - increment_) return;
  minValue_ = value;
  if (options_.Contains(soShowPoints)) update();
}

// The mirror of setMinValue: with minimum 0 and increment 10, the smallest maximum accepted is 10.
// To move the range down, set the minimum first.
void TSlider::setMaxValue(int value) {
  if (value == maxValue_ || value < static_cast<std::int64_t>(minValue_) + increment_) return;
  maxValue_ = value;
  if (options_.Contains(soShowPoints)) update();
}

void TSlider::SetValue(int value) {
  if (value > maxValue_) value = maxValue_;
  if (value < minValue_) value = minValue_;
  const bool changed = value != value_;
  value_ = value;
  // The thumb is placed even when the value is unchanged, which puts a displaced thumb back.
  // value_ is stored before the handler runs, so OnChange reads the new value.
  MoveThumbTo(ValueToPixel(value));
  if (!changed) return;
  AnnounceSliderValue(this);
  CallHandler(onChange_, this);
}

void TSlider::Change() {
  CallHandler(onChange_, this);
}

void TSlider::setColor(const QColor& color) {
  color_ = color;
  QPalette colours = palette();
  colours.setColor(QPalette::Window, color);
  setPalette(colours);  // the thumb inherits it
  update();
}

void TSlider::setHint(const QString& hint) {
  hint_ = hint;
  // A later hint may show the value instead; the first one given names the slider.
  if (accessibleName().isEmpty()) setAccessibleName(hint);
  ApplyToolTip();
}

void TSlider::setShowHint(bool show) {
  showHint_ = show;
  ApplyToolTip();
}

// An empty tool tip shows nothing in Qt; hint_ itself is kept, so turning ShowHint on again brings
// the text back.
void TSlider::ApplyToolTip() {
  setToolTip(showHint_ ? hint_ : QString());
}

bool TSlider::TabStop() const {
  // Tests the one bit, so a wider policy that includes tab focus, such as Qt::StrongFocus, also
  // counts as a tab stop.
  return (focusPolicy() & Qt::TabFocus) != 0;
}

void TSlider::setTabStop(bool tabStop) {
  setFocusPolicy(tabStop ? Qt::TabFocus : Qt::NoFocus);
}
