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

// The whole program on a virtual X display: a loaded picture that overflows the window moves
// on its own, and the Panorama button turns the view into the panorama.
namespace {

class MotionOnXvfb : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"Xvfb", "xdotool", "xdpyinfo", "xwininfo", "import"}) {
      if (QStandardPaths::findExecutable(tool).isEmpty())
        GTEST_SKIP() << tool << " is missing (scripts/bootstrap installs it)";
    }
    int number = 660 + static_cast<int>(QCoreApplication::applicationPid() % 300);
    while (QFile::exists(QString("/tmp/.X%1-lock").arg(number)) ||
           QFile::exists(QString("/tmp/.X11-unix/X%1").arg(number)))
      ++number;
    display_ = QString(":%1").arg(number);
    xvfb_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    xvfb_.setStandardOutputFile(QProcess::nullDevice());
    xvfb_.start("Xvfb", {display_, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"});
    ASSERT_TRUE(xvfb_.waitForStarted(5000));
    ASSERT_TRUE(WaitFor(10000, [&] { return Tool("xdpyinfo", {}) == 0; }))
        << "the virtual display did not answer";
    shots_ = QString(KORVITA_SHOT_DIR);
    QDir().mkpath(shots_);
  }

  void TearDown() override {
    for (QProcess* p : {&viewer_, &xvfb_}) {
      if (p->state() == QProcess::NotRunning) continue;
      p->terminate();
      if (!p->waitForFinished(3000)) {
        p->kill();
        p->waitForFinished(3000);
      }
    }
  }

  // Runs a tool on the display; its exit code, -1 when it did not end in time.
  int Tool(const QString& program, const QStringList& args, QString* out = nullptr) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display_);
    p.setProcessEnvironment(env);
    p.start(program, args);
    if (!p.waitForFinished(10000)) {
      p.kill();
      p.waitForFinished();
      return -1;
    }
    if (out) *out = QString::fromLocal8Bit(p.readAllStandardOutput());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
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

  bool Visible(const QString& name, QString* id = nullptr) {
    QString out;
    if (Tool("xdotool", {"search", "--onlyvisible", "--name", name}, &out) != 0) return false;
    if (id) *id = out.section('\n', 0, 0).trimmed();
    return !out.trimmed().isEmpty();
  }

  // The window's place on the screen, from xwininfo.
  QPoint WindowOrigin(const QString& id) {
    QString info;
    Tool("xwininfo", {"-id", id}, &info);
    const auto field = [&](const char* name) {
      return QRegularExpression(QString(name) + R"(:\s+(-?\d+))").match(info).captured(1).toInt();
    };
    return {field("Absolute upper-left X"), field("Absolute upper-left Y")};
  }

  QImage Screenshot(const QString& name) {
    const QString path = shots_ + "/" + name;
    Tool("import", {"-window", "root", path});
    return QImage(path).convertToFormat(QImage::Format_RGB32);
  }

  void Click(QPoint at) {
    Tool("xdotool", {"mousemove", QString::number(at.x()), QString::number(at.y())});
    Tool("xdotool", {"click", "1"});
  }

  QString display_;
  QString shots_;
  QProcess xvfb_;
  QProcess viewer_;
};

// Mean difference per channel between `later` and `earlier` moved left by `shift` pixels.
double ShiftedDifference(const QImage& earlier, const QImage& later, const QRect& r, int shift) {
  double sum = 0;
  for (int y = r.top(); y <= r.bottom(); ++y) {
    const auto* a = reinterpret_cast<const QRgb*>(earlier.constScanLine(y));
    const auto* b = reinterpret_cast<const QRgb*>(later.constScanLine(y));
    for (int x = r.left(); x <= r.right(); ++x) {
      const QRgb p = a[x + shift], q = b[x];
      sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
             std::abs(qBlue(p) - qBlue(q));
    }
  }
  return sum / (3.0 * r.width() * r.height());
}

