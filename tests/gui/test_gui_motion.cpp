#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "viewertest.h"

// The whole program on a virtual X display: a loaded picture that overflows the window moves
// on its own, and the Panorama button turns the view into the panorama, which turns.
namespace {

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

// The shift left, up to 150 pixels, that best maps `earlier` onto `later`, and its difference.
std::pair<int, double> BestShift(const QImage& earlier, const QImage& later, const QRect& r) {
  std::pair<int, double> best{0, ShiftedDifference(earlier, later, r, 0)};
  for (int shift = 1; shift <= 150; ++shift)
    if (const double d = ShiftedDifference(earlier, later, r, shift); d < best.second)
      best = {shift, d};
  return best;
}

class MotionOnXvfb : public ViewerTest {
 protected:
  void SetUp() override { Begin(XSession::Manager::None); }
};

TEST_F(MotionOnXvfb, AWidePictureMovesAndThePanoramaButtonShowsThePanoramaTurning) {
  ASSERT_NO_FATAL_FAILURE(StartViewer());
  // Wider than the window, within the panorama limits, shown unscaled.
  JpegFixture fixture;
  fixture.width = 3000;
  fixture.height = 400;
  const std::filesystem::path picture = dir / "wide.jpg";
  WriteBytes(picture, MakeJpeg(fixture));
  ASSERT_NO_FATAL_FAILURE(ChooseInDialog(QString::fromStdString(picture.string())));

  // The band, 400 high, is centred at 139; at one pixel per 50 ms the picture moves left.
  const QPoint o = Client().topLeft();
  const QRect band(o.x() + 100, o.y() + 200, 800, 280);
  // The picture is colourful, the file dialog that may still stand over it on screen is not;
  // before the first tick settles the load, the band still stands at the window's top.
  const QRect above(o.x() + 100, o.y() + 40, 800, 90);
  const auto colourful = [](QRgb c) {
    return std::max({qRed(c), qGreen(c), qBlue(c)}) - std::min({qRed(c), qGreen(c), qBlue(c)}) > 60;
  };
  QImage first;
  ASSERT_TRUE(XSession::WaitFor(10000, [&] {
    first = Shot("motion-1.png");
    return !first.isNull() && Count(first, band, colourful) > band.width() * band.height() / 4 &&
           Count(first, above, colourful) == 0;
  })) << "the picture did not appear";
  QImage second;
  std::pair<int, double> best;
  EXPECT_TRUE(XSession::WaitFor(10000, [&] {
    second = Shot("motion-2.png");
    best = BestShift(first, second, band);
    // A screenshot taken while the window repaints can show two ticks at once: take another.
    return best.first >= 10 && best.second < 1.0;
  })) << "the picture does not move left as a whole";
  const double unmoved = ShiftedDifference(first, second, band, 0);
  std::printf("moved %d pixels left between the screenshots (difference %.2f, unmoved %.2f)\n",
              best.first, best.second, unmoved);
  EXPECT_LT(best.second, 1.0) << "and nothing else changes";
  EXPECT_GT(unmoved, 4 * best.second + 1.0);

  // "Panorama (On/Off)" at 249, 0 in the menu bar (96 x 25). The view is the fitted picture's
  // size, 1040 x 400, centred, drawn by the renderer on every tick.
  ClickInWindow(kPanoramaButton);
  const QRect view(o.x() + 2, o.y() + 139 + 2, 1036, 396);
  QImage panorama;
  ASSERT_TRUE(XSession::WaitFor(10000, [&] {
    panorama = Shot("motion-panorama-1.png");
    return !panorama.isNull() && MeanDifference(second, panorama, view) > 20.0 &&
           WhiteShare(panorama, view) < 0.5;
  })) << "the view did not change to the drawn panorama";
  // The Angle and Stretch sliders appear in the menu bar, at 815 and 909.
  const QRect sliders(o.x() + 815, o.y() + 4, 190, 20);
  EXPECT_GT(MeanDifference(second, panorama, sliders), 5.0) << "no panorama sliders";

  // At speed 1 the view turns from one screenshot to the next.
  QImage turned;
  double change = 0;
  EXPECT_TRUE(XSession::WaitFor(10000,
                                [&] {
                                  turned = Shot("motion-panorama-2.png");
                                  change =
                                      turned.isNull() ? 0 : MeanDifference(panorama, turned, view);
                                  return change > 2.0;
                                }))
      << "the panorama view did not turn: difference " << change;
  std::printf("panorama view %.0f %% white; turned by a mean difference of %.2f\n",
              100 * WhiteShare(panorama, view), change);
}

}  // namespace
