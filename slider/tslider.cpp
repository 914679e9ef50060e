#include "tslider.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QTimerEvent>
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

#include "core/exception.h"
#include "core/formreading.h"
#include "core/roundhalfeven.h"
#include "drawtransparent.h"
#include "sliderimages.h"
#include "tpropertystream.h"
#include "tsliderthumb.h"

namespace {

constexpr int kMargin = 6;
constexpr int kRepeatInterval = 400;
constexpr int kDefaultEdgeSize = 2;
const QColor kDefaultColor(0xC0, 0xC0, 0xC0);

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

TShiftState ShiftOf(const QMouseEvent* event, bool doubleClick) {
  return TShiftState{event->modifiers(), event->buttons(), doubleClick};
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

TSlider::TSlider(QWidget* parent) : QWidget(parent) {
  FCreating = true;
  resize(140, 40);
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(true);
  setColor(kDefaultColor);
  CreateElements();
  FCreating = false;
}

TSlider::~TSlider() {
  if (FTimerRunning) killTimer(FRepeatTimerId);
  FTimerRunning = false;
}

void TSlider::CreateElements() {
  FRuler = QImage();
  FThumb = new TSliderThumb(this);
  FThumb->setCursor(ScreenCursor(crSliderHand));
  FThumb->SetNumStates(2);
  FThumb->OnMouseDown = [this](QObject* sender, Qt::MouseButton button, TShiftState shift, int x,
                               int y) { ThumbMouseDown(sender, button, shift, x, y); };
  FThumb->OnMouseMove = [this](QObject* sender, TShiftState shift, int x, int y) {
    ThumbMouseMove(sender, shift, x, y);
  };
  FThumb->OnMouseUp = [this](QObject* sender, Qt::MouseButton button, TShiftState shift, int x,
                             int y) { ThumbMouseUp(sender, button, shift, x, y); };
  for (int i = 0; i < 4; ++i) SetImage(i, nullptr);
  AdjustLayout();
}

// ---- properties ------------------------------------------------------------------------

const QImage& TSlider::Image(int index) const {
  return FImages[std::clamp(index, 0, 3)];
}

void TSlider::SetImage(int index, const QImage* bitmap) {
  if (index < 0 || index > 3) return;
  const auto bit = static_cast<std::uint8_t>(1u << index);
  if (bitmap != nullptr) {
    FImages[index] = bitmap->convertToFormat(QImage::Format_RGB32);
    FUserImages |= bit;
  } else {
    FImages[index] = LoadSliderBitmap(DefaultImageName(index));
    FUserImages &= static_cast<std::uint8_t>(~bit);
  }
  if (index == (FOrientation == soHorizontal ? 0 : 2)) FThumb->SetBitmap(FImages[index]);
  if (!FCreating) Relayout();
}

void TSlider::setEdgeSize(int value) {
  const QImage& ruler = FOrientation == soHorizontal ? FImages[1] : FImages[3];
  const int length = FOrientation == soHorizontal ? ruler.width() : ruler.height();
  if (value == FEdgeSize || !(2 * static_cast<std::int64_t>(value) < length)) return;
  FEdgeSize = value;
  Relayout();
}

TNumThumbStates TSlider::NumThumbStates() const {
  return FThumb->NumStates();
}

void TSlider::setNumThumbStates(TNumThumbStates value) {
  FThumb->SetNumStates(value);
}

void TSlider::setOrientation(TSliderOrientation value) {
  if (value == FOrientation) return;
  FOrientation = value;
  FThumb->SetBitmap(FImages[value == soHorizontal ? 0 : 2]);
  Relayout();
}

void TSlider::setOptions(TSliderOptions value) {
  if (value == FOptions) return;
  FOptions = value;
  update();
}

void TSlider::setIncrement(int value) {
  if (value <= 0 || value == FIncrement) return;
  FIncrement = value;
  SetValue(FValue);
  update();
}

void TSlider::setMinValue(int value) {
  if (value == FMinValue || value > static_cast<std::int64_t>(FMaxValue) - FIncrement) return;
  FMinValue = value;
  if (FOptions.Contains(soShowPoints)) update();
}

void TSlider::setMaxValue(int value) {
  if (value == FMaxValue || value < static_cast<std::int64_t>(FMinValue) + FIncrement) return;
  FMaxValue = value;
  if (FOptions.Contains(soShowPoints)) update();
}

void TSlider::SetValue(int value) {
  if (value > FMaxValue) value = FMaxValue;
  if (value < FMinValue) value = FMinValue;
  const bool changed = value != FValue;
  FValue = value;
  MoveThumbTo(ValueToPixel(value));
  if (changed && FOnChange) FOnChange(this);
}

void TSlider::setColor(const QColor& color) {
  FColor = color;
  QPalette colours = palette();
  colours.setColor(QPalette::Window, color);
  setPalette(colours);  // the thumb inherits it
  update();
}

void TSlider::setHint(const QString& hint) {
  FHint = hint;
  ApplyToolTip();
}

void TSlider::setShowHint(bool show) {
  FShowHint = show;
  ApplyToolTip();
}

void TSlider::ApplyToolTip() {
  setToolTip(FShowHint ? FHint : QString());
}

bool TSlider::TabStop() const {
  return (focusPolicy() & Qt::TabFocus) != 0;
}

void TSlider::setTabStop(bool tabStop) {
  setFocusPolicy(tabStop ? Qt::StrongFocus : Qt::ClickFocus);
}

// ---- layout and mapping ----------------------------------------------------------------

int TSlider::TrackLength() const {
  if (FOrientation == soHorizontal) return FRuler.width() - FThumb->width();
  return FRuler.height() - FThumb->height();
}

int TSlider::ValueToPixel(int value) const {
  const std::int32_t p = Add32(
      RoundQuotient(Mul32(TrackLength(), Sub32(value, FMinValue)), Sub32(FMaxValue, FMinValue)),
      kMargin);
  if (FOrientation == soHorizontal) return p;
  return Sub32(Sub32(height(), p), FThumb->height());
}

int TSlider::PixelToValue(int x) const {
  if (FOrientation == soVertical) x = Sub32(Sub32(height(), x), FThumb->height());
  const int t = TrackLength();
  // Without a track there is no mapping: every position means MinValue.
  std::int32_t q = 0;
  if (t > 0) q = RoundQuotient(Mul32(Sub32(x, kMargin), Sub32(FMaxValue, FMinValue)), t);
  if (!FOptions.Contains(soSmooth)) q = Mul32(FIncrement, q / FIncrement);
  return Add32(FMinValue, q);
}

void TSlider::MoveThumbTo(int x) {
  const int old = FValue;
  const int t = TrackLength();
  if (x < kMargin)
    x = kMargin;
  else if (x > t + kMargin)
    x = t + kMargin;
  if (!FOptions.Contains(soSmooth)) x = ValueToPixel(PixelToValue(x));
  if (FOrientation == soHorizontal)
    FThumb->move(x, FThumb->y());
  else
    FThumb->move(FThumb->x(), x);
  if (FTracking) {
    FValue = PixelToValue(x);
    if (FValue != old) Change();
  }
}

void TSlider::BuildRuler() {
  const bool horizontal = FOrientation == soHorizontal;
  const QImage& source = horizontal ? FImages[1] : FImages[3];
  const int length = std::max(0, (horizontal ? width() : height()) - 2 * kMargin);
  const int thickness = horizontal ? source.height() : source.width();
  QImage strip = horizontal ? QImage(length, thickness, QImage::Format_RGB32)
                            : QImage(thickness, length, QImage::Format_RGB32);
  strip.fill(kSliderKeyColor);  // pixels no segment reaches stay transparent

  const int sourceLength = horizontal ? source.width() : source.height();
  if (sourceLength > 0 && length > 0 && thickness > 0) {
    // An edge size the image cannot hold (negative, or the caps leave no middle) is narrowed
    // to one that leaves a middle tile of at least one pixel.
    const int edge = std::clamp(FEdgeSize, 0, (sourceLength - 1) / 2);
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
  const int remembered = FValue;
  BuildRuler();
  FLayoutSize = size();
  // The strip is as thick as its ruler image even when it has no length (an empty QImage
  // reports a thickness of 0).
  const QImage& source = FOrientation == soHorizontal ? FImages[1] : FImages[3];
  if (FOrientation == soHorizontal) {
    const int strip = source.height();
    const int thumb = FThumb->height();
    int stripTop, thumbTop;
    if (strip < thumb) {
      thumbTop = kMargin;
      stripTop = kMargin + (thumb - strip) / 2;
      FPointsOrigin = thumb + 7;
    } else {
      stripTop = kMargin;
      thumbTop = kMargin + (strip - thumb) / 2;
      FPointsOrigin = strip + 7;
    }
    FRulerPos = QPoint(kMargin, stripTop);
    FThumb->move(FThumb->x(), thumbTop);
  } else {
    const int strip = source.width();
    const int thumb = FThumb->width();
    int stripLeft, thumbLeft;
    if (strip < thumb) {
      thumbLeft = kMargin;
      stripLeft = kMargin + (thumb - strip) / 2;
      FPointsOrigin = thumb + 7;
    } else {
      stripLeft = kMargin;
      thumbLeft = kMargin + (strip - thumb) / 2;
      FPointsOrigin = strip + 7;
    }
    FRulerPos = QPoint(stripLeft, kMargin);
    FThumb->move(thumbLeft, FThumb->y());
  }
  SetValue(remembered);
}

void TSlider::Relayout() {
  AdjustLayout();
  update();
}

// ---- painting --------------------------------------------------------------------------

void TSlider::paintEvent(QPaintEvent*) {
  QPainter canvas(this);
  canvas.fillRect(rect(), FColor);
  canvas.setPen(Qt::black);  // a new painter takes the palette's text colour instead
  FCanvas = &canvas;
  Paint(canvas);
  FCanvas = nullptr;
}

void TSlider::Paint(QPainter& canvas) {
  if (FRuler.width() > 0)
    DrawTransparent(canvas, FRulerPos.x(), FRulerPos.y(), QRect(0, 0, 0, 0), FRuler,
                    kSliderKeyColor);
  if (FOptions.Contains(soShowFocus) && FFocused) {
    // A dotted frame that inverts every other pixel, 2 pixels inside the client area.
    const int left = 2, top = 2, right = width() - 2, bottom = height() - 2;
    canvas.save();
    canvas.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    auto invert = [&canvas](int x, int y) {
      if ((x + y) % 2 == 0) canvas.fillRect(x, y, 1, 1, Qt::white);
    };
    if (right > left && bottom > top) {
      for (int x = left; x < right; ++x) {
        invert(x, top);
        if (bottom - 1 > top) invert(x, bottom - 1);
      }
      for (int y = top + 1; y < bottom - 1; ++y) {
        invert(left, y);
        if (right - 1 > left) invert(right - 1, y);
      }
    }
    canvas.restore();
  }
  if (FOptions.Contains(soShowPoints)) {
    if (FOnDrawPoints)
      FOnDrawPoints(this);
    else
      DrawPoints(FIncrement, 3, 4);
  }
}

void TSlider::DrawPoints(int step, int shortLen, int longLen) {
  if (FCanvas == nullptr || step < 1) return;
  const std::int64_t range = static_cast<std::int64_t>(FMaxValue) - FMinValue;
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
  const QColor pen = FCanvas->pen().color();
  for (std::int64_t v = FMinValue; v <= FMaxValue; v += s) {
    const int len = v == FMinValue || v == FMaxValue ? longLen : shortLen;
    const int p = ValueToPixel(static_cast<int>(v));
    if (FOrientation == soHorizontal)
      FCanvas->fillRect(p + FThumb->width() / 2, FPointsOrigin, 1, len, pen);
    else
      FCanvas->fillRect(FPointsOrigin, p + FThumb->height() / 2, len, 1, pen);
  }
}

void TSlider::Change() {
  if (FOnChange) FOnChange(this);
}

// ---- interaction -----------------------------------------------------------------------

TSliderStepKind TSlider::HitTest(int x, int y) const {
  if (FOrientation == soHorizontal) {
    if (x < FThumb->x()) return skDecrease;
    if (x > FThumb->x() + FThumb->width()) return skIncrease;
  } else {
    if (y < FThumb->y()) return skIncrease;
    if (y > FThumb->y() + FThumb->height()) return skDecrease;
  }
  return skNone;
}

void TSlider::StepValue(TSliderStepKind kind) {
  // Computed wide and clamped before SetValue, so a step at the ends of the int range cannot
  // wrap around to the other end.
  const std::int64_t grid = static_cast<std::int64_t>(FValue / FIncrement) * FIncrement;
  std::int64_t target;
  switch (kind) {
    case skToMin:
      target = FMinValue;
      break;
    case skToMax:
      target = FMaxValue;
      break;
    case skIncrease:
      target = grid + FIncrement;
      break;
    case skDecrease:
      target = grid - FIncrement;
      break;
    default:
      return;
  }
  SetValue(static_cast<int>(std::clamp<std::int64_t>(target, FMinValue, FMaxValue)));
}

void TSlider::RepeatStep() {
  if (HitTest(FMousePos.x(), FMousePos.y()) != FClickPart) return;
  StepValue(FClickPart);
  if (!FTimerRunning) {
    FRepeatTimerId = startTimer(kRepeatInterval, Qt::PreciseTimer);
    FTimerRunning = true;
  }
}

void TSlider::StopRepeat() {
  if (!FMouseHeld) return;
  if (FTimerRunning) killTimer(FRepeatTimerId);
  FTimerRunning = false;
  FMouseHeld = false;
  if (mouseGrabber() == this) releaseMouse();
}

void TSlider::MouseDown(Qt::MouseButton button, TShiftState shift, int x, int y) {
  if (FOnMouseDown) FOnMouseDown(this, button, shift, x, y);
  if (button != Qt::LeftButton || shift.doubleClick) return;
  setFocus(Qt::MouseFocusReason);
  FMouseHeld = true;
  FMousePos = QPoint(x, y);
  FClickPart = HitTest(x, y);
  RepeatStep();
}

void TSlider::MouseMove(TShiftState shift, int x, int y) {
  if (FMouseHeld) FMousePos = QPoint(x, y);
  if (FOnMouseMove) FOnMouseMove(this, shift, x, y);
}

void TSlider::MouseUp(Qt::MouseButton button, TShiftState shift, int x, int y) {
  StopRepeat();
  if (FOnMouseUp) FOnMouseUp(this, button, shift, x, y);
}

void TSlider::ThumbMouseDown(QObject*, Qt::MouseButton button, TShiftState, int x, int y) {
  setFocus(Qt::MouseFocusReason);
  if (button != Qt::LeftButton) return;
  FGrabOffset = FOrientation == soHorizontal ? x : y;
  FTracking = true;
  FThumb->SetPressed(true);
}

void TSlider::ThumbMouseMove(QObject* sender, TShiftState shift, int x, int y) {
  auto* from = qobject_cast<QWidget*>(sender);
  const QPoint p = from != nullptr ? mapFromGlobal(from->mapToGlobal(QPoint(x, y))) : QPoint(x, y);
  if (!FTracking || !(shift.buttons & Qt::LeftButton)) return;
  MoveThumbTo(FOrientation == soHorizontal ? p.x() - FGrabOffset : p.y() - FGrabOffset);
}

void TSlider::ThumbMouseUp(QObject*, Qt::MouseButton, TShiftState, int, int) {
  FTracking = false;
  FThumb->SetPressed(false);
  if (FOnStopTracking) FOnStopTracking(this);
}

void TSlider::KeyDown(int& key, Qt::KeyboardModifiers shift) {
  TSliderStepKind step = skNone;
  if (!(shift & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier))) {
    const bool horizontal = FOrientation == soHorizontal;
    switch (key) {
      case Qt::Key_Home:
        step = skToMin;
        break;
      case Qt::Key_End:
        step = skToMax;
        break;
      case Qt::Key_Left:
        if (horizontal) step = skDecrease;
        break;
      case Qt::Key_Right:
        if (horizontal) step = skIncrease;
        break;
      case Qt::Key_Up:
        if (!horizontal) step = skIncrease;
        break;
      case Qt::Key_Down:
        if (!horizontal) step = skDecrease;
        break;
      default:
        break;
    }
  }
  if (step != skNone) {
    key = 0;
    StepValue(step);
  }
  if (FOnKeyDown) FOnKeyDown(this, key, shift);
}

void TSlider::FocusChanged(bool focused) {
  if (focused == FFocused) return;
  FFocused = focused;
  if (FOptions.Contains(soShowFocus)) update();
}

void TSlider::mousePressEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  MouseDown(event->button(), ShiftOf(event, false), p.x(), p.y());
}

void TSlider::mouseDoubleClickEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  MouseDown(event->button(), ShiftOf(event, true), p.x(), p.y());
}

