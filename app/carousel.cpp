// The carousel: a picture that overflows the window scrolls endlessly, img2 following img1.
#include "axis.h"
#include "korvitaunit.h"
#include "messagetimer.h"

using namespace korvitaUnit;

namespace {

// Holds a widget's updates while it lives, or until Release, so that no way out of the tick
// leaves the band frozen. Holds nothing for a null widget or one already holding.
class UpdatesHeld {
 public:
  explicit UpdatesHeld(QWidget* widget)
      : widget_(widget && widget->updatesEnabled() ? widget : nullptr) {
    if (widget_) widget_->setUpdatesEnabled(false);
  }
  ~UpdatesHeld() { Release(); }
  UpdatesHeld(const UpdatesHeld&) = delete;
  UpdatesHeld& operator=(const UpdatesHeld&) = delete;
  void Release() {
    if (widget_) widget_->setUpdatesEnabled(true);
    widget_ = nullptr;
  }

 private:
  QWidget* widget_;
};

}  // namespace

// The first tick after a load finishes it: the window's resize handling for the new picture,
// the sliders back to their starting values, and the starting speed.
void TMainForm::FinishFreshLoad() {
  FormResize(this);
  slidespeed->SetValue(1);
  // The slider keeps showing 1 even where the picture is to stand still.
  ScrollSpeed = PictureScrolls() ? slidespeed->Value() : 0;
  SlideAngle->SetValue(2000);
  SlideStretch->SetValue(0);
  FreshLoad = 0;
}

// Moves img1 by the speed along the scrolling axis and places img2 against it, so that the
// picture wraps around without a gap. img2 lies above img1, so where both overlap img2 shows.
void TMainForm::TimermoveTimer(QObject* Sender) {
  if (FreshLoad == 1) FinishFreshLoad();

  const auto [along, across] = PictureAxes(ImageWidth, ImageHeight);
  const int window = along.Of(OuterSize());
  // While the picture scrolls, the band holds its updates during the moves and gives them back
  // at the end: Qt then repaints img1, img2 and the band once as what they show, not at every
  // move, and leaves out what lies above them (the menu bar) instead of painting it anew.
  UpdatesHeld held(ScrollSpeed != 0 ? Panelbild : nullptr);
  FitToWindow();
  across.SetSize(Panelbild, across.Size(img1));
  across.Centre(Panelbild, across.Of(OuterSize()));
  // img2 already showing img1's very pixels is left alone: a new assignment repaints it whole.
  const TBitmap* shown = img2->Picture()->Graphic();
  const TBitmap* picture = img1->Picture()->Graphic();
  if (!shown || !picture || !shown->SharesPixelsWith(*picture)) img2->setPicture(*img1->Picture());
  img2->resize(img1->size());
  across.SetPlace(img2, across.Place(img1));

  along.SetPlace(img1, along.Place(img1) - ScrollSpeed);
  if (window > along.Size(img1)) {
    along.Centre(img1, window);
    img2->setVisible(false);
  } else {
    img2->setVisible(true);
  }

  // Only the first case that matches applies.
  const int place = along.Place(img1);
  const int size = along.Size(img1);
  if (-size <= place && place <= 0) {
    along.SetPlace(img2, place + size);
  } else if (0 <= place && place <= size) {
    along.SetPlace(img2, place - size);
  } else if (place < -size) {
    along.SetPlace(img1, place + size);  // keeps the rest of the step; img2 waits a tick
  } else if (place > size && size > window) {
    along.SetPlace(img1, -size);  // the rest of the step is lost; img2 waits a tick
  }
  held.Release();

  // A load waits for this tick to settle the view; the call never leaves -2 behind.
  if (ViewMode == -1) {
    ViewMode = 0;
    ButtonPanoClick(Sender);
  }
  if (ViewMode == -2) {
    ViewMode = 1;
    ButtonPanoClick(Sender);
  }
}

void TMainForm::slidespeedChange(QObject*) {
  ScrollSpeed = slidespeed->Value();
  slidespeed->setHint(QString::number(ScrollSpeed));
  Buttonstop->setEnabled(ScrollSpeed != 0);
}

// In the panorama view the button also pauses the renderer, or resumes it when paused.
void TMainForm::ButtonstopClick(QObject*) {
  ScrollSpeed = 0;
  slidespeed->SetValue(0);
  if (ViewMode == 1) SetTimerEnabled(TimerPano, !TimerPano->isActive());
}
