#include "viewertest.h"

#include <QProcess>
#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "peer.h"

using Manager = XSession::Manager;

int CountColour(const QImage& image, std::uint32_t colour) {
  return Count(image, image.rect(), [colour](QRgb c) { return (c & 0xffffff) == colour; });
}

double BlockDifference(const QImage& a, const QImage& b) {
  const QImage sa =
      a.scaled(a.width() / 16, a.height() / 16, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  const QImage sb = b.scaled(sa.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  return MeanDifference(sa, sb, sa.rect());
}

double MeanDifference(const QImage& a, const QImage& b, const QRect& r) {
  double sum = 0;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
             std::abs(qBlue(p) - qBlue(q));
    }
  return sum / (3.0 * r.width() * r.height());
}

double WhiteShare(const QImage& image, const QRect& r) {
  return double(Count(image, r,
                      [](QRgb c) { return qRed(c) > 240 && qGreen(c) > 240 && qBlue(c) > 240; })) /
         (r.width() * r.height());
}

QString JpegWithoutWhite(const TempDir& dir, const std::string& name, int width, int height) {
  QImage picture(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
    for (int x = 0; x < width; ++x)
      row[x] = qRgb(20 + x * 7 % 160, 20 + (x / 40 + y / 40) % 2 * 120, 20 + y * 160 / height);
  }
  // Qt's writer compresses through the same libjpeg; at this quality its ringing stays small.
  const QString path = QString::fromStdString((dir / name).string());
  EXPECT_TRUE(picture.save(path, "JPG", 95)) << qPrintable(path);
  return path;
}

QString GrayJpeg(const TempDir& dir, const std::string& name, int width, int height) {
  JpegFixture fixture;
  fixture.width = width;
  fixture.height = height;
  fixture.components = 1;
  const std::filesystem::path path = dir / name;
  WriteBytes(path, MakeJpeg(fixture));
  return QString::fromStdString(path.string());
}

QString Describe(const QRect& r) {
  return QString("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

std::string ManagerName(Manager manager) {
  return manager == Manager::None ? "WithoutWindowManager" : "UnderOpenbox";
}

void PrintTo(Manager manager, std::ostream* os) {
  *os << ManagerName(manager);
}

void ViewerTest::Begin(Manager manager, QSize screen, bool twoMonitors) {
  screen_ = QRect(QPoint(0, 0), screen);
  if (const QString tool = XSession::MissingTool(manager); !tool.isEmpty())
    GTEST_SKIP() << qPrintable(tool) << " is missing (scripts/bootstrap installs it)";
  ASSERT_TRUE(session.StartDisplay(screen)) << "the virtual display did not come up";
  if (twoMonitors) {
    QProcess& monitors = session.Launch(KORVITA_GUI_PEER, {"monitors"});
    ASSERT_TRUE(monitors.waitForFinished(5000) && monitors.exitCode() == 0)
        << "the screen was not split into two monitors";
  }
  ASSERT_TRUE(session.Launch(KORVITA_GUI_PEER, {"desk"}).waitForStarted(5000));
  ASSERT_TRUE(XSession::WaitFor(10000, [&] {
    return session.FindWindow("^desk panel$").has_value();
  })) << "the panel did not come up";
  ASSERT_TRUE(session.StartWindowManager(manager)) << "the window manager did not come up";
  if (manager != Manager::None) {
    ASSERT_TRUE(XSession::WaitFor(10000, [&] {
      return session.WorkArea() == screen_.adjusted(0, 0, 0, -kPanelHeight);
    })) << "the window manager did not leave the panel's strip out of the work area";
  }
}

void ViewerTest::StartViewer() {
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
  const QSize first(std::min(screen_.width(), 1280), screen_.height());
  const QRect centred(QPoint((first.width() - 1040) / 2, (first.height() - 678) / 2),
                      QSize(1040, 678));
  const auto standsAtStart = [&] {
    const bool framed = !session.FrameExtents(window).isNull();
    return framed == UnderWindowManager() && session.OuterRect(window) == centred;
  };
  ASSERT_TRUE(XSession::WaitFor(10000, standsAtStart))
      << "outer " << qPrintable(Describe(session.OuterRect(window)));
  // Until its first paint the window shows its background alone: wait for the dark caption of
  // "Menu (On/Off)" at the bar's left end.
  const auto painted = [&] {
    const QImage shot = Shot("start.png");
    const QRect caption = QRect(3, 5, 69, 15).translated(Client().topLeft());
    return !shot.isNull() && Count(shot, caption, [](QRgb c) { return Brightness(c) < 70; }) > 20;
  };
  ASSERT_TRUE(XSession::WaitFor(10000, painted)) << "the window was not painted";
  // Input sent at once after the window maps can be lost.
  QThread::msleep(500);
}

void ViewerTest::EnterFullScreenCovering(const QRect& area) {
  const auto fullScreen = [&] {
    if (Client() != area) return false;
    return !UnderWindowManager() || (session.WindowState(window).contains("FULLSCREEN") &&
                                     session.FrameExtents(window).isNull());
  };
  ClickInWindow(kFullScreenButton);
  EXPECT_TRUE(XSession::WaitFor(5000, fullScreen))
      << "full screen: " << qPrintable(Describe(Client())) << " state "
      << qPrintable(session.WindowState(window).join(' '));
}

void ViewerTest::Maximise() const {
  session.Tool("wmctrl", {"-i", "-r", window, "-b", "add,maximized_vert,maximized_horz"});
}

bool ViewerTest::Maximised() const {
  const QStringList state = session.WindowState(window);
  return state.contains("MAXIMIZED_VERT") && state.contains("MAXIMIZED_HORZ") &&
         session.OuterRect(window) == session.WorkArea();
}

void ViewerTest::ChooseInDialog(const QString& name) {
  ClickInWindow(QPoint(520, 500));
  const auto dialogOpen = [&] { return session.FindWindow("^Open$").has_value(); };
  ASSERT_TRUE(XSession::WaitFor(10000, dialogOpen)) << "the file dialog did not open";
  // The pointer out of the way: over the name's completion list it would pick an entry.
  session.Tool("xdotool", {"mousemove", "0", QString::number(screen_.height() - 1)});
  QThread::msleep(300);
  // Keys typed while the dialog is still settling can be lost: the name field is read back
  // through the clipboard and typed again until it holds the name.
  QString typed;
  for (int attempt = 0; attempt < 5 && typed != name; ++attempt) {
    ASSERT_TRUE(dialogOpen()) << "the file dialog closed before the name was typed";
    session.Key("ctrl+a");
    session.Type(name);
    session.Key("ctrl+a");
    session.Key("ctrl+c");
    typed = ClipboardText();
  }
  ASSERT_EQ(typed.toStdString(), name.toStdString()) << "the name field does not hold the name";
  session.Key("Return");
  // A Return lost the same way is pressed again while the dialog stays open.
  bool closed = XSession::WaitFor(3000, [&] { return !dialogOpen(); });
  for (int attempt = 0; attempt < 3 && !closed; ++attempt) {
    session.Key("Return");
    closed = XSession::WaitFor(3000, [&] { return !dialogOpen(); });
  }
  ASSERT_TRUE(closed) << "the file dialog did not close";
}

std::string ViewerTest::DropFiles(const QStringList& files) {
  // One drag source at its place at a time. The last one runs on until the next drag: ending
  // it at once after its drop left the dropped picture unshown (see the drop tests).
  if (dragSource_) XSession::End(*dragSource_);
  QProcess& source =
      session.Launch(KORVITA_GUI_PEER, QStringList{"drag"} + files, QProcess::SeparateChannels);
  std::optional<QString> sourceWindow;
  if (!XSession::WaitFor(
          10000, [&] { return (sourceWindow = session.FindWindow("^drag source$")).has_value(); }))
    return {};
  QThread::msleep(300);
  session.Drag(session.ClientRect(*sourceWindow).center(), Client().center());
  std::string action;
  if (source.canReadLine() || source.waitForReadyRead(10000))
    action = QString::fromLocal8Bit(source.readLine()).trimmed().toStdString();
  dragSource_ = &source;
  return action;
}

QString ViewerTest::ClipboardText() {
  QProcess& reader = session.Launch(KORVITA_GUI_PEER, {"clipboard"}, QProcess::SeparateChannels);
  if (!reader.waitForFinished(5000)) return {};
  QString text = QString::fromLocal8Bit(reader.readAllStandardOutput());
  if (text.endsWith('\n')) text.chop(1);  // the line end the reader adds
  return text;
}

QImage ViewerTest::WaitForPictureShown(const QString& picture, const QString& shotName) {
  QImage source(picture);
  EXPECT_FALSE(source.isNull()) << qPrintable(picture);
  if (source.isNull()) return {};
  source = source.convertToFormat(QImage::Format_RGB32);
  // The start window's outer size; a picture taller than it is scaled to its height.
  const int W = 1040, H = 678;
  QSize fitted = source.size();
  if (H < fitted.height()) fitted = QSize(qRound(double(H) / source.height() * source.width()), H);
  const QImage expected = source.scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  // In the client area: the band centred top to bottom, the picture across; the menu bar covers
  // the top 27 rows and a frame may cut the last rows off.
  const QRect client = Client();
  const QRect placed(QPoint(W / 2 - fitted.width() / 2, H / 2 - fitted.height() / 2), fitted);
  const QRect seen = placed & QRect(0, 27, client.width(), client.height() - 27);
  const QRect onScreen = seen.translated(client.topLeft());
  const QRect inPicture = seen.translated(-placed.topLeft());
  const QRect belowBar =
      QRect(0, 27, client.width(), client.height() - 27).translated(client.topLeft());
  QImage shot;
  double difference = -1;
  int outside = -1;
  // Settling a load shows the picture at its natural size for one tick before the next one
  // fits it again: wait for the fitted picture, and for nothing lit around it.
  const bool shown = XSession::WaitFor(10000, [&] {
    shot = Shot(shotName);
    if (shot.isNull()) return false;
    difference = BlockDifference(shot.copy(onScreen), expected.copy(inPicture));
    outside = Count(shot, belowBar, [](QRgb c) { return Brightness(c) > 20; }) -
              Count(shot, onScreen, [](QRgb c) { return Brightness(c) > 20; });
    return difference < 6.0 && outside == 0;
  });
  EXPECT_TRUE(shown) << qPrintable(picture) << " is not shown " << fitted.width() << " x "
                     << fitted.height() << ": block difference " << difference << ", " << outside
                     << " lit pixels around it";
  return shot;
}

QString ViewerTest::ShotName(const QString& name) {
  const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
  QString prefix = QString("%1.%2").arg(test->test_suite_name(), test->name());
  prefix.replace('/', '.');
  return prefix + "-" + name;
}