void TSlider::mouseMoveEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  MouseMove(ShiftOf(event, false), p.x(), p.y());
}

void TSlider::mouseReleaseEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  MouseUp(event->button(), ShiftOf(event, false), p.x(), p.y());
}

void TSlider::keyPressEvent(QKeyEvent* event) {
  int key = event->key();
  KeyDown(key, event->modifiers());
  if (key == 0)
    event->accept();
  else
    QWidget::keyPressEvent(event);  // passes the key on to the parent
}

void TSlider::focusInEvent(QFocusEvent* event) {
  FocusChanged(true);
  QWidget::focusInEvent(event);
}

void TSlider::focusOutEvent(QFocusEvent* event) {
  // The window losing activation keeps its focused control.
  if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason)
    FocusChanged(false);
  QWidget::focusOutEvent(event);
}

void TSlider::timerEvent(QTimerEvent*) {
  // Only a held button repeats; a stray tick after the release must not start a new timer.
  if (FMouseHeld) RepeatStep();
}

void TSlider::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (!IsReadingForm()) Relayout();  // Loaded lays out a size read with the saved properties
}

// ---- saved properties ------------------------------------------------------------------

namespace {
const char* const kImageProperty[4] = {"ImageHThumb", "ImageHRuler", "ImageVThumb", "ImageVRuler"};
}  // namespace

