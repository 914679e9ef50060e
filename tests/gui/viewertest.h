#pragma once

#include <gtest/gtest.h>

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>
#include <ostream>
#include <string>

#include "jpegfixtures.h"
#include "xsession.h"

// What the whole-program tests share: the viewer started on a display of the test's own, the
// file dialog and drops that load pictures into it, and the measures taken on screenshots.

inline int Brightness(QRgb c) {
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

int CountColour(const QImage& image, std::uint32_t colour);

// Mean difference of 16 x 16 block averages: blind to how a scaler treats single pixels,
// sharp enough to tell one scale from another.
double BlockDifference(const QImage& a, const QImage& b);

// Mean difference per channel over the rectangle, pixel by pixel.
double MeanDifference(const QImage& a, const QImage& b, const QRect& r);

// The share of the rectangle that is white or nearly so (every channel above 240).
double WhiteShare(const QImage& image, const QRect& r);

// A gray picture: no screenshot colour of the desk can then come from a picture.
QString GrayJpeg(const TempDir& dir, const std::string& name, int width, int height);

// A colourful picture with no pixel near white (every channel at most 200), that changes along
// its width: white on screen then comes from the viewer, never from the picture.
QString JpegWithoutWhite(const TempDir& dir, const std::string& name, int width, int height);

QString Describe(const QRect& r);

// Test names read the window manager's name rather than the parameter's bytes.
std::string ManagerName(XSession::Manager manager);
void PrintTo(XSession::Manager manager, std::ostream* os);
inline std::string ManagerTestName(const ::testing::TestParamInfo<XSession::Manager>& info) {
  return ManagerName(info.param);
}

// Buttons of the menu bar, in the client area's coordinates (their faces' middles).
inline constexpr QPoint kFullScreenButton(77 + 50, 12);
inline constexpr QPoint kPanoramaButton(249 + 48, 12);
inline constexpr QPoint kStopSpeedButton(432 + 32, 12);

class ViewerTest : public ::testing::Test {
 protected:
  // A display of the test's own with a desk: the root window painted and a panel docked at the
  // bottom edge. The window manager starts after the panel, which it then takes over at once.
  // Two monitors split the screen into its left and right halves when asked for.
  void Begin(XSession::Manager manager, QSize screen = QSize(1280, 1024), bool twoMonitors = false);

  bool UnderWindowManager() const { return session.WindowManager() != XSession::Manager::None; }

  // Starts the viewer and waits until its window stands as it does at start: outer 1040 x 678,
  // centred on the first monitor, framed when a window manager runs.
  void StartViewer();

  QRect Client() const { return session.ClientRect(window); }

  // A click at a place given in the client area's coordinates.
  void ClickInWindow(QPoint at) const { session.Click(Client().topLeft() + at); }

  // Clicks "Full Screen (On/Off)" and waits until the client area is `area` and, under a window
  // manager, the state is held with no frame; a failure says what the window has instead.
  void EnterFullScreenCovering(const QRect& area);

  // Asks the window manager to maximise the window, as its maximise button does.
  void Maximise() const;
  // Whether the window manager holds the window maximised, covering the work area.
  bool Maximised() const;

  // A click on the picture area, and the name typed into the file dialog it opens.
  void ChooseInDialog(const QString& name);

  // Drags the files from another program onto the viewer's window; the action the drag source
  // got back ("copy", "move" or "ignore"), empty when its drag did not end.
  std::string DropFiles(const QStringList& files);

  // The clipboard's text as another program reads it.
  QString ClipboardText();

  // Waits until the picture in the file shows as the viewer fits a wide picture into its start
  // window (outer 1040 x 678): scaled to the outer height when taller, centred in the band.
  // Screenshots of it are saved under the given name; the last one comes back.
  QImage WaitForPictureShown(const QString& picture, const QString& shotName);

  // A screenshot, saved under the test's name.
  QImage Shot(const QString& name) const { return session.Screenshot(ShotName(name)); }
  static QString ShotName(const QString& name);

  QRect screen_;
  TempDir dir;  // outlives the programs, which are ended with the session
  XSession session;
  QProcess* viewer = nullptr;
  QString window;

 private:
  QProcess* dragSource_ = nullptr;
};
