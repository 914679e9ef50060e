// The plain-repaint floor for the viewer's CPU share: a widget that moves a picture of the
// carousel's shown size (5650 x 678 in the 1040 x 678 window) one pixel every 50 ms and repaints
// its whole window. Nothing else runs, so its share is what one full repaint per tick costs.
//   korvita-floor [--fullscreen]
// The window takes the viewer's outer size, 1040 x 678 (its frame, if any, included); in full
// screen the picture is as high as the screen and wide in the same proportion.
#include <QApplication>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <cstring>

namespace {

constexpr int kShownWidth = 5650, kShownHeight = 678;

// Smooth bands of colour, so the picture is not one flat copy of a repeated value.
QImage Picture(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < width; ++x) row[x] = qRgb(x * 255 / width, y * 255 / height, (x + y) % 256);
  }
  return image;
}

class Floor : public QWidget {
 public:
  Floor() {
    setWindowTitle(QStringLiteral("korvita-floor"));
    // Every pixel is painted each tick: erasing first would only add a fill of the floor's own.
    setAttribute(Qt::WA_OpaquePaintEvent);
    connect(&timer_, &QTimer::timeout, this, [this] {
      offset_ = (offset_ + 1) % picture_.width();
      update();
    });
    timer_.start(50);
  }

  void Fit(bool fullScreen) {
    const int height = fullScreen ? this->height() : kShownHeight;
    picture_ = Picture(kShownWidth * height / kShownHeight, height);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    // The picture wraps around as the carousel's does: a second copy follows the first.
    for (int x = -offset_; x < width(); x += picture_.width())
      painter.drawImage(QPoint(x, (height() - picture_.height()) / 2), picture_);
  }

 private:
  QTimer timer_;
  QImage picture_ = Picture(kShownWidth, kShownHeight);
  int offset_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const bool fullScreen = argc > 1 && std::strcmp(argv[1], "--fullscreen") == 0;
  Floor floor;
  if (fullScreen) {
    // Without a window manager nobody acts on the full-screen state: the screen's size is set
    // first, as the viewer does.
    floor.setGeometry(floor.screen()->geometry());
    floor.showFullScreen();
  } else {
    floor.resize(1040, 678);
    floor.show();
  }
  // A window manager adds its frame a little after the window maps: the outer size is kept.
  QTimer::singleShot(500, &floor, [&floor, fullScreen] {
    if (!fullScreen) floor.resize(QSize(1040, 678) - (floor.frameGeometry().size() - floor.size()));
    floor.Fit(fullScreen);
  });
  return app.exec();
}