void TSlider::WriteProperties(TMemoryStream& stream) const {
  TPropertyWriter writer(stream);
  writer.WriteInteger("Left", x());
  writer.WriteInteger("Top", y());
  writer.WriteInteger("Width", width());
  writer.WriteInteger("Height", height());
  for (int i = 0; i < 4; ++i)
    if (FUserImages & (1u << i)) writer.WriteImage(kImageProperty[i], FImages[i]);
  if (FEdgeSize != kDefaultEdgeSize) writer.WriteInteger("EdgeSize", FEdgeSize);
  writer.WriteInteger("NumThumbStates", NumThumbStates());
  if (FOrientation != soHorizontal) writer.WriteInteger("Orientation", FOrientation);
  writer.WriteInteger("Options", FOptions.Byte());
  writer.WriteInteger("Increment", FIncrement);
  writer.WriteInteger("MinValue", FMinValue);
  writer.WriteInteger("MaxValue", FMaxValue);
  writer.WriteInteger("Value", FValue);
  if (!isEnabled()) writer.WriteBoolean("Enabled", false);
  if (FColor != kDefaultColor)
    writer.WriteInteger("Color", static_cast<int>(FColor.rgb() & 0xFFFFFF));
  if (!FHint.isEmpty()) writer.WriteString("Hint", FHint);
  if (FShowHint) writer.WriteBoolean("ShowHint", true);
  if (!TabStop()) writer.WriteBoolean("TabStop", false);
  if (FUserImages != 0) writer.WriteBinary("UserImages", {FUserImages});
  writer.WriteListEnd();
}