double WhiteShare(const QImage& image, const QRect& r) {
  int white = 0;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x)
      white += qRed(image.pixel(x, y)) > 240 && qGreen(image.pixel(x, y)) > 240 &&
               qBlue(image.pixel(x, y)) > 240;
  return double(white) / (r.width() * r.height());
}

TEST_F(MotionOnXvfb, AWidePictureMovesAndThePanoramaButtonShowsThePanorama) {
  TempDir dir;
  JpegFixture fixture;
  fixture.width = 3000;  // wider than the window, within the panorama limits, shown unscaled
  fixture.height = 400;
  const std::filesystem::path picture = dir / "wide.jpg";
  WriteBytes(picture, MakeJpeg(fixture));

  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("DISPLAY", display_);
  env.insert("QT_QPA_PLATFORM", "xcb");
  env.insert("LSAN_OPTIONS", "suppressions=" KORVITA_LSAN_SUPPRESSIONS ":print_suppressions=0");
  viewer_.setProcessEnvironment(env);
  viewer_.setProcessChannelMode(QProcess::ForwardedChannels);
  viewer_.start(KORVITA_VIEWER, {});
  ASSERT_TRUE(viewer_.waitForStarted(5000));
  QString window;
  ASSERT_TRUE(WaitFor(10000, [&] { return Visible(R"(^Korvita V1\.0)", &window); }));
  QThread::msleep(500);
  const QPoint o = WindowOrigin(window);

  Click(o + QPoint(520, 560));
  ASSERT_TRUE(WaitFor(10000, [&] { return Visible("^Open$"); })) << "no file dialog";
  QThread::msleep(500);
  Tool("xdotool", {"type", "--delay", "5", QString::fromStdString(picture.string())});
  Tool("xdotool", {"key", "Return"});
  ASSERT_TRUE(WaitFor(10000, [&] { return !Visible("^Open$"); }));
  QThread::msleep(1000);

  // The band, 400 high, is centred at 139; at one pixel per 50 ms the picture moves left.
  const QRect band(o.x() + 100, o.y() + 200, 800, 280);
  const QImage first = Screenshot("motion-1.png");
  QThread::msleep(1500);
  const QImage second = Screenshot("motion-2.png");
  ASSERT_FALSE(first.isNull());
  ASSERT_FALSE(second.isNull());
  int best = 0;
  double bestDifference = ShiftedDifference(first, second, band, 0);
  for (int shift = 1; shift <= 150; ++shift) {
    const double d = ShiftedDifference(first, second, band, shift);
    if (d < bestDifference) {
      bestDifference = d;
      best = shift;
    }
  }
  std::printf("moved %d pixels left between the screenshots (difference %.2f, unmoved %.2f)\n",
              best, bestDifference, ShiftedDifference(first, second, band, 0));
  EXPECT_GE(best, 10) << "the picture moves left";
  EXPECT_LT(bestDifference, 1.0) << "and nothing else changes";
  EXPECT_GT(ShiftedDifference(first, second, band, 0), 4 * bestDifference + 1.0);

  // "Panorama (On/Off)" at 249, 0 in the menu bar (96 x 25). The view is the fitted picture's
  // size, 1040 x 400, centred: white as prepared, or drawn once the renderer runs.
  Click(o + QPoint(249 + 48, 12));
  const QRect view(o.x() + 2, o.y() + 139 + 2, 1036, 396);
  QImage panorama;
  ASSERT_TRUE(WaitFor(5000, [&] {
    panorama = Screenshot("motion-panorama.png");
    return !panorama.isNull() && ShiftedDifference(second, panorama, view, 0) > 20.0;
  })) << "the view did not change to the panorama";
  std::printf("panorama view: %.0f %% white (all white while nothing renders into it)\n",
              100 * WhiteShare(panorama, view));
  // The Angle and Stretch sliders appear in the menu bar, at 815 and 909.
  const QRect sliders(o.x() + 815, o.y() + 4, 190, 20);
  EXPECT_GT(ShiftedDifference(second, panorama, sliders, 0), 5.0) << "no panorama sliders";
}

}  // namespace
