#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "peer.h"
#include "viewertest.h"

// The whole program on a virtual X display, driven as a user would drive it: clicks, typing into
// the file dialog, a drag from another program, and screenshots of what is shown. The main
// course runs without a window manager and under openbox; what only a window manager does (a
// maximise, the frame, the task bar's name) is looked at under openbox.
namespace {

using Manager = XSession::Manager;

const QRect kScreen(0, 0, 1280, 1024);

QRect Centred(QSize outer, const QRect& on = kScreen) {
  return QRect(
      on.topLeft() + QPoint((on.width() - outer.width()) / 2, (on.height() - outer.height()) / 2),
      outer);
}

// Twice the centre of the bright pixels' bounding box, from the area's top left corner: whole
// numbers, so that a shift of half a pixel still shows.
std::optional<QPoint> DoubledBrightCentre(const QImage& image, const QRect& area) {
  int left = area.right(), right = area.left(), top = area.bottom(), bottom = area.top();
  bool any = false;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) {
      if (Brightness(image.pixel(x, y)) <= 128) continue;
      any = true;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  if (!any) return std::nullopt;
  return QPoint(left + right - 2 * area.left(), top + bottom - 2 * area.top());
}

class ViewerOnX : public ViewerTest, public ::testing::WithParamInterface<Manager> {
 protected:
  void SetUp() override { Begin(GetParam()); }
};

TEST_P(ViewerOnX, ShowsAChosenPictureFittedCoversTheScreenInFullScreenAndEndsOnQuit) {
  ASSERT_NO_FATAL_FAILURE(StartViewer());
  const QRect client = Client();
  const QPoint o = client.topLeft();

  // The task bar entry is "Korvita"; the caption stays the credits line, with nothing added.
  EXPECT_EQ(session.Property(window, "_NET_WM_ICON_NAME").toStdString(), "\"Korvita\"");
  EXPECT_EQ(session.Property(window, "WM_CLASS").toStdString(), "\"korvita\", \"Korvita\"");
  EXPECT_EQ(session.Property(window, "_NET_WM_NAME").toStdString(),
            "\"Korvita V1.0 - by the Korvita team\"");

  // Before any load: black, the placeholder across the band's middle, the menu bar on top.
  const QImage before = Shot("before-load.png");
  ASSERT_FALSE(before.isNull());
  EXPECT_GT(CountColour(before, kDeskColour), 100000) << "the desk shows around the window";
  EXPECT_GT(CountColour(before, kPanelColour), 10000) << "the panel shows";
  const QRect below_bar(o.x() + 8, o.y() + 30, 1024, client.height() - 30);
  const int lit = Count(before, below_bar, [](QRgb c) { return Brightness(c) > 128; });
  const QRect caption_row(o.x() + 100, o.y() + 330, 840, 20);
  const int caption = Count(before, caption_row, [](QRgb c) { return Brightness(c) > 128; });
  EXPECT_GT(caption, 300) << "the placeholder caption is drawn in white";
  EXPECT_EQ(lit, caption) << "nothing but the caption is lit below the bar";
  // Enabled buttons have dark text on their face, disabled ones only grey.
  const auto darkText = [&](int left, int width) {
    return Count(before, QRect(o.x() + left + 3, o.y() + 5, width - 6, 15),
                 [](QRgb c) { return Brightness(c) < 70; });
  };
  EXPECT_GT(darkText(0, 75), 20) << "Menu (On/Off)";
  EXPECT_GT(darkText(347, 39), 10) << "Help";
  EXPECT_GT(darkText(394, 30), 10) << "Quit";
  EXPECT_EQ(darkText(77, 100), 0) << "Full Screen (On/Off)";
  EXPECT_EQ(darkText(179, 68), 0) << "B&W / Color";
  EXPECT_EQ(darkText(249, 96), 0) << "Panorama (On/Off)";
  EXPECT_EQ(darkText(432, 65), 0) << "Stop Speed";
  const QRect credits(o.x() + 786, o.y() + 1, 235, 24);
  EXPECT_GT(Count(before, credits, [](QRgb c) { return Brightness(c) > 128; }), 50)
      << "the credits at the right";

  const QString picture = GrayJpeg(dir, "wide.jpg", 1600, 1100);
  ASSERT_NO_FATAL_FAILURE(ChooseInDialog(picture));

  // 1600 x 1100 fitted to the window's outer height 678: 986 x 678 (678 / 1100 x 1600 =
  // 986.2), narrower than the outer width 1040, so it stands still, centred.
  WaitForPictureShown(picture, "after-load.png");

  // Full screen: the whole screen is the viewer's, the panel included; a window manager holds
  // the state and draws no frame.
  EnterFullScreenCovering(kScreen);
  const QImage full = Shot("full-screen.png");
  EXPECT_EQ(CountColour(full, kDeskColour), 0) << "covered to the screen's edges";
  EXPECT_EQ(CountColour(full, kPanelColour), 0) << "the panel is covered";
  EXPECT_GT(Count(full, QRect(0, 0, 75, 25), [](QRgb c) { return Brightness(c) < 70; }), 20)
      << "the menu bar at the screen's top left corner";

  // Back: framed again, the state cleared, 1024 x 768 outside, centred.
  const auto windowed = [&] {
    if (session.OuterRect(window) != Centred(QSize(1024, 768))) return false;
    return !UnderWindowManager() || (!session.WindowState(window).contains("FULLSCREEN") &&
                                     !session.FrameExtents(window).isNull());
  };
  session.Click(QPoint(77 + 50, 12));
  EXPECT_TRUE(XSession::WaitFor(5000, windowed))
      << "back from full screen: outer " << qPrintable(Describe(session.OuterRect(window)));
  Shot("back-from-full-screen.png");

  // "Quit" ends the program.
  ClickInWindow(QPoint(394 + 15, 12));
  ASSERT_TRUE(viewer->waitForFinished(5000)) << "Quit did not end the viewer";
  EXPECT_EQ(viewer->exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(viewer->exitCode(), 0);
}

INSTANTIATE_TEST_SUITE_P(, ViewerOnX, ::testing::Values(Manager::None, Manager::Openbox),
                         ManagerTestName);

class ViewerUnderOpenbox : public ViewerTest {
 protected:
  void SetUp() override { Begin(Manager::Openbox); }
};

TEST_F(ViewerUnderOpenbox, AMaximiseKeepsItsSizeAndTheLayoutFollowsTheOuterSize) {
  ASSERT_NO_FATAL_FAILURE(StartViewer());
  // The placeholder caption is centred in the band, which spans the window's outer height and
  // is centred across its outer width: its place follows W div 2 and H div 2.
  const auto captionCentre = [&](const QString& shot) {
    const QRect client = Client();
    const QImage image = Shot(shot);
    return DoubledBrightCentre(
        image, QRect(client.left(), client.top() + 30, client.width(), client.height() - 30) &
                   image.rect());
  };
  const std::optional<QPoint> before = captionCentre("before-maximise.png");
  ASSERT_TRUE(before.has_value());
  const QRect start = session.OuterRect(window);

  Maximise();
  const QRect area = session.WorkArea();
  EXPECT_TRUE(XSession::WaitFor(5000, [&] { return Maximised(); }))
      << "maximised: outer " << qPrintable(Describe(session.OuterRect(window)))
      << ", the work area " << qPrintable(Describe(area));

  // The frame of a maximised window differs; the layout is for the outer size all the same.
  const QPoint expected = *before + 2 * QPoint(area.width() / 2 - start.width() / 2,
                                               area.height() / 2 - start.height() / 2);
  std::optional<QPoint> after;
  const auto laidOut = [&] { return (after = captionCentre("maximised.png")) == expected; };
  EXPECT_TRUE(XSession::WaitFor(5000, laidOut))
      << "the caption's doubled centre " << (after ? after->x() : -1) << ", "
      << (after ? after->y() : -1) << " instead of " << expected.x() << ", " << expected.y();
  EXPECT_TRUE(Maximised()) << "and it stays maximised";
}

TEST_F(ViewerUnderOpenbox, ATypedNameThatCannotBeOpenedEndsInTheErrorBox) {
  ASSERT_NO_FATAL_FAILURE(StartViewer());
  const QString missing = QString::fromStdString((dir / "missing.jpg").string());
  ASSERT_NO_FATAL_FAILURE(ChooseInDialog(missing));
  const auto errorBox = [&] { return session.FindWindow("^Korvita$").has_value(); };
  ASSERT_TRUE(XSession::WaitFor(10000, errorBox)) << "no error box";
  Shot("cannot-open.png");
  // Ctrl+C copies the box's message.
  session.Key("ctrl+c");
  EXPECT_EQ(ClipboardText().toStdString(), ("Cannot open file " + missing + ".").toStdString());
  session.Key("Return");
  EXPECT_TRUE(XSession::WaitFor(5000, [&] { return !errorBox(); })) << "the box did not close";
}

// Two monitors side by side on one screen, as Qt sees a desk of two: full screen covers the
// monitor that holds the window, and leaving it centres the window on that same monitor.
class ViewerOnTwoMonitors : public ViewerTest, public ::testing::WithParamInterface<Manager> {
 protected:
  void SetUp() override { Begin(GetParam(), QSize(2560, 1024), true); }
};

TEST_P(ViewerOnTwoMonitors, FullScreenCoversTheMonitorThatHoldsTheWindowAndComesBackThere) {
  QProcess& screens = session.Launch(KORVITA_GUI_PEER, {"screens"}, QProcess::SeparateChannels);
  ASSERT_TRUE(screens.waitForFinished(5000));
  ASSERT_EQ(QString::fromLocal8Bit(screens.readAllStandardOutput()).toStdString(),
            "0,0 1280x1024\n1280,0 1280x1024\n")
      << "the screens Qt sees";
  const QRect left(0, 0, 1280, 1024), right(1280, 0, 1280, 1024);

  ASSERT_NO_FATAL_FAILURE(StartViewer());
  const QString picture = GrayJpeg(dir, "wide.jpg", 1600, 1100);
  ASSERT_NO_FATAL_FAILURE(ChooseInDialog(picture));
  WaitForPictureShown(picture, "loaded.png");
  session.Tool("xdotool", {"windowmove", window, "1400", "100"});
  ASSERT_TRUE(XSession::WaitFor(5000, [&] { return right.contains(session.OuterRect(window)); }))
      << "not moved onto the right monitor: outer "
      << qPrintable(Describe(session.OuterRect(window)));
  QThread::msleep(300);

  EnterFullScreenCovering(right);
  const QImage full = Shot("full-screen.png");
  EXPECT_EQ(CountColour(full.copy(right), kDeskColour), 0) << "the right monitor is covered";
  EXPECT_GT(CountColour(full.copy(left), kDeskColour), 1000000) << "the left one is not";
  EXPECT_GT(
      Count(full, QRect(right.topLeft(), QSize(75, 25)), [](QRgb c) { return Brightness(c) < 70; }),
      20)
      << "the menu bar at the right monitor's top left corner";

  const auto windowed = [&] {
    if (session.OuterRect(window) != Centred(QSize(1024, 768), right)) return false;
    return !UnderWindowManager() || (!session.WindowState(window).contains("FULLSCREEN") &&
                                     !session.FrameExtents(window).isNull());
  };
  session.Click(right.topLeft() + QPoint(77 + 50, 12));
  EXPECT_TRUE(XSession::WaitFor(5000, windowed))
      << "back from full screen: outer " << qPrintable(Describe(session.OuterRect(window)));
  Shot("back-from-full-screen.png");
}

INSTANTIATE_TEST_SUITE_P(, ViewerOnTwoMonitors, ::testing::Values(Manager::None, Manager::Openbox),
                         ManagerTestName);

}  // namespace