void TSlider::ReadProperties(TMemoryStream& stream) {
  TPropertyReader reader(stream);
  std::optional<int> edge, minValue, maxValue, value;
  std::string name;
  while (reader.ReadPropertyName(name)) {
    int image = -1;
    for (int i = 0; i < 4; ++i)
      if (name == kImageProperty[i]) image = i;
    if (image >= 0) {
      FImages[image] = reader.ReadImage();  // SetImage follows in Loaded
    } else if (name == "Left") {
      move(reader.ReadInteger(), y());
    } else if (name == "Top") {
      move(x(), reader.ReadInteger());
    } else if (name == "Width" || name == "Height") {
      const int length = reader.ReadInteger();
      resize(name == "Width" ? length : width(), name == "Height" ? length : height());
    } else if (name == "EdgeSize") {
      edge = reader.ReadInteger();
      setEdgeSize(*edge);
    } else if (name == "NumThumbStates") {
      setNumThumbStates(reader.ReadInteger());
    } else if (name == "Orientation") {
      const int orientation = reader.ReadInteger();
      if (orientation != soHorizontal && orientation != soVertical)
        throw Exception("Invalid property value");
      setOrientation(static_cast<TSliderOrientation>(orientation));
    } else if (name == "Options") {
      setOptions(TSliderOptions::FromByte(static_cast<std::uint8_t>(reader.ReadInteger() & 7)));
    } else if (name == "Increment") {
      setIncrement(reader.ReadInteger());
    } else if (name == "MinValue") {
      minValue = reader.ReadInteger();
      setMinValue(*minValue);
    } else if (name == "MaxValue") {
      maxValue = reader.ReadInteger();
      setMaxValue(*maxValue);
    } else if (name == "Value") {
      value = reader.ReadInteger();
      SetValue(*value);
    } else if (name == "Enabled") {
      setEnabled(reader.ReadBoolean());
    } else if (name == "Color") {
      setColor(QColor::fromRgb(static_cast<QRgb>(reader.ReadInteger())));
    } else if (name == "Hint") {
      setHint(reader.ReadString());
    } else if (name == "ShowHint") {
      setShowHint(reader.ReadBoolean());
    } else if (name == "TabStop") {
      setTabStop(reader.ReadBoolean());
    } else if (name == "UserImages") {
      const std::vector<std::uint8_t> data = reader.ReadBinary();
      if (data.size() != 1) throw Exception("Invalid property value");
      FUserImages = data[0];
    } else {
      throw Exception("Property " + name + " does not exist");
    }
  }
  RetryRejected(edge, minValue, maxValue, value);
}

