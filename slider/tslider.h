#pragma once

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>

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

// The modifier keys and mouse buttons held when a mouse event arrived; doubleClick marks the
// second press of a double click.
struct TShiftState {
  Qt::KeyboardModifiers keys;
  Qt::MouseButtons buttons;
  bool doubleClick = false;
};

using TMouseEvent =
    std::function<void(QObject* sender, Qt::MouseButton button, TShiftState shift, int x, int y)>;
using TMouseMoveEvent = std::function<void(QObject* sender, TShiftState shift, int x, int y)>;
// key is a Qt::Key; a handler may set it to 0 to consume the key.
using TKeyEvent = std::function<void(QObject* sender, int& key, Qt::KeyboardModifiers shift)>;

// The cursor number of the pointing hand shown over a slider's thumb.
constexpr int crSliderHand = 14000;

// A slider drawn from small bitmaps: a ruler strip composed from a ruler image and a thumb
// child widget. Geometry is the widget's own (move, resize, setGeometry); a size change
// lays the slider out again.
class TSlider : public QWidget {
  Q_OBJECT

 public:
  explicit TSlider(QWidget* parent = nullptr);
  ~TSlider() override;

  // The four images: 0 horizontal thumb, 1 horizontal ruler, 2 vertical thumb, 3 vertical
  // ruler. Reading returns the slider's own image.
  const QImage& Image(int index) const;
  // A copy of `bitmap` becomes image `index` (a user image); nullptr restores the default.
  void SetImage(int index, const QImage* bitmap);
  const QImage& ImageHThumb() const { return Image(0); }
  const QImage& ImageHRuler() const { return Image(1); }
  const QImage& ImageVThumb() const { return Image(2); }
  const QImage& ImageVRuler() const { return Image(3); }
  void setImageHThumb(const QImage* bitmap) { SetImage(0, bitmap); }
  void setImageHRuler(const QImage* bitmap) { SetImage(1, bitmap); }
  void setImageVThumb(const QImage* bitmap) { SetImage(2, bitmap); }
  void setImageVRuler(const QImage* bitmap) { SetImage(3, bitmap); }
  // Bit i is set while image i is a user image.
  std::uint8_t UserImages() const { return FUserImages; }

  int EdgeSize() const { return FEdgeSize; }
  void setEdgeSize(int value);
  TNumThumbStates NumThumbStates() const;
  void setNumThumbStates(TNumThumbStates value);
  TSliderOrientation Orientation() const { return FOrientation; }
  void setOrientation(TSliderOrientation value);
  TSliderOptions Options() const { return FOptions; }
  void setOptions(TSliderOptions value);
  int Increment() const { return FIncrement; }
  void setIncrement(int value);
  int MinValue() const { return FMinValue; }
  void setMinValue(int value);
  int MaxValue() const { return FMaxValue; }
  void setMaxValue(int value);
  int Value() const { return FValue; }
  void setValue(int value) { SetValue(value); }
  // Clamps to [MinValue, MaxValue], places the thumb and fires OnChange on a change.
  void SetValue(int value);

  QColor Color() const { return FColor; }
  void setColor(const QColor& color);
  // The hint is shown as a tool tip only while ShowHint is on.
  QString Hint() const { return FHint; }
  void setHint(const QString& hint);
  bool ShowHint() const { return FShowHint; }
  void setShowHint(bool show);
  bool TabStop() const;
  void setTabStop(bool tabStop);

  const TNotifyEvent& OnChange() const { return FOnChange; }
  void setOnChange(TNotifyEvent handler) { FOnChange = std::move(handler); }
  const TNotifyEvent& OnDrawPoints() const { return FOnDrawPoints; }
  void setOnDrawPoints(TNotifyEvent handler) { FOnDrawPoints = std::move(handler); }
  const TNotifyEvent& OnStopTracking() const { return FOnStopTracking; }
  void setOnStopTracking(TNotifyEvent handler) { FOnStopTracking = std::move(handler); }
  void setOnMouseDown(TMouseEvent handler) { FOnMouseDown = std::move(handler); }
  void setOnMouseMove(TMouseMoveEvent handler) { FOnMouseMove = std::move(handler); }
  void setOnMouseUp(TMouseEvent handler) { FOnMouseUp = std::move(handler); }
  void setOnKeyDown(TKeyEvent handler) { FOnKeyDown = std::move(handler); }

  // Layout and mapping between values and thumb positions (slider client coordinates).
  int TrackLength() const;
  int ValueToPixel(int value) const;
  int PixelToValue(int x) const;
  void MoveThumbTo(int x);
  void BuildRuler();
  void AdjustLayout();
  void Relayout();
  const QImage& Ruler() const { return FRuler; }
  QPoint RulerPos() const { return FRulerPos; }
  int PointsOrigin() const { return FPointsOrigin; }
  TSliderThumb* Thumb() const { return FThumb; }
  // The painter of the paint in progress (for OnDrawPoints); nullptr outside a paint.
  QPainter* Canvas() const { return FCanvas; }

  // Interaction.
  TSliderStepKind HitTest(int x, int y) const;
  void StepValue(TSliderStepKind kind);
  void RepeatStep();
  void StopRepeat();
  bool Focused() const { return FFocused; }
  bool Tracking() const { return FTracking; }
  bool MouseHeld() const { return FMouseHeld; }
  bool TimerRunning() const { return FTimerRunning; }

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
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void timerEvent(QTimerEvent* event) override;

 private:
  void CreateElements();
  void FocusChanged(bool focused);
  void ApplyToolTip();
  void RetryRejected(std::optional<int> edge, std::optional<int> minValue,
                     std::optional<int> maxValue, std::optional<int> value);

  std::uint8_t FUserImages = 0;
  QImage FImages[4];
  int FEdgeSize = 2;
  QImage FRuler;
  QPoint FRulerPos;
  TSliderThumb* FThumb = nullptr;
  int FPointsOrigin = 0;
  TSliderOrientation FOrientation = soHorizontal;
  TSliderOptions FOptions{soShowFocus, soShowPoints, soSmooth};
  int FMinValue = 0;
  int FMaxValue = 100;
  int FIncrement = 10;
  int FValue = 0;
  int FGrabOffset = 0;
  bool FFocused = false;
  bool FTracking = false;
  bool FMouseHeld = false;
  bool FTimerRunning = false;
  QPoint FMousePos;
  TSliderStepKind FClickPart = skNone;
  TNotifyEvent FOnChange;
  TNotifyEvent FOnDrawPoints;
  TNotifyEvent FOnStopTracking;
  TMouseEvent FOnMouseDown;
  TMouseMoveEvent FOnMouseMove;
  TMouseEvent FOnMouseUp;
  TKeyEvent FOnKeyDown;

  QColor FColor{0xC0, 0xC0, 0xC0};
  QString FHint;
  bool FShowHint = false;
  bool FCreating = false;
  QSize FLayoutSize;  // the size the last layout was made for
  int FRepeatTimerId = 0;
  QPainter* FCanvas = nullptr;
};
