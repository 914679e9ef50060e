// Switching between the flat carousel and the panorama view, and the panorama sliders' hints.
#include <QImage>
#include <string>

#include "axis.h"
#include "core/tbitmap.h"
#include "korvitaunit.h"
#include "messagetimer.h"

using namespace korvitaUnit;

namespace {

// Pictures outside these sizes cannot be shown as a panorama; the bounds themselves can.
constexpr int kPanoramaMinWidth = 1000;
constexpr int kPanoramaMaxWidth = 10000;
constexpr int kPanoramaMaxHeight = 1200;

bool WithinPanoramaLimits() {
  return ImageWidth >= kPanoramaMinWidth && ImageWidth <= kPanoramaMaxWidth &&
         ImageHeight <= kPanoramaMaxHeight;
}

// The address of row 0 and the signed distance in pixels from row 0 to row 1. A bitmap of one
// row has no row 1; its rows would lie bottom-up, one row's width apart, like any other's.
void AddressRows(TBitmap& bitmap, std::uint32_t*& pixels, std::int32_t& stride) {
  const auto rowPixels = static_cast<std::int32_t>(bitmap.RowBytes() / 4);
  if (bitmap.Height() == 0) {
    pixels = nullptr;
    stride = -rowPixels;
    return;
  }
  std::uint8_t* row0 = bitmap.ScanLine(0);
  pixels = reinterpret_cast<std::uint32_t*>(row0);
  stride = bitmap.Height() == 1 ? -rowPixels
                                : static_cast<std::int32_t>((bitmap.ScanLine(1) - row0) / 4);
}

// The picture of `image` as the control draws it stretched to `size` (at the picture's own
// size, its pixels as they are), in 32 bits with rows bottom-up. It takes the control's own
// screen copy, so a size the control has shown is not scaled again.
TBitmap ShownPicture(const TImage& image, QSize size) {
  TBitmap shown;
  shown.setPixelFormat(TPixelFormat::pf32bit);
  shown.setWidth(size.width());
  shown.setHeight(size.height());
  const TBitmap* picture = image.Picture()->Graphic();
  if (!picture || picture->Empty() || shown.Empty()) return shown;
  const QImage copy = TImage::ScreenCopy(*picture, size);
  if (copy.size() != size)
    throw EOutOfResources("Not enough memory to scale a picture to " +
                          std::to_string(size.width()) + " x " + std::to_string(size.height()) +
                          " pixels");
  for (int y = 0; y < size.height(); ++y) {
    const auto* in = reinterpret_cast<const std::uint32_t*>(copy.constScanLine(y));
    auto* out = reinterpret_cast<std::uint32_t*>(shown.ScanLine(y));
    // The screen copy is opaque; the buffer's fourth byte is 0, as in any 32-bit bitmap here.
    for (int x = 0; x < size.width(); ++x) out[x] = in[x] & 0x00FFFFFFu;
  }
  return shown;
}

}  // namespace

void TMainForm::ButtonPanoClick(QObject*) {
  if (!WithinPanoramaLimits()) {
    SetTimerEnabled(TimerPano, false);
    SetTimerEnabled(Timermove, true);
    ViewMode = 1;  // takes the way back to flat view below
    ButtonPano->setEnabled(false);
    Buttoncolor->setEnabled(true);
  }
  // Centring moves the window without making it anew, so it stays a target for drops.
  if (ViewMode != 0)
    SwitchPanoramaOff();
  else
    SwitchPanoramaOn();
}

// Back to the flat carousel at the picture's natural size; the next tick fits it again. The
// buffers stay as they are, the view one with the hidden imgpan.
void TMainForm::SwitchPanoramaOff() {
  SetWidth(img1, ImageWidth);
  SetWidth(img2, ImageWidth);
  SetHeight(img1, ImageHeight);
  SetHeight(img2, ImageHeight);
  ViewMode = 0;
  for (QWidget* w : {static_cast<QWidget*>(SlideStretch), static_cast<QWidget*>(SlideAngle),
                     static_cast<QWidget*>(Panel4), static_cast<QWidget*>(Panel5)})
    w->setVisible(false);
  Panelbild->setVisible(true);
  imgpan->setVisible(false);
  SetTimerEnabled(Timermove, true);
  SetTimerEnabled(TimerPano, false);
  Buttonfullscreen->setEnabled(true);
  Buttoncolor->setEnabled(true);
}

// A failure to prepare the buffers leaves what was done before it: the panorama controls
// shown, the carousel stopped and the renderer not started.
void TMainForm::SwitchPanoramaOn() {
  Buttoncolor->setEnabled(false);
  ViewMode = 1;
  SlideStretch->setMaxValue(img1->width() / 3);
  SlideStretch->setMinValue(-img1->width());
  for (QWidget* w : {static_cast<QWidget*>(SlideStretch), static_cast<QWidget*>(SlideAngle),
                     static_cast<QWidget*>(slidespeed), static_cast<QWidget*>(Panel3),
                     static_cast<QWidget*>(Panel4), static_cast<QWidget*>(Panel5)})
    w->setVisible(true);
  SetTimerEnabled(Timermove, false);
  Panelbild->setVisible(false);
  imgpan->setVisible(true);
  PreparePanoramaView();
  CentreOnScreen();
  SetTimerEnabled(TimerPano, true);
}

bool TMainForm::PanoramaShown() const {
  return ViewMode == 1 && !imgpan->isHidden();
}

// Both buffers are made first and take over only when both exist, so that a failure leaves
// the shared values pointing into the buffers they were taken from.
void TMainForm::PreparePanoramaBuffers() {
  const QSize size = img1->size();
  {
    // The view keeps its pixels from the top-left corner; only new area starts white.
    TBitmap view(*imgpan->Picture()->Bitmap());
    view.setPixelFormat(TPixelFormat::pf32bit);
    view.setWidth(size.width());
    view.setHeight(size.height());
    TBitmap source = ShownPicture(*img1, size);
    imgpan->Picture()->Bitmap()->Assign(view);
    sourceBuffer_.Assign(source);
  }  // the buffers are no longer shared: rows are addressed without being copied
  AddressRows(*imgpan->Picture()->Bitmap(), ViewPixels, ViewStride);
  AddressRows(sourceBuffer_, SourcePixels, SourceStride);
}

void TMainForm::PreparePanoramaView() {
  PreparePanoramaBuffers();
  DrawPanoramaInPlace();
}

void TMainForm::SlideAngleChange(QObject*) {
  SlideAngle->setHint(QString::number(SlideAngle->Value()));
}

void TMainForm::SlideStretchChange(QObject*) {
  SlideStretch->setHint(QString::number(SlideStretch->Value()));
}
