#include "korvitaunit.h"

#include <QCursor>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFile>
#include <QFont>
#include <QIcon>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPixmap>
#include <QResizeEvent>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <exception>
#include <memory>

#include "core/exception.h"
#include "core/formreading.h"
#include "droppednames.h"
#include "extensiontest.h"
#include "fitscale.h"
#include "korvitaicon.h"
#include "widgets/tapplication.h"

namespace korvitaUnit {

TMainForm* MainForm = nullptr;

std::int32_t PanoOffset = 0;
std::int32_t ViewMode = 0;
std::int32_t ScrollSpeed = 0;
std::int32_t ImageHeight = 0;
std::int32_t ImageWidth = 0;
std::int32_t FreshLoad = 0;
std::int32_t ViewStride = 0;
std::uint32_t* ViewPixels = nullptr;
std::int32_t SourceStride = 0;
std::uint32_t* SourcePixels = nullptr;

}  // namespace korvitaUnit

using namespace korvitaUnit;

namespace {

const QString kCredits = QStringLiteral("Korvita V1.0 - by the Korvita team");
const QString kContact = QStringLiteral("Contact: the Korvita project's issue tracker");

// The window's face: Liberation Sans, the nearest sans-serif here to the face the layout was
// measured in, condensed a little so that every caption fits the width it is given.
QFont WindowFont(int pixelSize) {
  QFont font(QStringLiteral("Liberation Sans"));
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(pixelSize);
  font.setStretch(96);
  return font;
}

void SetBackground(QWidget* widget, const QColor& color) {
  QPalette p = widget->palette();
  p.setColor(QPalette::Window, color);
  widget->setPalette(p);
  widget->setAutoFillBackground(true);
}

// A timer that is switched on while it runs keeps its phase, as a message timer does.
void SetTimerEnabled(QTimer* timer, bool on) {
  if (on && !timer->isActive()) timer->start();
  if (!on) timer->stop();
}

QTimer* NewTimer(QObject* owner) {
  auto* timer = new QTimer(owner);
  timer->setInterval(50);
  timer->setTimerType(Qt::PreciseTimer);
  return timer;
}

void SetLeft(QWidget* w, int left) {
  w->move(left, w->y());
}
void SetTop(QWidget* w, int top) {
  w->move(w->x(), top);
}
void SetWidth(QWidget* w, int width) {
  w->resize(width, w->height());
}
void SetHeight(QWidget* w, int height) {
  w->resize(w->width(), height);
}

// The icon as a 24-bit bitmap for the help panel's picture.
TBitmap IconBitmap() {
  TBitmap bitmap;
  bitmap.setPixelFormat(TPixelFormat::pf24bit);
  bitmap.SetSize(kIconSize, kIconSize);
  for (int y = 0; y < kIconSize; ++y) {
    std::uint8_t* row = bitmap.ScanLine(y);
    for (int x = 0; x < kIconSize; ++x) {
      const QRgb c = IconPaletteColor(IconPixelIndex(x, y));
      row[3 * x] = static_cast<std::uint8_t>(qBlue(c));
      row[3 * x + 1] = static_cast<std::uint8_t>(qGreen(c));
      row[3 * x + 2] = static_cast<std::uint8_t>(qRed(c));
    }
  }
  return bitmap;
}

}  // namespace

TMainForm::TMainForm(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint) {
  MainForm = this;
  {
    // Settings are applied as a stored form is read: no control acts on them yet.
    FormReadingScope reading;
    CreateComponents();
  }
  slidespeed->Loaded();
  SlideAngle->Loaded();
  SlideStretch->Loaded();
  RouteEvents();
  FormCreate(this);
}

TMainForm::~TMainForm() {
  if (MainForm == this) MainForm = nullptr;
}

