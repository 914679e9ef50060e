/*
 * Drives the window's commands through real mouse clicks or direct handler calls and checks the
 * state they leave in the form, its controls and the globals. The fixture adds a helper that
 * enters full screen and checks the window both before and after the window system has answered.
 * Tests call Settle after a change of window state, since the answer arrives through the event
 * loop. The black and white tests also watch the order in which the two image controls are
 * switched.
 */
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include "windowfixture.h"

namespace {

using namespace korvitaUnit;

class CommandTest : public WindowTest {
 protected:
  // The rectangle is in desktop coordinates, so its top left corner need not be 0, 0; position
  // checks have to add it.
  QRect Screen() const { return form->screen()->geometry(); }

  // The window system answers full screen when the click has returned; the window counts as
  // full screen from the click on.
  void EnterFullScreen() {
    // The same button enters and leaves full screen, so a click from the wrong state would do the
    // opposite. A failed ASSERT here returns from this helper, not from the calling test.
    ASSERT_EQ(form->BorderStyle(), bsSizeable);
    form->ButtonfullscreenClick(form->Buttonfullscreen);
    ASSERT_EQ(form->BorderStyle(), bsNone);
    EXPECT_EQ(form->OuterSize(), Screen().size()) << "before the window system's answer";
    Settle();
    EXPECT_EQ(form->OuterSize(), Screen().size());
    // Qt and the window system both hold the state: nothing set a geometry of its own after it.
    EXPECT_TRUE(form->windowState() & Qt::WindowFullScreen);
    EXPECT_TRUE(form->windowHandle()->windowStates() & Qt::WindowFullScreen);
  }
};

TEST_F(CommandTest, FullScreenCoversTheScreenAndChecksTheSpeedAgainstIt) {
  const QRect screen = Screen();
  // Each picture is judged along its longer side. On a screen 1920 wide the first row is 2120 wide
  // and keeps moving, while the second is 1820 wide and is stopped.
  const struct {
    const char* what;
    int width, height;
    int viewMode;
    bool keepsMoving;
  } cases[] = {
      {"wide, overflowing the screen", screen.width() + 200, 300, 0, true},
      {"wide, not overflowing the screen", screen.width() - 100, 300, 0, false},
      {"tall, overflowing the screen", 300, screen.height() + 50, 0, true},
      {"tall, not overflowing the screen", 300, screen.height() - 50, 0, false},
      {"panorama view keeps its speed whatever the size", 200, 100, 1, true},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LoadByDialog(Jpeg("full" + std::to_string(n++) + ".jpg", c.width, c.height));
    // This must follow the load, because load preparation overwrites ViewMode.
    ViewMode = c.viewMode;
    form->slidespeed->SetValue(7);
    // The global is set apart from the slider's 7, so a 7 after the switch shows that the speed
    // was taken from the slider again and not just left alone.
    ScrollSpeed = 3;
    EnterFullScreen();
    EXPECT_EQ(form->Width(), screen.width());
    EXPECT_EQ(form->Height(), screen.height());
    EXPECT_EQ(form->geometry(), screen);
    // The resize handler ran with the screen's size before the check.
    if (ImageWidth > ImageHeight) {
      EXPECT_EQ(form->Panelbild->width(), screen.width());
    } else {
      EXPECT_EQ(form->Panelbild->height(), screen.height());
    }
    EXPECT_EQ(ScrollSpeed, c.keepsMoving ? 7 : 0);
    EXPECT_EQ(form->slidespeed->Value(), c.keepsMoving ? 7 : 0);

    // Back to the framed window, which the next round's EnterFullScreen requires.
    form->ButtonfullscreenClick(form->Buttonfullscreen);
    Settle();
    EXPECT_EQ(form->BorderStyle(), bsSizeable);
  }
}

TEST_F(CommandTest, LeavingFullScreenGivesACentredFramed1024By768Window) {
  LoadByDialog(Jpeg("wide.jpg", 2000, 300));
  // A size unlike 1024 by 768 shows that leaving full screen sets a fixed size and does not
  // restore the earlier one.
  SetOuterSize(500, 400);
  EnterFullScreen();
  // Set after entering, since the way in may rewrite the speed.
  ScrollSpeed = 5;
  form->ButtonfullscreenClick(form->Buttonfullscreen);
  Settle();
  EXPECT_EQ(form->BorderStyle(), bsSizeable);
  EXPECT_FALSE(form->windowState() & Qt::WindowFullScreen);
  EXPECT_FALSE(form->windowHandle()->windowStates() & Qt::WindowFullScreen)
      << "the window system was told too";
  EXPECT_EQ(form->Width(), 1024);
  EXPECT_EQ(form->Height(), 768);
  EXPECT_GT(form->frameGeometry().width(), form->width()) << "the frame is back";
  // On a 1920 by 1080 screen the offset is (1920 - 1024) / 2 = 448 and (1080 - 768) / 2 = 156. On
  // a screen 800 wide the difference would be -112, and the lower bound of 0 keeps the frame's
  // corner on the screen.
  const QRect screen = Screen();
  EXPECT_EQ(form->frameGeometry().topLeft(),
            screen.topLeft() + QPoint(std::max(0, (screen.width() - 1024) / 2),
                                      std::max(0, (screen.height() - 768) / 2)));
  EXPECT_GE(form->frameGeometry().left(), screen.left());
  EXPECT_GE(form->frameGeometry().top(), screen.top());
  EXPECT_EQ(form->Panelbild->width(), 1024) << "re-fitted to the new outer width";
  EXPECT_EQ(ScrollSpeed, 5) << "the way out leaves the speed alone";
  EXPECT_TRUE(form->acceptDrops());

  // Drops are taken in full screen too.
  EnterFullScreen();
  DropFiles({Jpeg("dropped.jpg", 120, 90)});
  EXPECT_EQ(form->img1->size(), QSize(120, 90));
}

TEST_F(CommandTest, TheMenuBarCollapsesToATabAndComesBack) {
  form->ButtonmenuClick(form->Buttonmenu);
  EXPECT_EQ(form->Panel1->Align(), alNone);
  EXPECT_EQ(form->Panel1->geometry(), QRect(0, 0, 13, 20));
  EXPECT_TRUE(form->Buttonmenu->ShowHint());
  EXPECT_EQ(form->Buttonmenu->toolTip(), "Menu On/Off");

  // The tab is the left edge of the button; clicking it restores the bar.
  QTest::mouseClick(form->Buttonmenu, Qt::LeftButton, Qt::NoModifier, QPoint(6, 10));
  EXPECT_EQ(form->Panel1->Align(), alTop);
  EXPECT_EQ(form->Panel1->geometry(), QRect(0, 0, form->width(), 27));
  EXPECT_FALSE(form->Buttonmenu->ShowHint());
  EXPECT_TRUE(form->Buttonmenu->toolTip().isEmpty());

  SetOuterSize(1300, 700);
  EXPECT_EQ(form->Panel1->width(), form->width()) << "docked again: follows the window";
}

// The help button toggles, so the direct call after two clicks shows the panel again for Close to
// hide. Close does not toggle: the last call meets a hidden panel and leaves it hidden.
TEST_F(CommandTest, HelpTogglesThePanelAndCloseHidesIt) {
  QTest::mouseClick(form->Buttonhelp, Qt::LeftButton);
  EXPECT_FALSE(form->Panelhelp->isHidden());
  QTest::mouseClick(form->Buttonhelp, Qt::LeftButton);
  EXPECT_TRUE(form->Panelhelp->isHidden());
  form->ButtonhelpClick(form->Buttonhelp);
  QTest::mouseClick(form->Buttonclosehelp, Qt::LeftButton);
  EXPECT_TRUE(form->Panelhelp->isHidden());
  form->ButtonclosehelpClick(form->Buttonclosehelp);
  EXPECT_TRUE(form->Panelhelp->isHidden());
}

TEST_F(CommandTest, TwoBlackAndWhiteClicksReturnToColourWithPanoramaEnabled) {
  LoadByDialog(Jpeg("colour.jpg", 160, 120));
  // img1 decodes before img2 is switched: record what img2 held at each img1 decode.
  std::vector<bool> img2GrayDuringDecode;
  // The window's own handler is kept and called from the recorder, as the checks below depend on
  // what it does during a decode. The recorder captures locals by reference, so img1 must not
  // decode once the test body has ended.
  const TNotifyEvent progress = form->img1->OnProgress();
  form->img1->setOnProgress([&](QObject* sender) {
    img2GrayDuringDecode.push_back(form->img2->GrayScale());
    progress(sender);
  });

  // Stopped by hand, so that a running timer later can be traced to a progress report. The
  // progress handler does nothing while ButtonPano is enabled, and on this first click the button
  // is disabled only after the decode.
  form->Timermove->stop();
  form->ButtoncolorClick(form->Buttoncolor);
  EXPECT_TRUE(form->img1->GrayScale());
  EXPECT_TRUE(form->img2->GrayScale());
  EXPECT_FALSE(form->ButtonPano->isEnabled());
  EXPECT_FALSE(form->Timermove->isActive()) << "the button was enabled during the decode";
  ASSERT_FALSE(img2GrayDuringDecode.empty());
  EXPECT_FALSE(img2GrayDuringDecode.back());
  EXPECT_FALSE(form->img2->Picture()->HasGraphic()) << "img2 has no file of its own";

  img2GrayDuringDecode.clear();
  form->ButtoncolorClick(form->Buttoncolor);
  EXPECT_FALSE(form->img1->GrayScale());
  EXPECT_FALSE(form->img2->GrayScale());
  // On the second click ButtonPano is still disabled during the decode, so the progress report
  // itself enables the three buttons and starts the timer.
  EXPECT_TRUE(form->ButtonPano->isEnabled());
  EXPECT_TRUE(form->Buttonstop->isEnabled());
  EXPECT_TRUE(form->Buttonfullscreen->isEnabled());
  EXPECT_TRUE(form->Timermove->isActive());
  ASSERT_FALSE(img2GrayDuringDecode.empty());
  // img2 is switched after the decode on the way back too, so it still held the first click's
  // gray.
  EXPECT_TRUE(img2GrayDuringDecode.back());
}

TEST_F(CommandTest, BlackAndWhiteOnBytesThatFailToDecodeKeepsTheRest) {
  LoadByDialog(Jpeg("good.jpg", 160, 120));
  // The failed drop leaves the unreadable bytes as img1's source while the old picture stays on
  // show. Switching to gray decodes those bytes again and so raises the same message.
  DropFiles({File("bad.jpg", "no JPEG here")});
  ASSERT_EQ(errors.size(), 1u);
  ASSERT_TRUE(form->ButtonPano->isEnabled());
  // The click's exception meets the application's display; the rest of the handler is skipped.
  QTest::mouseClick(form->Buttoncolor, Qt::LeftButton);
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[1].Text, errors[0].Text);
  // img1 took the new setting before its decode failed; img2 and ButtonPano come later in the
  // handler and keep their state.
  EXPECT_TRUE(form->img1->GrayScale());
  EXPECT_FALSE(form->img2->GrayScale());
  EXPECT_TRUE(form->ButtonPano->isEnabled());
  EXPECT_EQ(form->img1->size(), QSize(160, 120));
}

TEST_F(CommandTest, QuitClosesTheWindowAsItsCloseBoxDoes) {
  QTest::mouseClick(form->Buttonquit, Qt::LeftButton);
  EXPECT_FALSE(form->isVisible());
  // Closing hides the window without destroying it, so the same form can be shown again and closed
  // the ordinary way for comparison.
  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  EXPECT_TRUE(form->close());
  EXPECT_FALSE(form->isVisible());
}

}  // namespace
