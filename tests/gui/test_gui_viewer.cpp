#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "jpegfixtures.h"

// The whole program under a virtual X display of its own, driven like a user would: a click,
// typing into the file dialog, and screenshots of what is shown.
namespace {

struct ToolRun {
  int exitCode = -1;
  QString out;
};

class ViewerOnXvfb : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"Xvfb", "xdotool", "xdpyinfo", "xwininfo", "import"}) {
      if (QStandardPaths::findExecutable(tool).isEmpty())
        GTEST_SKIP() << tool << " is missing (scripts/bootstrap installs it)";
    }
    int number = 140 + static_cast<int>(QCoreApplication::applicationPid() % 500);
    while (QFile::exists(QString("/tmp/.X%1-lock").arg(number)) ||
           QFile::exists(QString("/tmp/.X11-unix/X%1").arg(number)))
      ++number;
    display = QString(":%1").arg(number);
    xvfb.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    xvfb.setStandardOutputFile(QProcess::nullDevice());
    xvfb.start("Xvfb", {display, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"});
    ASSERT_TRUE(xvfb.waitForStarted(5000));
    ASSERT_TRUE(WaitFor(10000, [&] {
      return Tool("xdpyinfo", {"-display", display}).exitCode == 0;
    })) << "the virtual display did not answer";
    shots = QString(KORVITA_SHOT_DIR);
    QDir().mkpath(shots);
  }

  void TearDown() override {
    for (QProcess* p : {&viewer, &xvfb}) {
      if (p->state() != QProcess::NotRunning) {
        p->terminate();
        if (!p->waitForFinished(3000)) {
          p->kill();
          p->waitForFinished(3000);
        }
      }
    }
  }

  ToolRun Tool(const QString& program, const QStringList& args, int timeoutMs = 5000) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display);
    p.setProcessEnvironment(env);
    p.start(program, args);
    ToolRun run;
    if (!p.waitForFinished(timeoutMs)) {
      p.kill();
      p.waitForFinished();
      return run;
    }
    run.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    run.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    return run;
  }

  template <class Condition>
  static bool WaitFor(int timeoutMs, Condition condition) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeoutMs) {
      if (condition()) return true;
      QThread::msleep(100);
    }
    return condition();
  }

  // Id of the visible window whose name matches; nothing when there is none yet.
  std::optional<QString> FindWindow(const QString& pattern) {
    const ToolRun run = Tool("xdotool", {"search", "--onlyvisible", "--name", pattern});
    const QString id = run.out.section('\n', 0, 0).trimmed();
    if (run.exitCode != 0 || id.isEmpty()) return std::nullopt;
    return id;
  }

  QRect WindowRect(const QString& id) {
    const QString info = Tool("xwininfo", {"-id", id}).out;
    const auto field = [&](const char* name) {
      const QRegularExpression re(QString(name) + R"(:\s+(-?\d+))");
      return re.match(info).captured(1).toInt();
    };
    return QRect(field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"),
                 field("Height"));
  }

  QImage Screenshot(const QString& name) {
    const QString path = shots + "/" + name;
    Tool("import", {"-window", "root", path}, 10000);
    return QImage(path).convertToFormat(QImage::Format_RGB32);
  }

  void Click(int x, int y) {
    Tool("xdotool", {"mousemove", QString::number(x), QString::number(y)});
    Tool("xdotool", {"click", "1"});
  }

  QString display;
  QString shots;
  QProcess xvfb;
  QProcess viewer;
};

int Brightness(QRgb c) {
  return (qRed(c) + qGreen(c) + qBlue(c)) / 3;
}

// Count of pixels in the rectangle for which the test holds.
template <class Test>
int Count(const QImage& image, const QRect& r, Test test) {
  int n = 0;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) n += test(image.pixel(x, y)) ? 1 : 0;
  return n;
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