// A guard can reject a saved value only because of the order the values arrive in (a range
// wholly above the default one, an edge size checked against the other orientation's
// ruler). The values came from a working slider, so they are tried once more now that all
// are in, and a valid range or edge size that a guard still refuses is stored as saved.
void TSlider::RetryRejected(std::optional<int> edge, std::optional<int> minValue,
                            std::optional<int> maxValue, std::optional<int> value) {
  bool relayout = false;
  if (edge && *edge != FEdgeSize) {
    setEdgeSize(*edge);
    if (*edge != FEdgeSize) {
      FEdgeSize = *edge;
      relayout = true;
    }
  }
  const int wantedMin = minValue.value_or(FMinValue);
  const int wantedMax = maxValue.value_or(FMaxValue);
  if (wantedMin != FMinValue || wantedMax != FMaxValue) {
    setMinValue(wantedMin);
    setMaxValue(wantedMax);
    setMinValue(wantedMin);
    if ((wantedMin != FMinValue || wantedMax != FMaxValue) &&
        static_cast<std::int64_t>(wantedMax) - wantedMin >= 1) {
      FMinValue = wantedMin;
      FMaxValue = wantedMax;
      update();
    }
  }
  if (relayout) Relayout();
  if (value && *value != FValue) SetValue(*value);
}

void TSlider::Loaded() {
  for (int i = 0; i < 4; ++i)
    if (FUserImages & (1u << i)) SetImage(i, &FImages[i]);
  // A size set while the saved properties were read is laid out now (a hidden widget gets
  // no resize event until it is shown).
  if (size() != FLayoutSize) Relayout();
}

void TSlider::LoadFromStream(TMemoryStream& stream) {
  {
    FormReadingScope reading;
    ReadProperties(stream);
  }
  Loaded();
}
