// The window as its stored form describes it: every component with its settings at start, in
// creation order (a later control lies above an earlier one), and the routing of its events.
#include <QCursor>
#include <QFont>
#include <QIcon>
#include <QPalette>
#include <QPixmap>

#include "jpegoptions.h"
#include "korvitaicon.h"
#include "korvitaunit.h"
#include "messagetimer.h"
#include "widgets/tapplication.h"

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

// img2 never decodes a file of its own; it only shows copies of img1's picture.
constexpr JPEGDecodeOptions kCopyDecodeOptions{
    TNumOfColors::_256,       TDCTMethod::FloatingPoint, TDither::Ordered,
    /*FastProcessing=*/false, /*GrayScale=*/false,       /*NoSmooth=*/false,
    /*OnePass=*/false};

void SetDecodeOptions(TJPEGImage* image, const JPEGDecodeOptions& options) {
  image->setNumOfColors(options.NumOfColors);
  image->setDCTMethod(options.DCTMethod);
  image->setDither(options.Dither);
  image->setFastProcessing(options.FastProcessing);
  image->setGrayScale(options.GrayScale);
  image->setNoSmooth(options.NoSmooth);
  image->setOnePass(options.OnePass);
}

// The help panel keeps its caption, as every panel does, but shows only its face and bevel: its
// labels are meant to hide the caption, and any of it seen between them would be stray text.
class HelpPanel : public TPanel {
 public:
  using TPanel::TPanel;

 protected:
  void paintEvent(QPaintEvent* event) override { QFrame::paintEvent(event); }
};