void TMainForm::CreateComponents() {
  setWindowTitle(kCredits);
  setWindowIcon(QIcon(QPixmap::fromImage(KorvitaIconImage())));
  SetBackground(this, Qt::black);
  setFont(WindowFont(11));
  SetOuterSize(1040, 678);
  centrePending_ = true;

  // Creation order is stacking order: imgpan lies below everything else.
  imgpan = new TImage(this);
  imgpan->setGeometry(0, 8, 640, 480);

  Panelbild = new TPanel(this);
  Panelbild->setGeometry(0, 0, 1024, 640);
  Panelbild->setColor(Qt::black);
  Panelbild->setBevelOuter(bvNone);
  Panelbild->setFont(WindowFont(16));
  Panelbild->setFontColor(Qt::white);
  Panelbild->setCaption(QStringLiteral(
      "---> Click and Load or Drag and Drop a JPG Image or a 360 Degree/Panorama JPG Image "
      "<---"));

  img1 = new TJPEGImage(Panelbild);
  img1->setGeometry(41, 57, 400, 400);
  img1->setAutoSize(true);
  img1->setNumOfColors(TNumOfColors::TrueColor);
  img1->setDCTMethod(TDCTMethod::FloatingPoint);
  img1->setDither(TDither::Ordered);
  img1->setFastProcessing(true);
  img1->setGrayScale(false);
  img1->setNoSmooth(false);
  img1->setOnePass(false);
  img1->setProgressStep(10);
  img1->setQuality(90);

  img2 = new TJPEGImage(Panelbild);
  img2->setGeometry(208, 80, 105, 105);
  img2->setAutoSize(false);
  img2->setNumOfColors(TNumOfColors::_256);
  img2->setDCTMethod(TDCTMethod::FloatingPoint);
  img2->setDither(TDither::Ordered);
  img2->setFastProcessing(false);
  img2->setGrayScale(false);
  img2->setNoSmooth(false);
  img2->setOnePass(false);
  img2->setProgressStep(10);
  img2->setQuality(90);

  Timermove = NewTimer(this);
  TimerPano = NewTimer(this);

  CreateMenuBar();
  OpenDialog1 = new TOpenDialog(this);
  CreateHelpPanel();
}

void TMainForm::CreateMenuBar() {
  Panel1 = new TPanel(this);
  Panel1->setGeometry(0, 0, 1024, 27);
  Panel1->setColor(Qt::black);
  Panel1->setBevelOuter(bvNone);
  Panel1->setAlign(alTop);

  const auto button = [this](const QString& caption, int left, int width) {
    auto* b = new TButton(caption, Panel1);
    b->setGeometry(left, 0, width, 25);
    return b;
  };
  Buttonmenu = button(QStringLiteral("Menu (On/Off)"), 0, 75);
  Buttonmenu->setHint(QStringLiteral("Menu On/Off"));
  Buttonmenu->setShowHint(false);
  Buttonfullscreen = button(QStringLiteral("Full Screen (On/Off)"), 77, 100);
  Buttonfullscreen->setEnabled(false);
  Buttoncolor = button(QStringLiteral("B&&W / Color"), 179, 68);
  Buttoncolor->setEnabled(false);
  ButtonPano = button(QStringLiteral("Panorama (On/Off)"), 249, 96);
  ButtonPano->setEnabled(false);
  Buttonhelp = button(QStringLiteral("Help"), 347, 39);
  Buttonquit = button(QStringLiteral("Quit"), 394, 30);
  Buttonstop = button(QStringLiteral("Stop Speed"), 432, 65);
  Buttonstop->setEnabled(false);

  const auto slider = [this](const QString& hint, int left, int width, int min, int max, int value,
                             bool visible) {
    auto* s = new TSlider(Panel1);
    s->setGeometry(left, 2, width, 25);
    s->setEdgeSize(0);
    s->setNumThumbStates(2);
    s->setOptions(TSliderOptions{});
    s->setIncrement(1);
    s->setColor(Qt::black);
    s->setMaxValue(max);
    s->setMinValue(min);
    s->setValue(value);
    s->setHint(hint);
    s->setShowHint(true);
    s->setVisible(visible);
    return s;
  };
  slidespeed = slider(QStringLiteral("Speed"), 499, 310, -100, 100, 0, true);
  SlideAngle = slider(QStringLiteral("Angle"), 815, 86, 1, 3000, 2000, false);
  SlideStretch = slider(QStringLiteral("Stretch"), 909, 100, -3000, 3000, 0, false);

  const auto captionPanel = [this](const QString& caption, int left, int width, int height) {
    auto* p = new TPanel(Panel1);
    p->setGeometry(left, 0, width, height);
    p->setColor(Qt::black);
    p->setBevelOuter(bvNone);
    p->setFontColor(Qt::white);
    p->setCaption(caption);
    return p;
  };
  Panel2 = captionPanel(QString(), 783, 241, 27);
  Label1 = new TLabel(kCredits, Panel2);
  Label1->setGeometry(3, -1, 190, 13);
  Label2 = new TLabel(kContact, Panel2);
  Label2->setGeometry(3, 12, 235, 13);
  // Created after the sliders, the captions lie over their sliders' top left corners.
  Panel3 = captionPanel(QStringLiteral("Speed"), 502, 31, 13);
  Panel4 = captionPanel(QStringLiteral("Angle"), 818, 31, 13);
  Panel4->setVisible(false);
  Panel5 = captionPanel(QStringLiteral("Stretch"), 912, 33, 13);
  Panel5->setVisible(false);

  QWidget* const order[] = {Buttonmenu, Buttonfullscreen, Buttoncolor, ButtonPano, Buttonhelp,
                            Buttonquit, Buttonstop,       slidespeed,  SlideAngle, SlideStretch};
  for (std::size_t i = 0; i + 1 < std::size(order); ++i)
    QWidget::setTabOrder(order[i], order[i + 1]);
}

