#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

#include "jpegfixtures.h"
#include "peer.h"
#include "xsession.h"

// The whole program on a virtual X display, driven as a user would drive it: clicks, typing into
// the file dialog, a drag from another program, and screenshots of what is shown. The main
// course runs without a window manager and under openbox; what only a window manager does (a
// maximise, the frame, the task bar's name) is looked at under openbox.
namespace {

using Manager = XSession::Manager;

const QRect kScreen(0, 0, 1280, 1024);

QRect Centred(QSize outer) {
  return QRect(
      QPoint((kScreen.width() - outer.width()) / 2, (kScreen.height() - outer.height()) / 2),
      outer);
}

int Brightness(QRgb c) {
  return (qRed(c) + qGreen(c) + qBlue(c)) / 3;
}

// Count of pixels in the rectangle for which the test holds.
template <class Test>
int Count(const QImage& image, const QRect& r, Test test) {
  int n = 0;
  const QRect inside = r & image.rect();
  for (int y = inside.top(); y <= inside.bottom(); ++y)
    for (int x = inside.left(); x <= inside.right(); ++x) n += test(image.pixel(x, y)) ? 1 : 0;
  return n;
}

int CountColour(const QImage& image, std::uint32_t colour) {
  return Count(image, image.rect(), [colour](QRgb c) { return (c & 0xffffff) == colour; });
}

// Mean difference of 16 x 16 block averages: blind to how a scaler treats single pixels,
// sharp enough to tell one scale from another.
double BlockDifference(const QImage& a, const QImage& b) {
  const QImage sa =
      a.scaled(a.width() / 16, a.height() / 16, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  const QImage sb = b.scaled(sa.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  double sum = 0;
  for (int y = 0; y < sa.height(); ++y)
    for (int x = 0; x < sa.width(); ++x) {
      const QRgb p = sa.pixel(x, y), q = sb.pixel(x, y);
      sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
             std::abs(qBlue(p) - qBlue(q));
    }
  return sum / (3.0 * sa.width() * sa.height());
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

class ViewerTest : public ::testing::Test {
 protected:
  // A display of the test's own with a desk: the root window painted and a panel docked at the
  // bottom edge. The window manager starts after the panel, which it then takes over at once.
  void Begin(Manager manager) {
    if (const QString tool = XSession::MissingTool(manager); !tool.isEmpty())
      GTEST_SKIP() << qPrintable(tool) << " is missing (scripts/bootstrap installs it)";
    ASSERT_TRUE(session.StartDisplay()) << "the virtual display did not come up";
    ASSERT_TRUE(session.Launch(KORVITA_GUI_PEER, {"desk"}).waitForStarted(5000));
    ASSERT_TRUE(XSession::WaitFor(10000, [&] {
      return session.FindWindow("^desk panel$").has_value();
    })) << "the panel did not come up";
    ASSERT_TRUE(session.StartWindowManager(manager)) << "the window manager did not come up";
    if (manager != Manager::None) {
      ASSERT_TRUE(XSession::WaitFor(10000, [&] {
        return session.WorkArea() == kScreen.adjusted(0, 0, 0, -kPanelHeight);
      })) << "the window manager did not leave the panel's strip out of the work area";
    }
  }

  bool UnderWindowManager() const { return session.WindowManager() != Manager::None; }

  // Starts the viewer and waits until its window stands as it does at start: outer 1040 x 678,
  // centred on the screen, framed when a window manager runs.
  void StartViewer() {
    // The file dialog starts in the working folder: a small one lists at once, and a listing
    // that ends while a name is typed would clear what was typed so far.
    QProcess& p = session.Launch(KORVITA_VIEWER, {}, QProcess::ForwardedChannels,
                                 QString::fromStdString(dir.path().string()));
    viewer = &p;
    ASSERT_TRUE(p.waitForStarted(5000));
    ASSERT_TRUE(XSession::WaitFor(10000, [&] {
      window = session.FindWindow(R"(^Korvita V1\.0)").value_or(QString());
      return !window.isEmpty();
    })) << "the viewer's window did not appear";
    const auto standsAtStart = [&] {
      const bool framed = !session.FrameExtents(window).isNull();
      return framed == UnderWindowManager() &&
             session.OuterRect(window) == Centred(QSize(1040, 678));
    };
    ASSERT_TRUE(XSession::WaitFor(5000, standsAtStart))
        << "outer " << qPrintable(Describe(session.OuterRect(window)));
    // Input sent at once after the window maps can be lost.
    QThread::msleep(500);
  }

  QRect Client() const { return session.ClientRect(window); }

  // A click at a place given in the client area's coordinates.
  void ClickInWindow(QPoint at) const { session.Click(Client().topLeft() + at); }

  // A click on the picture area, and the typed name in the file dialog it opens.
  void ChooseInDialog(const QString& name) {
    ClickInWindow(QPoint(520, 500));
    ASSERT_TRUE(XSession::WaitFor(10000, [&] { return session.FindWindow("^Open$").has_value(); }))
        << "the file dialog did not open";
    // The pointer out of the way: over the name's completion list it would pick an entry.
    session.Tool("xdotool", {"mousemove", "0", "1023"});
    QThread::msleep(500);
    session.Type(name);
    session.Key("Return");
    ASSERT_TRUE(XSession::WaitFor(10000, [&] { return !session.FindWindow("^Open$").has_value(); }))
        << "the file dialog did not close";
  }

  // A screenshot, saved under the test's name.
  QImage Shot(const QString& name) const {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    QString prefix = QString("%1.%2").arg(test->test_suite_name(), test->name());
    prefix.replace('/', '.');
    return session.Screenshot(prefix + "-" + name);
  }

  static QString Describe(const QRect& r) {
    return QString("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
  }

  TempDir dir;  // outlives the programs, which are ended with the session
  XSession session;
  QProcess* viewer = nullptr;
  QString window;
};

// Gray pictures only: no screenshot colour of the desk can then come from a picture.
QString GrayJpeg(const TempDir& dir, const std::string& name, int width, int height) {
  JpegFixture fixture;
  fixture.width = width;
  fixture.height = height;
  fixture.components = 1;
  const std::filesystem::path path = dir / name;
  WriteBytes(path, MakeJpeg(fixture));
  return QString::fromStdString(path.string());
}

class ViewerOnX : public ViewerTest, public ::testing::WithParamInterface<Manager> {
 protected:
  void SetUp() override { Begin(GetParam()); }
};

TEST_P(ViewerOnX, ShowsAChosenPictureFittedCoversTheScreenInFullScreenAndEndsOnQuit) {
  StartViewer();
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
  ChooseInDialog(picture);

  // The picture, 1600 x 1100, is fitted to the window's outer height 678: 986 x 678
  // (678 / 1100 x 1600 = 986.2), narrower than the outer width 1040, so it stands still,
  // centred at 520 - 493 = 27. The bar covers its top; in a frame the client area is shorter
  // than the outer height, and the picture's last rows lie below it.
  QImage source(picture);
  ASSERT_FALSE(source.isNull());
  source = source.convertToFormat(QImage::Format_RGB32);
  const QImage fitted = source.scaled(986, 678, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  const QRect shown(o.x() + 27, o.y() + 27, 986, std::min(651, client.height() - 27));
  const QRect compared(0, 27, shown.width(), shown.height());
  QImage after;
  double toFitted = 0, toNatural = 0;
  // Settling a load shows the picture at its natural size for one tick before the next one
  // fits it again: wait for the fitted picture.
  ASSERT_TRUE(XSession::WaitFor(10000,
                                [&] {
                                  after = Shot("after-load.png");
                                  if (after.isNull() || Count(after, shown, [](QRgb c) {
                                                          return Brightness(c) > 40;
                                                        }) <= shown.width() * 300)
                                    return false;
                                  const QImage onScreen = after.copy(shown);
                                  toFitted = BlockDifference(onScreen, fitted.copy(compared));
                                  toNatural = BlockDifference(onScreen, source.copy(compared));
                                  return toFitted < 6.0;
                                }))
      << "no fitted picture appeared; block difference to the fitted picture " << toFitted;
  EXPECT_LT(toFitted, 6.0);
  EXPECT_GT(toNatural, 4 * toFitted);
  EXPECT_EQ(Count(after, QRect(o.x() + 2, o.y() + 300, 5, 300),
                  [](QRgb c) { return Brightness(c) > 20; }),
            0)
      << "left of the band the window stays black";
  std::printf("block difference to the fitted picture %.2f, to the natural one %.2f\n", toFitted,
              toNatural);

  // Full screen: the whole screen is the viewer's, the panel included; a window manager holds
  // the state and draws no frame.
  const auto fullScreen = [&] {
    if (Client() != kScreen) return false;
    return !UnderWindowManager() || (session.WindowState(window).contains("FULLSCREEN") &&
                                     session.FrameExtents(window).isNull());
  };
  ClickInWindow(QPoint(77 + 50, 12));
  EXPECT_TRUE(XSession::WaitFor(5000, fullScreen))
      << "full screen: " << qPrintable(Describe(Client())) << " state "
      << qPrintable(session.WindowState(window).join(' '));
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

std::string Name(Manager manager) {
  return manager == Manager::None ? "WithoutWindowManager" : "UnderOpenbox";
}

INSTANTIATE_TEST_SUITE_P(, ViewerOnX, ::testing::Values(Manager::None, Manager::Openbox),
                         [](const ::testing::TestParamInfo<Manager>& info) {
                           return Name(info.param);
                         });

class ViewerUnderOpenbox : public ViewerTest {
 protected:
  void SetUp() override { Begin(Manager::Openbox); }
};

TEST_F(ViewerUnderOpenbox, AMaximiseKeepsItsSizeAndTheLayoutFollowsTheOuterSize) {
  StartViewer();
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

  session.Tool("wmctrl", {"-i", "-r", window, "-b", "add,maximized_vert,maximized_horz"});
  const QRect area = session.WorkArea();
  const auto maximised = [&] {
    const QStringList state = session.WindowState(window);
    return state.contains("MAXIMIZED_VERT") && state.contains("MAXIMIZED_HORZ") &&
           session.OuterRect(window) == area;
  };
  EXPECT_TRUE(XSession::WaitFor(5000, maximised))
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
  EXPECT_TRUE(maximised()) << "and it stays maximised";
}

TEST_F(ViewerUnderOpenbox, ATypedNameThatCannotBeOpenedEndsInTheErrorBox) {
  StartViewer();
  const QString missing = QString::fromStdString((dir / "missing.jpg").string());
  ChooseInDialog(missing);
  const auto errorBox = [&] { return session.FindWindow("^Korvita$").has_value(); };
  ASSERT_TRUE(XSession::WaitFor(10000, errorBox)) << "no error box";
  Shot("cannot-open.png");
  // Ctrl+C copies the box's message.
  session.Key("ctrl+c");
  QProcess& clipboard = session.Launch(KORVITA_GUI_PEER, {"clipboard"}, QProcess::SeparateChannels);
  ASSERT_TRUE(clipboard.waitForFinished(5000));
  EXPECT_EQ(QString::fromLocal8Bit(clipboard.readAllStandardOutput()).trimmed().toStdString(),
            ("Cannot open file " + missing + ".").toStdString());
  session.Key("Return");
  EXPECT_TRUE(XSession::WaitFor(5000, [&] { return !errorBox(); })) << "the box did not close";
}

TEST_F(ViewerUnderOpenbox, ADropOfferingCopyAndMoveIsTakenAsACopy) {
  StartViewer();
  const QString picture = GrayJpeg(dir, "dropped.jpg", 600, 400);
  QProcess& source =
      session.Launch(KORVITA_GUI_PEER, {"drag", picture}, QProcess::SeparateChannels);
  std::optional<QString> sourceWindow;
  ASSERT_TRUE(XSession::WaitFor(10000, [&] {
    return (sourceWindow = session.FindWindow("^drag source$")).has_value();
  })) << "the drag source did not appear";
  QThread::msleep(300);
  const QRect from = session.ClientRect(*sourceWindow);
  session.Drag(from.center(), Client().center());
  ASSERT_TRUE(source.canReadLine() || source.waitForReadyRead(5000)) << "the drag did not end";
  EXPECT_EQ(QString::fromLocal8Bit(source.readLine()).trimmed().toStdString(), "copy")
      << "the action the drag source got back";
  EXPECT_TRUE(std::filesystem::exists(picture.toStdString()));

  // And the dropped picture is shown, 600 x 400 at natural size.
  const QRect client = Client();
  EXPECT_TRUE(XSession::WaitFor(5000, [&] {
    const QImage shot = Shot("dropped.png");
    return Count(shot, client, [](QRgb c) { return Brightness(c) > 40; }) > 600 * 300;
  })) << "the dropped picture is not shown";
}

}  // namespace

// Test names read the window manager's name rather than the parameter's bytes.
void PrintTo(XSession::Manager manager, std::ostream* os) {
  *os << Name(manager);
}
