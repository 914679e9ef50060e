/*
 * Pins down the window as it stands before any load: places, stacking, texts, colours, fonts,
 * timers, dialog, sliders, image controls and globals. Most checks run through tables whose rows
 * are named by SCOPED_TRACE, so that a failure tells which control it concerns. The later tests
 * compare grabbed pixels for the icon and the help panel. The last ones send drops, resizes, keys
 * and mouse moves and check what these may and may not change. Each test gets a fresh fixture, so
 * none depends on the order in which they run.
 */
#include <QFontInfo>
#include <QRegion>
#include <QScreen>
#include <QTimer>
#include <QToolTip>

#include "korvitaicon.h"
#include "windowfixture.h"

namespace {

using namespace korvitaUnit;

// A control's expected parent, place and state. The geometry is relative to the parent, and shown
// means the control's own flag: the labels on the hidden help panel count as shown.
struct Place {
  const char* name;
  QWidget* widget;
  QWidget* parent;
  QRect geometry;
  bool shown;
  bool enabled;
};

TEST_F(WindowTest, StartsWithEveryControlInItsPlace) {
  TMainForm& f = *form;
  ASSERT_EQ(f.Width(), 1040);
  ASSERT_EQ(f.Height(), 678);
  // The client width is read from the running window, since Width() gives the outer size and the
  // frame around the client area depends on the window system.
  const int client = f.width();
  // The first resize has already put the panel and the empty picture as the window's
  // tall-picture rule places them: the band as high as the window, centred across.
  const Place places[] = {
      {"imgpan", f.imgpan, &f, {320, 139, 400, 400}, true, true},
      {"Panelbild", f.Panelbild, &f, {8, 0, 1024, 678}, true, true},
      {"img1", f.img1, f.Panelbild, {0, 139, 400, 400}, true, true},
      {"img2", f.img2, f.Panelbild, {208, 80, 105, 105}, false, true},
      {"Panel1", f.Panel1, &f, {0, 0, client, 27}, true, true},
      {"Panelhelp", f.Panelhelp, &f, {8, 32, 441, 297}, false, true},
      {"Buttonmenu", f.Buttonmenu, f.Panel1, {0, 0, 75, 25}, true, true},
      {"Buttonfullscreen", f.Buttonfullscreen, f.Panel1, {77, 0, 100, 25}, true, false},
      {"Buttoncolor", f.Buttoncolor, f.Panel1, {179, 0, 68, 25}, true, false},
      {"ButtonPano", f.ButtonPano, f.Panel1, {249, 0, 96, 25}, true, false},
      {"Buttonhelp", f.Buttonhelp, f.Panel1, {347, 0, 39, 25}, true, true},
      {"Buttonquit", f.Buttonquit, f.Panel1, {394, 0, 30, 25}, true, true},
      {"Buttonstop", f.Buttonstop, f.Panel1, {432, 0, 65, 25}, true, false},
      {"slidespeed", f.slidespeed, f.Panel1, {499, 2, 310, 25}, false, true},
      {"Panel3", f.Panel3, f.Panel1, {502, 0, 31, 13}, false, true},
      {"Panel2", f.Panel2, f.Panel1, {783, 0, 241, 27}, true, true},
      {"Label1", f.Label1, f.Panel2, {3, -1, 190, 13}, true, true},
      {"Label2", f.Label2, f.Panel2, {3, 12, 235, 13}, true, true},
      {"SlideAngle", f.SlideAngle, f.Panel1, {815, 2, 86, 25}, false, true},
      {"Panel4", f.Panel4, f.Panel1, {818, 0, 31, 13}, false, true},
      {"SlideStretch", f.SlideStretch, f.Panel1, {909, 2, 100, 25}, false, true},
      {"Panel5", f.Panel5, f.Panel1, {912, 0, 33, 13}, false, true},
      {"Label3", f.Label3, f.Panelhelp, {16, 8, 79, 13}, true, true},
      {"Label13", f.Label13, f.Panelhelp, {16, 32, 252, 13}, true, true},
      {"Label14", f.Label14, f.Panelhelp, {24, 48, 322, 13}, true, true},
      {"Label15", f.Label15, f.Panelhelp, {16, 64, 306, 13}, true, true},
      {"Label16", f.Label16, f.Panelhelp, {16, 80, 320, 13}, true, true},
      {"Label4", f.Label4, f.Panelhelp, {16, 96, 184, 13}, true, true},
      {"Label5", f.Label5, f.Panelhelp, {16, 112, 273, 13}, true, true},
      {"Label6", f.Label6, f.Panelhelp, {16, 128, 261, 13}, true, true},
      {"Label7", f.Label7, f.Panelhelp, {16, 144, 223, 13}, true, true},
      {"Label8", f.Label8, f.Panelhelp, {16, 160, 96, 13}, true, true},
      {"Label9", f.Label9, f.Panelhelp, {16, 176, 171, 13}, true, true},
      {"Label10", f.Label10, f.Panelhelp, {16, 192, 399, 13}, true, true},
      {"Label11", f.Label11, f.Panelhelp, {16, 208, 395, 13}, true, true},
      {"Label12", f.Label12, f.Panelhelp, {16, 224, 326, 13}, true, true},
      {"Image1", f.Image1, f.Panelhelp, {400, 8, 32, 32}, true, true},
      {"Buttonclosehelp", f.Buttonclosehelp, f.Panelhelp, {184, 256, 75, 25}, true, true},
  };
  for (const Place& p : places) {
    SCOPED_TRACE(p.name);
    // Stops the test before a null pointer is used in the lines below.
    ASSERT_NE(p.widget, nullptr);
    EXPECT_EQ(p.widget->parentWidget(), p.parent);
    EXPECT_EQ(p.widget->geometry(), p.geometry);
    EXPECT_EQ(!p.widget->isHidden(), p.shown);
    EXPECT_EQ(p.widget->isEnabled(), p.enabled);
  }

  // Stacking: later siblings lie above earlier ones; the caption panels above their sliders.
  const auto below = [](QWidget* lower, QWidget* upper) {
    // Qt keeps child widgets in stacking order, lowest first, so the position in this list tells
    // which one covers the other. Both must share a parent: an upper widget missing from the list
    // gives index -1, and the comparison fails.
    const QObjectList& siblings = lower->parentWidget()->children();
    return siblings.indexOf(lower) < siblings.indexOf(upper);
  };
  EXPECT_TRUE(below(f.imgpan, f.Panelbild));
  EXPECT_TRUE(below(f.Panelbild, f.Panel1));
  EXPECT_TRUE(below(f.Panel1, f.Panelhelp));
  EXPECT_TRUE(below(f.img1, f.img2));
  EXPECT_TRUE(below(f.slidespeed, f.Panel3));
  EXPECT_TRUE(below(f.SlideAngle, f.Panel4));
  EXPECT_TRUE(below(f.SlideStretch, f.Panel5));
}

TEST_F(WindowTest, StartsWithTheDesignedCaptionsHintsAndColours) {
  TMainForm& f = *form;
  EXPECT_TRUE(f.windowTitle().startsWith("Korvita V1.0"));
  EXPECT_EQ(f.Label1->Caption(), f.windowTitle());
  EXPECT_FALSE(f.Label2->Caption().isEmpty());
  EXPECT_EQ(f.Panelbild->Caption(),
            "---> Click and Load or Drag and Drop a JPG Image or a 360 Degree/Panorama JPG Image "
            "<---");
  EXPECT_EQ(f.Panelbild->alignment(), Qt::AlignCenter);
  // The panel does hold a caption, though it must never be painted; the pixel test further down
  // checks that.
  EXPECT_EQ(f.Panelhelp->Caption(), "Panelhelp");
  // The task bar entry goes by the application's title, not by the caption.
  EXPECT_EQ(f.windowIconText(), "Korvita");
  EXPECT_EQ(QCoreApplication::applicationName(), "Korvita");
  EXPECT_EQ(QGuiApplication::desktopFileName(), "Korvita");
  EXPECT_EQ(f.Panel3->Caption(), "Speed");
  EXPECT_EQ(f.Panel4->Caption(), "Angle");
  EXPECT_EQ(f.Panel5->Caption(), "Stretch");
  EXPECT_EQ(f.Panel2->Caption(), "");
  EXPECT_EQ(f.Panel1->Caption(), "");

  // Qt's "&&" shows one ampersand on a button, and no caption has an accelerator.
  EXPECT_EQ(f.Buttoncolor->text(), "B&&W / Color");
  EXPECT_EQ(f.Label6->text(), "B&W / Color: Show the image in black&white or in color");
  EXPECT_EQ(f.Label3->text(), "HELP - Korvita");
  EXPECT_TRUE(f.Label3->font().underline());
  EXPECT_EQ(f.Buttonclosehelp->text(), "Close");

  // The hint is stored from the start, but it becomes a tool tip just while ShowHint is on, which
  // is when the menu bar is collapsed.
  EXPECT_EQ(f.Buttonmenu->Hint(), "Menu On/Off");
  EXPECT_FALSE(f.Buttonmenu->ShowHint());
  EXPECT_TRUE(f.Buttonmenu->toolTip().isEmpty());

  // The casts give the braced list a single element type; with mixed pointer types the loop would
  // not compile.
  for (QWidget* black : {static_cast<QWidget*>(&f), static_cast<QWidget*>(f.Panelbild),
                         static_cast<QWidget*>(f.Panel1), static_cast<QWidget*>(f.Panel2),
                         static_cast<QWidget*>(f.Panel3)}) {
    EXPECT_EQ(black->palette().color(QPalette::Window), QColor(Qt::black));
  }
  EXPECT_EQ(f.Panelbild->FontColor(), QColor(Qt::white));
  EXPECT_EQ(f.Panel2->FontColor(), QColor(Qt::white));
  EXPECT_EQ(f.Panelhelp->FontColor(), QColor(Qt::black));
  EXPECT_EQ(f.Panelbild->BevelOuter(), bvNone);
  EXPECT_EQ(f.Panelhelp->BevelOuter(), bvRaised);

  // One sans-serif face at the two pixel heights; every help line fits its label.
  EXPECT_EQ(f.font().pixelSize(), 11);
  EXPECT_EQ(f.Buttonquit->font().pixelSize(), 11);
  EXPECT_EQ(f.Panelbild->font().pixelSize(), 16);
  // QFontInfo reports the font that was really found, not the one asked for. This family must
  // therefore be installed where the tests run, and the text widths below are measured with it.
  EXPECT_EQ(QFontInfo(f.font()).family(), "Liberation Sans");
  for (TLabel* label :
       {f.Label3, f.Label4, f.Label5, f.Label6, f.Label7, f.Label8, f.Label9, f.Label10, f.Label11,
        f.Label12, f.Label13, f.Label14, f.Label15, f.Label16, f.Label1, f.Label2}) {
    EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width())
        << label->text().toStdString();
  }
}