void TMainForm::CreateHelpPanel() {
  Panelhelp = new TPanel(this);
  Panelhelp->setGeometry(8, 32, 441, 297);
  Panelhelp->setColor(palette().color(QPalette::Button));
  Panelhelp->setBevelOuter(bvRaised);
  Panelhelp->setFont(WindowFont(11));
  Panelhelp->setFontColor(Qt::black);
  Panelhelp->setCaption(QStringLiteral("Panelhelp"));
  Panelhelp->setVisible(false);

  const auto label = [this](const QString& caption, int left, int top, int width) {
    auto* l = new TLabel(caption, Panelhelp);
    l->setGeometry(left, top, width, 13);
    return l;
  };
  Label3 = label(QStringLiteral("HELP - Korvita"), 16, 8, 79);
  QFont underlined = Label3->font();
  underlined.setUnderline(true);
  Label3->setFont(underlined);
  Label4 = label(QStringLiteral("Menu (On/Off): Show or hide the menu"), 16, 96, 184);
  Label5 = label(QStringLiteral("Full Screen (On/Off): Show the image in a full size window"), 16,
                 112, 273);
  Label6 = label(QStringLiteral("B&&W / Color: Show the image in black&&white or in color"), 16,
                 128, 261);
  Label7 = label(QStringLiteral("Panorama (On/Off): Use for 360 degree images"), 16, 144, 223);
  Label8 = label(QStringLiteral("Quit: Close Korvita"), 16, 160, 96);
  Label9 = label(QStringLiteral("Stop Speed: Stop the image rotation"), 16, 176, 171);
  Label10 = label(QStringLiteral("Speed: Change the rotation speed and  direction of an image "
                                 "using left mouse button"),
                  16, 192, 399);
  Label11 = label(QStringLiteral("Angle: Change the angle of the sides of a 360 degree image "
                                 "using left mouse button"),
                  16, 208, 395);
  Label12 =
      label(QStringLiteral("Stretch: Shrink or stretch a 360 degree image using left mouse button"),
            16, 224, 326);
  Label13 =
      label(QStringLiteral("Click in the middle of the screen and load an image or"), 16, 32, 252);
  Label14 = label(QStringLiteral("Drag and Drop a JPG Image or a 360 Degree/Panorama JPG Image"),
                  24, 48, 322);
  Label15 =
      label(QStringLiteral("A loaded image rotate automatically if the image not fit the screen"),
            16, 64, 306);

  Image1 = new TImage(Panelhelp);
  Image1->setGeometry(400, 8, 32, 32);
  Image1->setAutoSize(true);
  Image1->Picture()->Bitmap()->Assign(IconBitmap());

  Label16 =
      label(QStringLiteral("The window is resizable, use left mouse button at the window edges"),
            16, 80, 320);

  Buttonclosehelp = new TButton(QStringLiteral("Close"), Panelhelp);
  Buttonclosehelp->setGeometry(184, 256, 75, 25);
  QWidget::setTabOrder(SlideStretch, Buttonclosehelp);
}

