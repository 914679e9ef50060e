#pragma once

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>

#include "mouseinput.h"
#include "widgets/clicktracker.h"
#include "widgets/tnotifyevent.h"

class QPainter;
class TMemoryStream;
class TPropertyReader;
class TPropertyWriter;
class TSliderThumb;

enum TSliderOrientation : std::uint8_t { soHorizontal = 0, soVertical = 1 };
enum TSliderOption : std::uint8_t { soShowFocus = 0, soShowPoints = 1, soSmooth = 2 };

// A set of options in one byte, bit n for option n.
class TSliderOptions {
 public:
  constexpr TSliderOptions() = default;
  constexpr TSliderOptions(std::initializer_list<TSliderOption> options) {
    for (TSliderOption option : options) bits_ |= Bit(option);
  }
  static constexpr TSliderOptions FromByte(std::uint8_t bits) {
    TSliderOptions options;
    options.bits_ = bits;
    return options;
  }
  constexpr std::uint8_t Byte() const { return bits_; }
  constexpr bool Contains(TSliderOption option) const { return (bits_ & Bit(option)) != 0; }
  constexpr TSliderOptions With(TSliderOption option) const {
    return FromByte(bits_ | Bit(option));
  }
  constexpr TSliderOptions Without(TSliderOption option) const {
    return FromByte(bits_ & ~Bit(option));
  }
  constexpr bool operator==(const TSliderOptions&) const = default;

 private:
  static constexpr std::uint8_t Bit(TSliderOption option) {
    return static_cast<std::uint8_t>(1u << option);
  }
  std::uint8_t bits_ = 0;
};

using TNumThumbStates = int;  // 1..2

enum TSliderStepKind : std::uint8_t {
  skNone = 0,
  skToMin = 1,
  skToMax = 2,
  skIncrease = 3,
  skDecrease = 4,
};

// key is a Qt::Key; a handler may set it to 0 to consume the key.
using TKeyEvent = std::function<void(QObject* sender, int& key, Qt::KeyboardModifiers shift)>;
// The character a key press typed.
using TKeyPressEvent = std::function<void(QObject* sender, QChar& key)>;

// The cursor number of the pointing hand shown over a slider's thumb.
constexpr int crSliderHand = 14000;

// A slider drawn from small bitmaps: a ruler strip composed from a ruler image and a thumb
// child widget. Visible, Enabled and Cursor are the widget's own.
//
// Geometry is the widget's own too, with one addition: Qt sends a hidden widget no resize
// event until it is shown, so resize and setGeometry called on the slider itself lay it out at
// once, hidden or not. Through a QWidget pointer a hidden slider is laid out when it is shown.
//
// No meaning here: Align, DragMode, DragCursor, ParentColor, ParentShowHint and the drag events.
class TSlider : public QWidget {
  Q_OBJECT
  friend class TSliderTestPeer;  // the tests' view of the layout and interaction state

 public:
  explicit TSlider(QWidget* parent = nullptr);
  ~TSlider() override;

  // The four images: 0 horizontal thumb, 1 horizontal ruler, 2 vertical thumb, 3 vertical
  // ruler. Reading returns the slider's own image.
  const QImage& Image(int index) const;
  const QImage& ImageHThumb() const { return Image(0); }
  const QImage& ImageHRuler() const { return Image(1); }
  const QImage& ImageVThumb() const { return Image(2); }
  const QImage& ImageVRuler() const { return Image(3); }
  // The setter of the four: a copy of `bitmap` becomes image `index` (a user image); nullptr
  // restores the default.
  void SetImage(int index, const QImage* bitmap);

  int EdgeSize() const { return edgeSize_; }
  void setEdgeSize(int value);
  TNumThumbStates NumThumbStates() const;
  void setNumThumbStates(TNumThumbStates value);
  TSliderOrientation Orientation() const { return orientation_; }
  void setOrientation(TSliderOrientation value);
  TSliderOptions Options() const { return options_; }
  void setOptions(TSliderOptions value);
  int Increment() const { return increment_; }
  void setIncrement(int value);
  int MinValue() const { return minValue_; }
  void setMinValue(int value);
  int MaxValue() const { return maxValue_; }
  void setMaxValue(int value);
  int Value() const { return value_; }
  // Clamps to [MinValue, MaxValue], places the thumb and fires OnChange on a change.
  void SetValue(int value);

