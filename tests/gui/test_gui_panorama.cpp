#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "viewertest.h"

// The whole program on a virtual X display: the panorama through changes of the window. Switching
// it on keeps full screen and a maximise, and no frame on screen shows the white of buffers not
// yet drawn when the window leaves full screen, is maximised or grows, nor while it is paused.
namespace {

using Manager = XSession::Manager;

const QRect kScreen(0, 0, 1280, 1024);

// A panorama taller than every window here, so that each change of the window's height makes
// the view's buffers anew at the picture's new fitted size.
constexpr int kPictureWidth = 3000, kPictureHeight = 1100;

class PanoramaOnX : public ViewerTest, public ::testing::WithParamInterface<Manager> {
 protected:
  void SetUp() override { Begin(GetParam()); }

  // Below the menu bar, the client area as it is now.
  QRect BelowBar() const {
    const QRect client = Client();
    return QRect(client.left(), client.top() + 27, client.width(), client.height() - 27);
  }

  // Whether what the window shows below its menu bar changes within 150 ms: the carousel or the
  // panorama moves by one pixel per tick, and a load starts moving only once it is settled.
  bool Moving() {
    const QRect r = BelowBar() & kScreen;
    const std::vector<XSession::Frame> frames = session.ScreenFrames(
        {}, [] {}, 150, 150);
    return frames.size() >= 2 && MeanDifference(frames.front().image, frames.back().image, r) > 2.0;
  }

  // Loads a panorama without white through the dialog and waits until the settled picture moves.
  void LoadPanorama(const std::string& name) {
    const QString picture = JpegWithoutWhite(dir, name, kPictureWidth, kPictureHeight);
    ASSERT_NO_FATAL_FAILURE(ChooseInDialog(picture));
    ASSERT_TRUE(XSession::WaitFor(10000, [&] { return Moving(); }))
        << qPrintable(picture) << " does not move";
  }

  // Clicks "Panorama (On/Off)" and waits until the Angle and Stretch sliders show in the menu
  // bar (at 815 and 909) and the view turns.
  void SwitchPanoramaOn() {
    const QRect sliders = QRect(815, 4, 190, 20).translated(Client().topLeft());
    const QImage before = Shot("before-panorama.png");
    ClickInWindow(kPanoramaButton);
    ASSERT_TRUE(XSession::WaitFor(5000, [&] {
      const QImage now = Shot("panorama.png");
      return !now.isNull() && MeanDifference(before, now, sliders) > 5.0;
    })) << "the panorama sliders did not appear";
    ASSERT_TRUE(XSession::WaitFor(5000, [&] { return Moving(); })) << "the panorama does not turn";
  }

  // Whether the condition holds on every look for a second: a window manager takes a state back
  // within a few tenths of a second of the move that ends it.
  static bool HeldForASecond(const std::function<bool()>& condition) {
    for (int look = 0; look < 10; ++look) {
      if (!condition()) return false;
      QThread::msleep(100);
    }
    return condition();
  }

  bool FullScreen() const {
    if (Client() != kScreen) return false;
    return !UnderWindowManager() || (session.WindowState(window).contains("FULLSCREEN") &&
                                     session.FrameExtents(window).isNull());
  }

  std::string Describe() const {
    return qPrintable(::Describe(Client()) + " state " + session.WindowState(window).join(' ') +
                      " frame " + (session.FrameExtents(window).isNull() ? "none" : "drawn"));
  }