void TMainForm::RouteEvents() {
  const auto handle = [this](void (TMainForm::*handler)(QObject*), QObject* sender) {
    return [this, handler, sender] { Dispatch([=, this] { (this->*handler)(sender); }); };
  };
  connect(Timermove, &QTimer::timeout, this, handle(&TMainForm::TimermoveTimer, Timermove));
  connect(TimerPano, &QTimer::timeout, this, handle(&TMainForm::TimerPanoTimer, TimerPano));
  const struct {
    TButton* button;
    void (TMainForm::*handler)(QObject*);
  } clicks[] = {
      {ButtonPano, &TMainForm::ButtonPanoClick},
      {Buttonfullscreen, &TMainForm::ButtonfullscreenClick},
      {Buttonstop, &TMainForm::ButtonstopClick},
      {Buttonmenu, &TMainForm::ButtonmenuClick},
      {Buttonquit, &TMainForm::ButtonquitClick},
      {Buttoncolor, &TMainForm::ButtoncolorClick},
      {Buttonhelp, &TMainForm::ButtonhelpClick},
      {Buttonclosehelp, &TMainForm::ButtonclosehelpClick},
  };
  for (const auto& c : clicks)
    connect(c.button, &QPushButton::clicked, this, handle(c.handler, c.button));

  const auto notify = [this](void (TMainForm::*handler)(QObject*)) {
    return [this, handler](QObject* sender) { Dispatch([=, this] { (this->*handler)(sender); }); };
  };
  slidespeed->setOnChange(notify(&TMainForm::slidespeedChange));
  SlideAngle->setOnChange(notify(&TMainForm::SlideAngleChange));
  SlideStretch->setOnChange(notify(&TMainForm::SlideStretchChange));
  img1->setOnProgress(notify(&TMainForm::img1Progress));

  Panelbild->OnClick = notify(&TMainForm::PanelbildClick);
  const auto mouseMove = [this](QObject* sender) {
    auto* w = static_cast<QWidget*>(sender);
    const QPoint at = w->mapFromGlobal(QCursor::pos());
    Dispatch([=, this] { FormMouseMove(sender, at.x(), at.y()); });
  };
  for (TImage* image : {static_cast<TImage*>(img1), static_cast<TImage*>(img2), imgpan}) {
    image->setOnClick(notify(&TMainForm::PanelbildClick));
    image->setOnMouseMove(mouseMove);
  }
}

void TMainForm::Dispatch(const std::function<void()>& handler) {
  const int level = QThread::currentThread()->loopLevel();
  if (!dispatchLevels_.empty() && dispatchLevels_.back() >= level) {
    handler();
    return;
  }
  dispatchLevels_.push_back(level);
  try {
    handler();
  } catch (const std::exception& error) {
    dispatchLevels_.pop_back();
    TApplication::ShowException(error);
    return;
  } catch (...) {
    dispatchLevels_.pop_back();
    throw;
  }
  dispatchLevels_.pop_back();
}

// ---------------------------------------------------------------------------------------------
// Outer size and placement

QSize TMainForm::FrameExtra() const {
  return frameGeometry().size() - size();
}

int TMainForm::Width() const {
  return borderStyle_ == bsNone ? width() : frameGeometry().width();
}

int TMainForm::Height() const {
  return borderStyle_ == bsNone ? height() : frameGeometry().height();
}

void TMainForm::SetOuterSize(int width, int height) {
  pendingOuter_ = QSize(width, height);
  appliedExtra_ = FrameExtra();
  resize(std::max(0, width - appliedExtra_.width()), std::max(0, height - appliedExtra_.height()));
}

void TMainForm::CentreOnScreen() {
  const QScreen* s = screen();
  if (!s) return;
  const QRect area = s->geometry();
  const int left = std::max(0, (area.width() - Width()) / 2);
  const int top = std::max(0, (area.height() - Height()) / 2);
  move(area.x() + left, area.y() + top);
}

bool TMainForm::event(QEvent* e) {
  const bool handled = QWidget::event(e);
  switch (e->type()) {
    case QEvent::Show:
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::WindowStateChange:
      // The window system may add the frame only after the window is shown: keep the outer
      // size (and the centring) the window was given.
      if (pendingOuter_ && borderStyle_ == bsSizeable && FrameExtra() != appliedExtra_) {
        SetOuterSize(pendingOuter_->width(), pendingOuter_->height());
        if (centrePending_) CentreOnScreen();
      }
      break;
    default:
      break;
  }
  return handled;
}

// ---------------------------------------------------------------------------------------------
// Window events

void TMainForm::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  Panel1->Realign();
  Dispatch([this] { FormResize(this); });
}

void TMainForm::mousePressEvent(QMouseEvent* e) {
  click_.Press(*e);
  e->accept();
}

void TMainForm::mouseReleaseEvent(QMouseEvent* e) {
  e->accept();
  if (click_.Release(*e, rect())) Dispatch([this] { PanelbildClick(this); });
}