TEST_F(WindowTest, StartsWithTheDesignedWindowTimersDialogAndControlSettings) {
  TMainForm& f = *form;
  EXPECT_EQ(f.BorderStyle(), bsSizeable);
  EXPECT_FALSE(f.windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(f.windowFlags() & Qt::WindowMinimizeButtonHint);
  EXPECT_TRUE(f.acceptDrops());
  const QRect screen = f.screen()->geometry();
  // On a 1920 by 1080 screen this is (1920 - 1040) / 2 = 440 and (1080 - 678) / 2 = 201. A screen
  // 600 high would give -39, which becomes 0 so that the title bar stays reachable.
  EXPECT_EQ(f.frameGeometry().topLeft(),
            screen.topLeft() + QPoint(std::max(0, (screen.width() - 1040) / 2),
                                      std::max(0, (screen.height() - 678) / 2)));

  for (QTimer* timer : {f.Timermove, f.TimerPano}) {
    EXPECT_EQ(timer->interval(), 50);
    // Qt's default coarse timer may be about 5 percent off, which this type rules out.
    EXPECT_EQ(timer->timerType(), Qt::PreciseTimer);
    // Neither timer runs yet; preparing a load starts Timermove.
    EXPECT_FALSE(timer->isActive());
  }
  EXPECT_EQ(f.OpenDialog1->Filter(), "JPG IMAGE (*.jpg)");
  EXPECT_EQ(f.OpenDialog1->FileName(), "");

  const struct {
    TSlider* slider;
    int min, max, value;
    // The words must still be there although SlideAngle already stands at 2000: the change handler
    // would have replaced the hint with the number, so start values must not pass through it.
    const char* hint;
  } sliders[] = {
      {f.slidespeed, -100, 100, 0, "Speed"},
      {f.SlideAngle, 1, 3000, 2000, "Angle"},
      {f.SlideStretch, -3000, 3000, 0, "Stretch"},
  };
  for (const auto& s : sliders) {
    SCOPED_TRACE(s.hint);
    EXPECT_EQ(s.slider->MinValue(), s.min);
    EXPECT_EQ(s.slider->MaxValue(), s.max);
    EXPECT_EQ(s.slider->Value(), s.value);
    EXPECT_EQ(s.slider->Hint(), s.hint);
    EXPECT_TRUE(s.slider->ShowHint());
    EXPECT_EQ(s.slider->EdgeSize(), 0);
    EXPECT_EQ(s.slider->NumThumbStates(), 2);
    EXPECT_EQ(s.slider->Options(), TSliderOptions{});
    EXPECT_EQ(s.slider->Increment(), 1);
    EXPECT_EQ(s.slider->Color(), QColor(Qt::black));
  }

  EXPECT_TRUE(f.img1->AutoSize());
  // The two image controls differ in colours and processing speed, checked here; the loop below
  // holds what they have in common.
  EXPECT_EQ(f.img1->NumOfColors(), TNumOfColors::TrueColor);
  EXPECT_TRUE(f.img1->FastProcessing());
  EXPECT_TRUE(f.img2->AutoSize()) << "off by design; the first resize's natural-size branch";
  EXPECT_EQ(f.img2->NumOfColors(), TNumOfColors::_256);
  EXPECT_FALSE(f.img2->FastProcessing());
  for (TJPEGImage* image : {f.img1, f.img2}) {
    EXPECT_EQ(image->DCTMethod(), TDCTMethod::FloatingPoint);
    EXPECT_EQ(image->Dither(), TDither::Ordered);
    EXPECT_FALSE(image->GrayScale());
    EXPECT_FALSE(image->NoSmooth());
    EXPECT_FALSE(image->OnePass());
    EXPECT_EQ(image->ProgressStep(), 10);
    EXPECT_EQ(image->Quality(), 90);
    EXPECT_FALSE(image->Stretch());
    EXPECT_FALSE(image->Picture()->HasGraphic());
  }
  EXPECT_FALSE(f.imgpan->Picture()->HasGraphic());
  EXPECT_FALSE(f.imgpan->AutoSize());
  EXPECT_FALSE(f.imgpan->Stretch());

  // These globals live outside the form and outlast it. A value left by an earlier test in the
  // same process would show up here.
  EXPECT_EQ(MainForm, &f);
  EXPECT_EQ(ViewMode, 0);
  EXPECT_EQ(FreshLoad, 0);
  EXPECT_EQ(ImageWidth, 0);
  EXPECT_EQ(ImageHeight, 0);
  EXPECT_EQ(ScrollSpeed, 0);
}

TEST_F(WindowTest, ShowsItsIconInTheFrameAndOnTheHelpPanel) {
  const QImage icon = KorvitaIconImage();
  ASSERT_EQ(icon.size(), QSize(32, 32));
  // colorCount is the size of the image's colour table, and it is 0 for an image without one.
  EXPECT_LE(icon.colorCount(), 16);
  EXPECT_FALSE(form->windowIcon().isNull());

  form->ButtonhelpClick(form->Buttonhelp);
  const QImage shown = form->Image1->grab().toImage();
  // A grab is made in device pixels, so this also requires a screen scale of 1; at a scale of 2
  // the image would be 64 by 64. The pixel loop below relies on both images having this size.
  ASSERT_EQ(shown.size(), QSize(32, 32));
  // ASSERT ends the test at the first wrong pixel, so a wrong picture gives one report and not up
  // to 1024.
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) ASSERT_EQ(shown.pixel(x, y), icon.pixel(x, y)) << x << ", " << y;
}