  QColor Color() const { return color_; }
  void setColor(const QColor& color);
  // The hint is shown as a tool tip only while ShowHint is on.
  QString Hint() const { return hint_; }
  void setHint(const QString& hint);
  bool ShowHint() const { return showHint_; }
  void setShowHint(bool show);
  bool TabStop() const;
  void setTabStop(bool tabStop);

  void resize(int width, int height);
  void resize(const QSize& size);
  void setGeometry(int x, int y, int width, int height);
  void setGeometry(const QRect& rect);

  // The mapping between values and thumb positions (slider client coordinates), for an
  // OnDrawPoints handler that places marks of its own.
  int TrackLength() const;
  int ValueToPixel(int value) const;
  int PixelToValue(int x) const;
  // The painter of the paint in progress (for OnDrawPoints); nullptr outside a paint.
  QPainter* Canvas() const { return canvas_; }

  // Events, called with the slider as sender only when set. OnChange fires on every change of
  // Value; OnStopTracking on every button release over the thumb.
  const TNotifyEvent& OnChange() const { return onChange_; }
  void setOnChange(TNotifyEvent handler) { onChange_ = std::move(handler); }
  const TNotifyEvent& OnDrawPoints() const { return onDrawPoints_; }
  void setOnDrawPoints(TNotifyEvent handler) { onDrawPoints_ = std::move(handler); }
  const TNotifyEvent& OnStopTracking() const { return onStopTracking_; }
  void setOnStopTracking(TNotifyEvent handler) { onStopTracking_ = std::move(handler); }
  // A click is a left press on the slider (not on its thumb) released over it; a double
  // click's second press fires OnDblClick instead and its release no click.
  const TNotifyEvent& OnClick() const { return onClick_; }
  void setOnClick(TNotifyEvent handler) { onClick_ = std::move(handler); }
  const TNotifyEvent& OnDblClick() const { return onDblClick_; }
  void setOnDblClick(TNotifyEvent handler) { onDblClick_ = std::move(handler); }
  // The slider becomes, or stops being, its window's focused control; a window that loses
  // activation keeps it.
  const TNotifyEvent& OnEnter() const { return onEnter_; }
  void setOnEnter(TNotifyEvent handler) { onEnter_ = std::move(handler); }
  const TNotifyEvent& OnExit() const { return onExit_; }
  void setOnExit(TNotifyEvent handler) { onExit_ = std::move(handler); }
  const TMouseEvent& OnMouseDown() const { return onMouseDown_; }
  void setOnMouseDown(TMouseEvent handler) { onMouseDown_ = std::move(handler); }
  const TMouseMoveEvent& OnMouseMove() const { return onMouseMove_; }
  void setOnMouseMove(TMouseMoveEvent handler) { onMouseMove_ = std::move(handler); }
  const TMouseEvent& OnMouseUp() const { return onMouseUp_; }
  void setOnMouseUp(TMouseEvent handler) { onMouseUp_ = std::move(handler); }
  const TKeyEvent& OnKeyDown() const { return onKeyDown_; }
  void setOnKeyDown(TKeyEvent handler) { onKeyDown_ = std::move(handler); }
  // Once when the key goes up, not for the releases of its auto-repeat.
  const TKeyEvent& OnKeyUp() const { return onKeyUp_; }
  void setOnKeyUp(TKeyEvent handler) { onKeyUp_ = std::move(handler); }
  // For a key that types a character and that neither the slider nor OnKeyDown consumed.
  const TKeyPressEvent& OnKeyPress() const { return onKeyPress_; }
  void setOnKeyPress(TKeyPressEvent handler) { onKeyPress_ = std::move(handler); }