void TMainForm::mouseMoveEvent(QMouseEvent* e) {
  const QPoint at = e->position().toPoint();
  Dispatch([this, at] { FormMouseMove(this, at.x(), at.y()); });
}

void TMainForm::keyPressEvent(QKeyEvent* e) {
  const int pressed = e->key();
  const Qt::KeyboardModifiers shift = e->modifiers();
  Dispatch([this, pressed, shift] {
    int key = pressed;
    FormKeyDown(this, key, shift);
  });
}

void TMainForm::dragEnterEvent(QDragEnterEvent* e) {
  // Only drops of files (URL lists) are taken, as from a file manager; plain text is not.
  if (e->mimeData()->hasUrls()) e->acceptProposedAction();
}

void TMainForm::dragMoveEvent(QDragMoveEvent* e) {
  if (e->mimeData()->hasUrls()) e->acceptProposedAction();
}

void TMainForm::dropEvent(QDropEvent* e) {
  if (!e->mimeData()->hasUrls()) return;
  // The other program waits for the drop event to return: release the drop now and load the
  // names from the queue, so that neither the decodes nor an error box keep it waiting.
  auto message = std::make_shared<TWMDropFiles>();
  message->Names = DroppedNames(*e->mimeData());
  e->acceptProposedAction();
  QMetaObject::invokeMethod(
      this, [this, message] { Dispatch([this, message] { WMDropFiles(*message); }); },
      Qt::QueuedConnection);
}

// ---------------------------------------------------------------------------------------------
// Start-up

void TMainForm::FormCreate(QObject*) {
  setAcceptDrops(true);
  ViewMode = 0;
  ImageHeight = 0;
  ImageWidth = 0;
  FreshLoad = 0;
}

void TMainForm::FormKeyDown(QObject*, int&, Qt::KeyboardModifiers) {}

void TMainForm::FormMouseMove(QObject*, int, int) {}

// ---------------------------------------------------------------------------------------------
// Loading and fitting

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

void TMainForm::FitToWindow() {
  const int W = Width();
  const int H = Height();
  if (ImageWidth > ImageHeight) {
    if (H < ImageHeight) {
      img1->setAutoSize(false);
      SetHeight(img1, H);
      SetWidth(img1, FitScale(H, ImageHeight, ImageWidth));
      img1->setStretch(true);
      img2->setAutoSize(false);
      SetHeight(img2, H);
      img2->setStretch(true);
      SetWidth(img2, FitScale(H, ImageHeight, ImageWidth));
    } else {
      ShowNaturalSize();
    }
    ShowSpeedSlider(img1->width() > W || ViewMode == 1);
  } else {
    if (W < ImageWidth) {
      img1->setAutoSize(false);
      SetWidth(img1, W);
      SetHeight(img1, FitScale(W, ImageWidth, ImageHeight));
      img1->setStretch(true);
      img2->setAutoSize(false);
      SetWidth(img2, W);
      img2->setStretch(true);
      SetHeight(img2, FitScale(W, ImageWidth, ImageHeight));
    } else {
      ShowNaturalSize();
    }
    ShowSpeedSlider(img1->height() > H || ViewMode == 1);
  }
}

void TMainForm::FormResize(QObject*) {
  FitToWindow();
  const int W = Width();
  const int H = Height();
  if (ImageWidth > ImageHeight) {
    SetTop(Panelbild, H / 2 - Panelbild->height() / 2);
    SetLeft(Panelbild, 0);
    SetWidth(Panelbild, W);
    SetTop(img1, 0);
    if (W > img1->width()) {
      SetLeft(img1, W / 2 - img1->width() / 2);
      img2->setVisible(false);
    } else {
      img2->setVisible(true);
    }
    SetHeight(imgpan, std::min(img1->height(), H));
    SetWidth(imgpan, std::min(img1->width(), W));
    SetTop(imgpan, H / 2 - imgpan->height() / 2);
    SetLeft(imgpan, W / 2 - imgpan->width() / 2);
  } else {
    SetLeft(Panelbild, W / 2 - Panelbild->width() / 2);
    SetTop(Panelbild, 0);
    SetHeight(Panelbild, H);
    SetLeft(img1, 0);
    if (H > img1->height()) {
      SetTop(img1, H / 2 - img1->height() / 2);
      img2->setVisible(false);
    } else {
      img2->setVisible(true);
    }
    SetWidth(imgpan, std::min(img1->width(), W));
    SetHeight(imgpan, std::min(img1->height(), H));
    SetLeft(imgpan, W / 2 - imgpan->width() / 2);
    SetTop(imgpan, H / 2 - imgpan->height() / 2);
  }
}