TEST_F(WindowTest, TheHelpPanelShowsNoCaptionBetweenItsLabels) {
  form->ButtonhelpClick(form->Buttonhelp);
  const QImage shown = form->Panelhelp->grab().toImage();
  const QRgb face = form->Panelhelp->Color().rgb();
  // Inside the bevel, wherever no label, picture or button lies, only the face shows.
  QRegion bare(form->Panelhelp->rect().adjusted(1, 1, -1, -1));
  // geometry() is relative to a widget's own parent, so the subtraction is right for controls
  // placed straight on the panel.
  for (QWidget* child : form->Panelhelp->findChildren<QWidget*>()) bare -= child->geometry();
  int stray = 0;
  // A region is walked as a set of rectangles that do not overlap, so no pixel is counted twice.
  // QRect's right and bottom are the last pixels inside, hence the <= in both loops.
  for (const QRect& r : bare)
    for (int y = r.top(); y <= r.bottom(); ++y)
      for (int x = r.left(); x <= r.right(); ++x) stray += shown.pixel(x, y) != face ? 1 : 0;
  EXPECT_EQ(stray, 0);
}

// A drop is taken as a copy whatever the other program proposes: after a move it might delete
// the file. Without a copy on offer the drop is refused.
TEST_F(WindowTest, TakesEveryDropAsACopy) {
  const struct {
    const char* what;
    Qt::DropActions offered;
    // On a drag Qt reads Shift as a wish to move and Ctrl with Shift as a wish to link, so the
    // modifiers decide what is proposed while offered lists what is allowed.
    Qt::KeyboardModifiers modifiers;
    Qt::DropAction taken;
  } cases[] = {
      {"copy or move, move proposed", Qt::CopyAction | Qt::MoveAction, Qt::ShiftModifier,
       Qt::CopyAction},
      {"copy or link, link proposed", Qt::CopyAction | Qt::LinkAction,
       Qt::ControlModifier | Qt::ShiftModifier, Qt::CopyAction},
      {"move only", Qt::MoveAction, Qt::NoModifier, Qt::IgnoreAction},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QMimeData data;
    // Each case drops a file with a new name, so the name check below cannot be met by the picture
    // of an earlier case.
    const QString name = Jpeg("drop" + std::to_string(n++) + ".jpg", 64, 48);
    data.setUrls({QUrl::fromLocalFile(name)});
    EXPECT_EQ(SendDrag(data, c.offered, c.modifiers), c.taken);
    Settle();
    // Checked in both directions: an accepted drop must load this file, and a refused one must
    // leave the former name.
    EXPECT_EQ(form->img1->FileName() == name.toStdString(), c.taken == Qt::CopyAction);
  }
}