  // The screen every 20 ms for 0.6 s after the action; the largest share of the screen that the
  // viewer's window showed white on any frame, which is saved under the name to look at. The
  // window manager's own white (its frame grows a moment before the window in it) is not the
  // viewer's.
  double MostWhiteAfter(const std::function<void()>& action, const QString& name) {
    const std::vector<XSession::Frame> frames = session.ScreenFrames(window, action, 600, 20);
    EXPECT_GE(frames.size(), 20u) << "too few frames grabbed";
    double most = -1;
    const XSession::Frame* worst = nullptr;
    for (const XSession::Frame& frame : frames) {
      const QRect client = frame.client & kScreen;
      if (client.isEmpty()) {
        ADD_FAILURE() << "the window is not on a frame";
        continue;
      }
      const double share = WhiteShare(frame.image, client) * client.width() * client.height() /
                           (kScreen.width() * kScreen.height());
      if (share > most) {
        most = share;
        worst = &frame;
      }
    }
    if (worst) worst->image.save(XSession::ShotPath(ShotName(name)));
    std::printf("%s: %zu frames, the whitest %.2f %% white\n", qPrintable(name), frames.size(),
                100 * most);
    return most;
  }

  void ResizeTo(const QRect& outer) {
    session.Tool("wmctrl", {"-i", "-r", window, "-e",
                            QString("0,%1,%2,%3,%4")
                                .arg(outer.x())
                                .arg(outer.y())
                                .arg(outer.width() - 2)
                                .arg(outer.height() - 25)});
  }
};

// Full screen stays full screen when the panorama is switched on in it, and when a picture is
// loaded while the panorama is on: the window is not moved, so the state and the missing frame
// stay, and the next click on "Full Screen (On/Off)" leaves full screen for the user too.
TEST_P(PanoramaOnX, FullScreenIsHeldWhenThePanoramaComesOnInIt) {
  ASSERT_NO_FATAL_FAILURE(StartViewer());
  ASSERT_NO_FATAL_FAILURE(LoadPanorama("first.jpg"));
  EnterFullScreenCovering(kScreen);
  ASSERT_TRUE(FullScreen()) << Describe();

  ASSERT_NO_FATAL_FAILURE(SwitchPanoramaOn());
  EXPECT_TRUE(HeldForASecond([&] { return FullScreen(); }))
      << "after switching the panorama on: " << Describe();
  Shot("panorama-in-full-screen.png");

  // The load settles with the panorama switched on again for the new picture.
  ASSERT_NO_FATAL_FAILURE(LoadPanorama("second.jpg"));
  EXPECT_TRUE(HeldForASecond([&] { return FullScreen(); }))
      << "after a load with the panorama on: " << Describe();
  Shot("loaded-in-full-screen.png");

  const QRect windowed(QPoint((1280 - 1024) / 2, (1024 - 768) / 2), QSize(1024, 768));
  ClickInWindow(kFullScreenButton);
  EXPECT_TRUE(XSession::WaitFor(5000,
                                [&] {
                                  return session.OuterRect(window) == windowed &&
                                         (!UnderWindowManager() ||
                                          (!session.WindowState(window).contains("FULLSCREEN") &&
                                           !session.FrameExtents(window).isNull()));
                                }))
      << "one click leaves full screen: " << Describe();
}

// No frame on screen is more than 2 % white while the panorama turns through a growing resize, a
// maximise and the way back from full screen, each of which makes the view's buffers anew.
TEST_P(PanoramaOnX, NoFrameShowsWhiteWhenTheWindowChanges) {
  ASSERT_NO_FATAL_FAILURE(StartViewer());
  ASSERT_NO_FATAL_FAILURE(LoadPanorama("panorama.jpg"));
  ASSERT_NO_FATAL_FAILURE(SwitchPanoramaOn());
  EXPECT_LE(MostWhiteAfter([] {}, "turning.png"), 0.02) << "white before any change";

  // From the start window: on the way back the window manager first gives it that size again.
  EnterFullScreenCovering(kScreen);
  ASSERT_TRUE(XSession::WaitFor(5000, [&] { return Moving(); })) << "not turning in full screen";
  const auto leave = [&] { session.Click(kFullScreenButton); };
  EXPECT_LE(MostWhiteAfter(leave, "leave-full-screen.png"), 0.02);
  ASSERT_TRUE(XSession::WaitFor(5000, [&] { return !FullScreen(); })) << Describe();
  if (!UnderWindowManager()) return;

  const QRect larger(20, 20, 1200, 900);
  EXPECT_LE(MostWhiteAfter([&] { ResizeTo(larger); }, "resize.png"), 0.02);
  ASSERT_TRUE(XSession::WaitFor(5000, [&] { return session.OuterRect(window) == larger; }))
      << "resized: " << Describe();

  EXPECT_LE(MostWhiteAfter([&] { Maximise(); }, "maximise.png"), 0.02);
  EXPECT_TRUE(XSession::WaitFor(5000, [&] { return Maximised(); })) << "maximised: " << Describe();
}

INSTANTIATE_TEST_SUITE_P(, PanoramaOnX, ::testing::Values(Manager::None, Manager::Openbox),
                         ManagerTestName);

class PanoramaUnderOpenbox : public PanoramaOnX {
 protected:
  void SetUp() override { Begin(Manager::Openbox); }
};

// Switching the panorama on in a maximised window keeps the maximise: the window is not moved
// out of it, and stays within the work area that the docked panel leaves.
TEST_F(PanoramaUnderOpenbox, AMaximiseIsHeldWhenThePanoramaComesOn) {
  ASSERT_NO_FATAL_FAILURE(StartViewer());
  ASSERT_NO_FATAL_FAILURE(LoadPanorama("panorama.jpg"));
  Maximise();
  const QRect area = session.WorkArea();
  ASSERT_TRUE(XSession::WaitFor(5000, [&] { return Maximised(); }))
      << "not maximised: " << Describe();

  ASSERT_NO_FATAL_FAILURE(SwitchPanoramaOn());
  EXPECT_TRUE(HeldForASecond([&] { return Maximised(); }))
      << "after switching the panorama on: outer "
      << qPrintable(::Describe(session.OuterRect(window))) << " state "
      << qPrintable(session.WindowState(window).join(' ')) << ", the work area "
      << qPrintable(::Describe(area));
  Shot("panorama-maximised.png");
}

// A panorama paused by "Stop Speed" is drawn anew at once when the window grows: the new rows
// and columns of the view show the picture, not white, and the view stays paused.
TEST_F(PanoramaUnderOpenbox, APausedPanoramaIsDrawnAgainAfterAResize) {
  ASSERT_NO_FATAL_FAILURE(StartViewer());
  ASSERT_NO_FATAL_FAILURE(LoadPanorama("panorama.jpg"));
  ASSERT_NO_FATAL_FAILURE(SwitchPanoramaOn());
  ClickInWindow(kStopSpeedButton);
  ASSERT_TRUE(XSession::WaitFor(5000, [&] { return !Moving(); })) << "not paused";

  const QRect larger(20, 20, 1200, 900);
  ResizeTo(larger);
  ASSERT_TRUE(XSession::WaitFor(5000, [&] { return session.OuterRect(window) == larger; }))
      << "resized: " << Describe();
  // The view, 1200 x 900 as the outer size, covers the client area; until the viewer has laid
  // it out and drawn it, the new area is white (the buffers' new rows) or black (not painted).
  double white = 1, picture = 0;
  const auto drawn = [&] {
    const QImage shot = Shot("paused-resized.png");
    if (shot.isNull()) return false;
    const QRect r = BelowBar();
    white = WhiteShare(shot, r);
    const int lit = Count(shot, r, [](QRgb c) {
      return std::max({qRed(c), qGreen(c), qBlue(c)}) > 10;
    });
    picture = double(lit) / (r.width() * r.height());
    return white < 0.02 && picture > 0.98;
  };
  EXPECT_TRUE(XSession::WaitFor(3000, drawn))
      << "after the resize the paused view shows " << 100 * white << " % white, the picture on "
      << 100 * picture << " %";
  EXPECT_FALSE(Moving()) << "the view turns again";
}

}  // namespace
