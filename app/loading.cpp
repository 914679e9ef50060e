// Loading a picture (from the open dialog or a drop), fitting it to the window, and the
// window's resize handling.
#include <QFile>
#include <algorithm>
#include <string>

#include "axis.h"
#include "core/exception.h"
#include "extensiontest.h"
#include "fitscale.h"
#include "korvitaunit.h"
#include "messagetimer.h"

using namespace korvitaUnit;

namespace {

// A full name as the file system spells it.
std::string LocalFileName(const QString& name) {
  return QFile::encodeName(name).toStdString();
}

// The same name as a reader sees it, in characters.
QString ShownName(const std::string& name) {
  return QFile::decodeName(QByteArray::fromStdString(name));
}

}  // namespace

void TMainForm::LoadPreparation() {
  FreshLoad = 1;
  img1->setAutoSize(true);
  img2->setAutoSize(true);
  SetTop(img1, 0);
  SetLeft(img1, 0);
  ViewMode = ViewMode == 1 ? -1 : -2;
  SetTimerEnabled(Timermove, true);
  SetTimerEnabled(TimerPano, false);
}

void TMainForm::LoadCompletion() {
  Panelbild->setCaption(QString());
  Panel2->setVisible(false);
  Buttoncolor->setEnabled(true);
  ImageHeight = img1->height();
  ImageWidth = img1->width();
  if (ImageHeight == ImageWidth) ImageHeight = ImageHeight - 1;
  FitToWindow();
}

// Each control takes its own picture's natural size.
void TMainForm::ShowNaturalSize() {
  img1->setStretch(false);
  img1->setAutoSize(true);
  img2->setStretch(false);
  img2->setAutoSize(true);
}

void TMainForm::ShowSpeedSlider(bool shown) {
  slidespeed->setVisible(shown);
  Panel3->setVisible(shown);
}

bool TMainForm::PictureScrolls() const {
  const Axis along = PictureAxes(ImageWidth, ImageHeight).first;
  return along.Size(img1) > along.Of(OuterSize()) || ViewMode == 1;
}

// A picture larger across than the window is scaled to the window's outer size across, and
// along in proportion; otherwise it is shown at natural size.
void TMainForm::FitToWindow() {
  const auto [along, across] = PictureAxes(ImageWidth, ImageHeight);
  const QSize picture(ImageWidth, ImageHeight);
  const int window = across.Of(OuterSize());
  if (window < across.Of(picture)) {
    const int scaled = FitScale(window, across.Of(picture), along.Of(picture));
    img1->setAutoSize(false);
    across.SetSize(img1, window);
    along.SetSize(img1, scaled);
    img1->setStretch(true);
    img2->setAutoSize(false);
    across.SetSize(img2, window);
    img2->setStretch(true);
    along.SetSize(img2, scaled);
  } else {
    ShowNaturalSize();
  }
  ShowSpeedSlider(PictureScrolls());
}

// The picture band spans the window along the scrolling direction and is centred across it;
// the panorama view is centred both ways.
void TMainForm::FormResize(QObject*) {
  FitToWindow();
  const auto [along, across] = PictureAxes(ImageWidth, ImageHeight);
  const int alongWindow = along.Of(OuterSize());
  const int acrossWindow = across.Of(OuterSize());
  across.Centre(Panelbild, acrossWindow);
  along.SetPlace(Panelbild, 0);
  along.SetSize(Panelbild, alongWindow);
  across.SetPlace(img1, 0);
  if (alongWindow > along.Size(img1)) {
    along.Centre(img1, alongWindow);
    img2->setVisible(false);
  } else {
    img2->setVisible(true);  // img1 stays where the carousel has it
  }
  across.SetSize(imgpan, std::min(across.Size(img1), acrossWindow));
  along.SetSize(imgpan, std::min(along.Size(img1), alongWindow));
  across.Centre(imgpan, acrossWindow);
  along.Centre(imgpan, alongWindow);
  // A shown panorama is drawn from and into buffers of img1's new size, at once.
  if (PanoramaShown()) PreparePanoramaView();
}

void TMainForm::PanelbildClick(QObject*) {
  if (!OpenDialog1->Execute()) return;
  LoadPreparation();
  img1->setFileName(LocalFileName(OpenDialog1->FileName()));
  LoadCompletion();
}

void TMainForm::WMDropFiles(TWMDropFiles& Message) {
  LoadPreparation();
  try {
    for (const std::string& name : Message.Names) {
      if (name.empty()) continue;
      if (PassesExtensionTest(ShownName(name))) LoadDroppedName(name);
      Message.Result = 0;
    }
  } catch (...) {
    if (Message.Finish) Message.Finish();
    throw;
  }
  if (Message.Finish) Message.Finish();
  LoadCompletion();
}

void TMainForm::LoadDroppedName(const std::string& name) {
  // Cutting an over-long name could open another, existing file: refuse it whole instead.
  if (ShownName(name).toUcs4().size() > kMaxDroppedNameLength)
    throw EFOpenError("Cannot open file " + name);
  img1->setFileName(name);
}

void TMainForm::img1Progress(QObject*) {
  if (ButtonPano->isEnabled()) return;
  SetTimerEnabled(Timermove, true);
  ButtonPano->setEnabled(true);
  Buttonstop->setEnabled(true);
  Buttonfullscreen->setEnabled(true);
}