TEST_F(ViewerOnXvfb, StartsBlackShowsAChosenPictureFittedAndEndsOnQuit) {
  TempDir dir;
  JpegFixture fixture;
  fixture.width = 1600;
  fixture.height = 1100;
  const std::filesystem::path picture = dir / "wide.jpg";
  WriteBytes(picture, MakeJpeg(fixture));

  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("DISPLAY", display);
  env.insert("QT_QPA_PLATFORM", "xcb");
  // Under the sanitizers, the session bus library's own allocations are not the viewer's leaks.
  env.insert("LSAN_OPTIONS", "suppressions=" KORVITA_LSAN_SUPPRESSIONS ":print_suppressions=0");
  viewer.setProcessEnvironment(env);
  viewer.setProcessChannelMode(QProcess::ForwardedChannels);
  viewer.start(KORVITA_VIEWER, {});
  ASSERT_TRUE(viewer.waitForStarted(5000));

  std::optional<QString> window;
  ASSERT_TRUE(WaitFor(10000, [&] {
    return (window = FindWindow(R"(^Korvita V1\.0)")).has_value();
  })) << "the viewer's window did not appear";
  // With no window manager the frame is the client area: 1040 x 678 centred on 1280 x 1024.
  const QRect win = WindowRect(*window);
  ASSERT_EQ(win, QRect(120, 173, 1040, 678));
  QThread::msleep(500);

  // Before any load: black, the placeholder across the band's middle, the menu bar on top.
  const QImage before = Screenshot("before-load.png");
  ASSERT_FALSE(before.isNull());
  const QPoint o = win.topLeft();
  const QRect picture_area(o.x() + 8, o.y() + 30, 1024, 640);
  const int lit = Count(before, picture_area, [](QRgb c) { return Brightness(c) > 128; });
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

  // A click on the black area opens the dialog; type the file's path and press Enter.
  Click(o.x() + 520, o.y() + 560);
  ASSERT_TRUE(WaitFor(10000, [&] { return FindWindow("^Open$").has_value(); }))
      << "the file dialog did not open";
  QThread::msleep(500);
  Tool("xdotool", {"type", "--delay", "5", QString::fromStdString(picture.string())});
  Tool("xdotool", {"key", "Return"});
  ASSERT_TRUE(WaitFor(10000, [&] { return !FindWindow("^Open$").has_value(); }))
      << "the file dialog did not close";

  // The picture, 1600 x 1100, is shown 986 x 678 (678 / 1100 x 1600 = 986.2), narrower than
  // the window: centred at 520 - 493 = 27, it stands still. The bar covers its top.
  QImage after;
  const QRect shown(o.x() + 27, o.y() + 27, 986, 651);
  ASSERT_TRUE(WaitFor(10000, [&] {
    after = Screenshot("after-load.png");
    return !after.isNull() &&
           Count(after, shown, [](QRgb c) { return Brightness(c) > 40; }) > shown.width() * 300;
  })) << "no picture appeared";

  QImage source(QString::fromStdString(picture.string()));
  ASSERT_FALSE(source.isNull());
  source = source.convertToFormat(QImage::Format_RGB32);
  const QImage fitted = source.scaled(986, 678, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  const QImage onScreen = after.copy(shown);
  const double toFitted = BlockDifference(onScreen, fitted.copy(0, 27, 986, 651));
  const double toNatural = BlockDifference(onScreen, source.copy(0, 27, 986, 651));
  EXPECT_LT(toFitted, 6.0);
  EXPECT_GT(toNatural, 4 * toFitted);
  EXPECT_EQ(Count(after, QRect(o.x() + 2, o.y() + 300, 5, 300),
                  [](QRgb c) { return Brightness(c) > 20; }),
            0)
      << "left of the band the window stays black";
  std::printf("block difference to the fitted picture %.2f, to the natural one %.2f\n", toFitted,
              toNatural);
  std::printf("screenshots: %s/before-load.png %s/after-load.png\n", qPrintable(shots),
              qPrintable(shots));

  // Full screen covers the screen; leaving it gives 1024 x 768 centred.
  Click(o.x() + 77 + 50, o.y() + 12);
  EXPECT_TRUE(WaitFor(5000, [&] { return WindowRect(*window) == QRect(0, 0, 1280, 1024); }))
      << "full screen";
  Click(77 + 50, 12);
  EXPECT_TRUE(WaitFor(5000, [&] { return WindowRect(*window) == QRect(128, 128, 1024, 768); }))
      << "back from full screen";
  const QPoint back = WindowRect(*window).topLeft();

  // "Quit" ends the program.
  Click(back.x() + 394 + 15, back.y() + 12);
  ASSERT_TRUE(viewer.waitForFinished(5000)) << "Quit did not end the viewer";
  EXPECT_EQ(viewer.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(viewer.exitCode(), 0);
}

}  // namespace