// The icon as a 24-bit bitmap for the help panel's picture.
TBitmap IconBitmap() {
  TBitmap bitmap;
  bitmap.setPixelFormat(TPixelFormat::pf24bit);
  bitmap.setWidth(kIconSize);
  bitmap.setHeight(kIconSize);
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

void TMainForm::CreateComponents() {
  setWindowTitle(kCredits);
  // The task bar entry goes by the application's title, the caption stays the credits line.
  setWindowIconText(TApplication::Title());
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
  Panelbild->setHint(QStringLiteral("Picture"));  // the name once a load clears the caption

  img1 = new TJPEGImage(Panelbild);
  img1->setGeometry(41, 57, 400, 400);
  img1->setAutoSize(true);
  SetDecodeOptions(img1, kViewerDecodeOptions);
  img1->setProgressStep(10);
  img1->setQuality(90);

  img2 = new TJPEGImage(Panelbild);
  img2->setGeometry(208, 80, 105, 105);
  img2->setAutoSize(false);
  SetDecodeOptions(img2, kCopyDecodeOptions);
  img2->setProgressStep(10);
  img2->setQuality(90);

  Timermove = NewMessageTimer(this);
  TimerPano = NewMessageTimer(this);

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
  Panel1->setHint(QStringLiteral("Menu"));

  // By left edge, which is also the tab order; every button is 25 high at the bar's top.
  const struct {
    TButton* TMainForm::*button;
    int left, width;
    const char* caption;
    bool enabled;
  } buttons[] = {
      {&TMainForm::Buttonmenu, 0, 75, "Menu (On/Off)", true},
      {&TMainForm::Buttonfullscreen, 77, 100, "Full Screen (On/Off)", false},
      {&TMainForm::Buttoncolor, 179, 68, "B&&W / Color", false},
      {&TMainForm::ButtonPano, 249, 96, "Panorama (On/Off)", false},
      {&TMainForm::Buttonhelp, 347, 39, "Help", true},
      {&TMainForm::Buttonquit, 394, 30, "Quit", true},
      {&TMainForm::Buttonstop, 432, 65, "Stop Speed", false},
  };
  QWidget* previous = nullptr;  // the tab order follows the creation of buttons and sliders
  const auto chain = [&previous](QWidget* next) {
    if (previous) QWidget::setTabOrder(previous, next);
    previous = next;
  };
  for (const auto& b : buttons) {
    TButton* button = this->*b.button = new TButton(QString::fromUtf8(b.caption), Panel1);
    button->setGeometry(b.left, 0, b.width, 25);
    button->setEnabled(b.enabled);
    chain(button);
  }
  Buttonmenu->setHint(QStringLiteral("Menu On/Off"));
  Buttonmenu->setShowHint(false);

  // Each slider shows its hint; every one is 25 high, 2 below the bar's top.
  const struct {
    TSlider* TMainForm::*slider;
    int left, width;
    const char* hint;
    int min, max, value;
    bool visible;
  } sliders[] = {
      {&TMainForm::slidespeed, 499, 310, "Speed", -100, 100, 0, true},
      {&TMainForm::SlideAngle, 815, 86, "Angle", 1, 3000, 2000, false},
      {&TMainForm::SlideStretch, 909, 100, "Stretch", -3000, 3000, 0, false},
  };
  for (const auto& s : sliders) {
    TSlider* slider = this->*s.slider = new TSlider(Panel1);
    slider->setGeometry(s.left, 2, s.width, 25);
    slider->setEdgeSize(0);
    slider->setNumThumbStates(2);
    slider->setOptions(TSliderOptions{});
    slider->setIncrement(1);
    slider->setColor(Qt::black);
    slider->setMaxValue(s.max);
    slider->setMinValue(s.min);
    slider->SetValue(s.value);
    slider->setHint(QString::fromUtf8(s.hint));
    slider->setShowHint(true);
    slider->setVisible(s.visible);
    chain(slider);
  }

  // Created after the sliders, the captions lie over their sliders' top left corners.
  const struct {
    TPanel* TMainForm::*panel;
    int left, width, height;
    const char* caption;
    bool visible;
  } captions[] = {
      {&TMainForm::Panel2, 783, 241, 27, "", true},  // the credits, on the labels below
      {&TMainForm::Panel3, 502, 31, 13, "Speed", true},
      {&TMainForm::Panel4, 818, 31, 13, "Angle", false},
      {&TMainForm::Panel5, 912, 33, 13, "Stretch", false},
  };
  for (const auto& c : captions) {
    TPanel* panel = this->*c.panel = new TPanel(Panel1);
    panel->setGeometry(c.left, 0, c.width, c.height);
    panel->setColor(Qt::black);
    panel->setBevelOuter(bvNone);
    panel->setFontColor(Qt::white);
    panel->setCaption(QString::fromUtf8(c.caption));
    panel->setVisible(c.visible);
  }
  Panel2->setHint(QStringLiteral("Credits"));
  Label1 = new TLabel(kCredits, Panel2);
  Label1->setGeometry(3, -1, 190, 13);
  Label2 = new TLabel(kContact, Panel2);
  Label2->setGeometry(3, 12, 235, 13);
}

void TMainForm::CreateHelpPanel() {
  Panelhelp = new HelpPanel(this);
  Panelhelp->setGeometry(8, 32, 441, 297);
  Panelhelp->setColor(palette().color(QPalette::Button));
  Panelhelp->setBevelOuter(bvRaised);
  Panelhelp->setFont(WindowFont(11));
  Panelhelp->setFontColor(Qt::black);
  Panelhelp->setCaption(QStringLiteral("Panelhelp"));
  Panelhelp->setVisible(false);

  // From top to bottom; one line each, 13 high, in the panel's font.
  const struct {
    TLabel* TMainForm::*label;
    int left, top, width;
    const char* caption;
  } labels[] = {
      {&TMainForm::Label3, 16, 8, 79, "HELP - Korvita"},
      {&TMainForm::Label13, 16, 32, 252, "Click in the middle of the screen and load an image or"},
      {&TMainForm::Label14, 24, 48, 322,
       "Drag and Drop a JPG Image or a 360 Degree/Panorama JPG Image"},
      {&TMainForm::Label15, 16, 64, 306,
       "A loaded image rotate automatically if the image not fit the screen"},
      {&TMainForm::Label16, 16, 80, 320,
       "The window is resizable, use left mouse button at the window edges"},
      {&TMainForm::Label4, 16, 96, 184, "Menu (On/Off): Show or hide the menu"},
      {&TMainForm::Label5, 16, 112, 273,
       "Full Screen (On/Off): Show the image in a full size window"},
      {&TMainForm::Label6, 16, 128, 261,
       "B&&W / Color: Show the image in black&&white or in color"},
      {&TMainForm::Label7, 16, 144, 223, "Panorama (On/Off): Use for 360 degree images"},
      {&TMainForm::Label8, 16, 160, 96, "Quit: Close Korvita"},
      {&TMainForm::Label9, 16, 176, 171, "Stop Speed: Stop the image rotation"},
      {&TMainForm::Label10, 16, 192, 399,
       "Speed: Change the rotation speed and  direction of an image using left mouse button"},
      {&TMainForm::Label11, 16, 208, 395,
       "Angle: Change the angle of the sides of a 360 degree image using left mouse button"},
      {&TMainForm::Label12, 16, 224, 326,
       "Stretch: Shrink or stretch a 360 degree image using left mouse button"},
  };
  for (const auto& l : labels) {
    TLabel* label = this->*l.label = new TLabel(QString::fromUtf8(l.caption), Panelhelp);
    label->setGeometry(l.left, l.top, l.width, 13);
  }
  QFont underlined = Label3->font();
  underlined.setUnderline(true);
  Label3->setFont(underlined);

  Image1 = new TImage(Panelhelp);
  Image1->setGeometry(400, 8, 32, 32);
  Image1->setAutoSize(true);
  Image1->Picture()->Bitmap()->Assign(IconBitmap());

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

  Panelbild->setOnClick(notify(&TMainForm::PanelbildClick));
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