TEST_F(WindowTest, ResizesBeforeAnyLoadKeepTheSpeedSliderAndTheCopyHidden) {
  // Windows higher than the empty 400 x 400 control.
  for (const QSize size : {QSize(500, 450), QSize(1200, 900), QSize(1040, 678)}) {
    SetOuterSize(size.width(), size.height());
    EXPECT_TRUE(form->slidespeed->isHidden());
    EXPECT_TRUE(form->Panel3->isHidden());
    EXPECT_TRUE(form->img2->isHidden());
    EXPECT_EQ(form->Panelbild->height(), size.height());
    EXPECT_EQ(form->Panel1->width(), form->width()) << "the bar follows the client width";
  }
}

TEST_F(WindowTest, KeyPressesAndMouseMovesChangeNothing) {
  const auto snapshot = [this] {
    QList<QVariant> state;
    // The snapshot is a flat list in the order of the widget tree. A control that was added,
    // removed or restacked would shift the entries and make the comparison fail, just as a changed
    // value does.
    for (QWidget* w : form->findChildren<QWidget*>()) {
      state << w->geometry() << w->isHidden() << w->isEnabled();
    }
    state << form->Width() << form->Height() << ViewMode << FreshLoad << ScrollSpeed
          << form->Timermove->isActive() << form->TimerPano->isActive();
    return state;
  };
  const QList<QVariant> before = snapshot();
  for (Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Escape, Qt::Key_F11, Qt::Key_Left,
                      Qt::Key_M, Qt::Key_Q}) {
    // The keys go to the window itself, so a shortcut there, such as F11 for full screen or Escape
    // to quit, would alter the snapshot.
    QTest::keyClick(form.get(), key);
  }
  for (QWidget* over :
       {static_cast<QWidget*>(form.get()), static_cast<QWidget*>(form->img1),
        static_cast<QWidget*>(form->imgpan), static_cast<QWidget*>(form->Panelbild)}) {
    QTest::mouseMove(over, QPoint(5, 5));
    // Two different points on each widget make sure that the pointer really moves over it.
    QTest::mouseMove(over, QPoint(20, 30));
  }
  // Lets delayed effects arrive before the second snapshot is taken.
  Settle();
  EXPECT_EQ(snapshot(), before);
  // Counted separately, because a dialog that was opened and cancelled would leave the snapshot
  // unchanged.
  EXPECT_EQ(dialogRuns, 0);
}

}  // namespace