void TMainForm::PanelbildClick(QObject*) {
  if (!OpenDialog1->Execute()) return;
  LoadPreparation();
  img1->setFileName(QFile::encodeName(OpenDialog1->FileName()).toStdString());
  LoadCompletion();
}

void TMainForm::WMDropFiles(TWMDropFiles& Message) {
  LoadPreparation();
  try {
    for (const QString& name : Message.Names) {
      if (name.isEmpty()) continue;
      if (PassesExtensionTest(name)) LoadDroppedName(name);
      Message.Result = 0;
    }
  } catch (...) {
    if (Message.Finish) Message.Finish();
    throw;
  }
  if (Message.Finish) Message.Finish();
  LoadCompletion();
}

void TMainForm::LoadDroppedName(const QString& name) {
  // Cutting an over-long name could open another, existing file: refuse it whole instead.
  if (name.toUcs4().size() > kMaxDroppedNameLength)
    throw EFOpenError("Cannot open file " + name.toStdString());
  img1->setFileName(QFile::encodeName(name).toStdString());
}

void TMainForm::img1Progress(QObject*) {
  if (ButtonPano->isEnabled()) return;
  SetTimerEnabled(Timermove, true);
  ButtonPano->setEnabled(true);
  Buttonstop->setEnabled(true);
  Buttonfullscreen->setEnabled(true);
}

// ---------------------------------------------------------------------------------------------
// Window commands

void TMainForm::ButtonfullscreenClick(QObject*) {
  if (borderStyle_ == bsSizeable) {
    borderStyle_ = bsNone;
    pendingOuter_.reset();
    centrePending_ = false;
    setWindowState(Qt::WindowFullScreen);
    // Take the screen's size at once, so that the resize handler runs before the speed check.
    if (const QScreen* s = screen()) setGeometry(s->geometry());
    const bool keepsMoving = ImageWidth > ImageHeight ? img1->width() > Width() || ViewMode == 1
                                                      : img1->height() > Height() || ViewMode == 1;
    if (keepsMoving) {
      ScrollSpeed = slidespeed->Value();
    } else {
      ScrollSpeed = 0;
      slidespeed->setValue(0);
    }
  } else {
    setWindowState(Qt::WindowNoState);
    borderStyle_ = bsSizeable;
    SetOuterSize(1024, 768);
    centrePending_ = true;
    CentreOnScreen();
    FormResize(this);
    // Qt keeps a window's drop registration across these changes: nothing to renew.
  }
}

void TMainForm::ButtonmenuClick(QObject*) {
  if (Panel1->width() > 50) {
    Panel1->setAlign(alNone);
    SetWidth(Panel1, 13);
    SetHeight(Panel1, 20);
    Buttonmenu->setShowHint(true);
  } else {
    Panel1->setAlign(alTop);
    SetWidth(Panel1, 1024);
    SetHeight(Panel1, 27);
    Panel1->Realign();
    Buttonmenu->setShowHint(false);
  }
}

void TMainForm::ButtonhelpClick(QObject*) {
  Panelhelp->setVisible(Panelhelp->isHidden());
}

void TMainForm::ButtonclosehelpClick(QObject*) {
  Panelhelp->setVisible(false);
}

void TMainForm::ButtonquitClick(QObject*) {
  close();
}

void TMainForm::ButtoncolorClick(QObject*) {
  if (img1->GrayScale()) {
    img1->setGrayScale(false);
    img2->setGrayScale(false);
  } else {
    img1->setGrayScale(true);
    img2->setGrayScale(true);
    ButtonPano->setEnabled(false);
  }
}

// ---------------------------------------------------------------------------------------------
// Motion and panorama: routed here, filled in with the carousel and the panorama.

void TMainForm::TimermoveTimer(QObject*) {}
void TMainForm::slidespeedChange(QObject*) {}
void TMainForm::ButtonstopClick(QObject*) {}
void TMainForm::ButtonPanoClick(QObject*) {}
void TMainForm::SlideAngleChange(QObject*) {}
void TMainForm::SlideStretchChange(QObject*) {}
void TMainForm::TimerPanoTimer(QObject*) {}