  // Saved properties: written in their fixed order; reading applies them through the setters
  // (the caller marks the reading with FormReadingScope) and Loaded finishes the job.
  void WriteProperties(TMemoryStream& stream) const;
  void ReadProperties(TMemoryStream& stream);
  virtual void Loaded();
  // ReadProperties inside a FormReadingScope, then Loaded.
  void LoadFromStream(TMemoryStream& stream);

 protected:
  virtual void Paint(QPainter& canvas);
  virtual void DrawPoints(int step, int shortLen, int longLen);
  virtual void Change();
  virtual void ThumbMouseDown(QObject* sender, Qt::MouseButton button, TShiftState shift, int x,
                              int y);
  virtual void ThumbMouseMove(QObject* sender, TShiftState shift, int x, int y);
  virtual void ThumbMouseUp(QObject* sender, Qt::MouseButton button, TShiftState shift, int x,
                            int y);
  virtual void MouseDown(Qt::MouseButton button, TShiftState shift, int x, int y);
  virtual void MouseMove(TShiftState shift, int x, int y);
  virtual void MouseUp(Qt::MouseButton button, TShiftState shift, int x, int y);
  virtual void KeyDown(int& key, Qt::KeyboardModifiers shift);

  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void timerEvent(QTimerEvent* event) override;

 private:
  // Image indices of the current orientation's thumb and ruler.
  int ThumbIndex() const { return orientation_ == soHorizontal ? 0 : 2; }
  int RulerIndex() const { return orientation_ == soHorizontal ? 1 : 3; }
  const QImage& RulerImage() const { return FImages[RulerIndex()]; }

  void CreateElements();
  void MoveThumbTo(int x);
  void BuildRuler();
  void AdjustLayout();
  void PlaceAcross();
  void Relayout();
  void SizeChanged();
  void DrawFocusRect(QPainter& canvas) const;

  TSliderStepKind HitTest(int x, int y) const;
  void StepValue(TSliderStepKind kind);
  void RepeatStep();
  void StopRepeat();
  void FocusChanged(bool focused);
  void ApplyToolTip();

  // Values read from a saved form that a setter's guard may have refused.
  struct ReadValues {
    std::optional<int> edge, minValue, maxValue, value;
  };
  void ReadProperty(TPropertyReader& reader, const std::string& name, ReadValues& read);
  void RetryRejected(const ReadValues& read);

  static constexpr int kDefaultEdgeSize = 2;
  static constexpr QRgb kDefaultColor = qRgb(0xC0, 0xC0, 0xC0);

  std::uint8_t FUserImages = 0;
  QImage FImages[4];
  int edgeSize_ = kDefaultEdgeSize;
  QImage FRuler;
  QPoint FRulerPos;
  TSliderThumb* FThumb = nullptr;
  int FPointsOrigin = 0;
  TSliderOrientation orientation_ = soHorizontal;
  TSliderOptions options_{soShowFocus, soShowPoints, soSmooth};
  int minValue_ = 0;
  int maxValue_ = 100;
  int increment_ = 10;
  int value_ = 0;
  int FGrabOffset = 0;
  bool FFocused = false;
  bool FTracking = false;
  bool FMouseHeld = false;
  bool FTimerRunning = false;
  QPoint FMousePos;
  TSliderStepKind FClickPart = skNone;
  TNotifyEvent onChange_;
  TNotifyEvent onDrawPoints_;
  TNotifyEvent onStopTracking_;
  TNotifyEvent onClick_;
  TNotifyEvent onDblClick_;
  TNotifyEvent onEnter_;
  TNotifyEvent onExit_;
  TMouseEvent onMouseDown_;
  TMouseMoveEvent onMouseMove_;
  TMouseEvent onMouseUp_;
  TKeyEvent onKeyDown_;
  TKeyEvent onKeyUp_;
  TKeyPressEvent onKeyPress_;

  QColor color_{kDefaultColor};
  QString hint_;
  bool showHint_ = false;
  bool creating_ = false;
  QSize layoutSize_;  // the size the last layout was made for
  int repeatTimerId_ = 0;
  QPainter* canvas_ = nullptr;
  MouseCapture capture_;
  ClickTracker click_;
};
