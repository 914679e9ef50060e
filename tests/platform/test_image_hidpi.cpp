// TImage on a screen of two device pixels per logical pixel. The scale factor must be set before
// the application object exists, so this suite is a program of its own.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <cstdlib>
#include <string>

#include "bmpbytes.h"
#include "widgets/timage.h"

namespace {

constexpr qreal kRatio = 2;

void LoadInto(TImage& image, const BmpBytes& bmp) {
  TMemoryStream s = bmp.Stream();
  image.Picture()->Bitmap()->LoadFromStream(s);
}

// Black and white alternating in both directions: detail that only survives a reduction that
// maps one picture pixel onto one device pixel.
BmpBytes Checkerboard(int width, int height) {
  BmpBytes bmp;
  bmp.width = width;
  bmp.height = height;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) bmp.pixels.push_back((x + y) % 2 ? 0xFFFFFF : 0x000000);
  return bmp;
}

// The mean difference in green between horizontal neighbours: 255 for a crisp checkerboard, 0
// for an even gray.
double Contrast(const QImage& image) {
  double sum = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 1; x < image.width(); ++x)
      sum += std::abs(qGreen(image.pixel(x, y)) - qGreen(image.pixel(x - 1, y)));
  return sum / (image.height() * (image.width() - 1));
}

class HiDpiImage : public ::testing::Test {
 protected:
  void SetUp() override {
    // Without the platform's honouring of the factor every figure below would be meaningless.
    ASSERT_EQ(qApp->devicePixelRatio(), kRatio);
  }
};

// A picture of 200 x 100 stretched into 100 x 50 logical pixels, which are 200 x 100 device
// pixels: drawn from a copy at device pixels it shows every pixel; drawn from the copy at
// logical size blown up, as on a plain screen, the checkerboard averages away to gray.
TEST_F(HiDpiImage, StretchedPictureIsScaledAtDevicePixels) {
  TImage image;
  image.resize(100, 50);
  image.setStretch(true);
  const BmpBytes board = Checkerboard(200, 100);
  LoadInto(image, board);

  const QImage shot = image.grab().toImage().convertToFormat(QImage::Format_RGB32);
  EXPECT_EQ(image.size(), QSize(100, 50)) << "the layout keeps its logical size";
  ASSERT_EQ(shot.size(), QSize(200, 100));
  int wrong = 0;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 200; ++x)
      wrong += (shot.pixel(x, y) & 0xFFFFFF) != board.pixels[static_cast<std::size_t>(y * 200 + x)];
  EXPECT_EQ(wrong, 0) << "device pixels that differ from the picture's";

  const QImage logical = TImage::ScreenCopy(*image.Picture()->Graphic(), image.size());
  const QImage blownUp = logical.scaled(shot.size());
  EXPECT_GT(Contrast(shot), 250);
  EXPECT_LT(Contrast(blownUp), 10) << "the plain upscale this replaces keeps no detail";
}

// img1 and its carousel copy draw from one device copy, which neither a move nor a request for
// the logical copy (the panorama's source buffer: one source pixel per logical pixel) replaces.
TEST_F(HiDpiImage, CarouselCopiesShareOneDeviceCopyBesideTheLogicalOne) {
  TImage first;
  first.resize(100, 50);
  first.setStretch(true);
  LoadInto(first, Checkerboard(300, 150));
  first.grab();
  const TBitmap& bitmap = *first.Picture()->Graphic();
  const QImage device = TImage::ScreenCopy(bitmap, first.size(), kRatio);
  EXPECT_EQ(device.size(), QSize(200, 100));
  EXPECT_EQ(device.devicePixelRatio(), kRatio);

  const QImage logical = TImage::ScreenCopy(bitmap, first.size());
  EXPECT_EQ(logical.size(), QSize(100, 50));
  EXPECT_EQ(logical.devicePixelRatio(), 1);

  TImage second;
  second.resize(100, 50);
  second.setStretch(true);
  second.setPicture(*first.Picture());
  second.move(100, 0);
  second.grab();
  first.grab();
  EXPECT_EQ(TImage::ScreenCopy(*second.Picture()->Graphic(), second.size(), kRatio).cacheKey(),
            device.cacheKey());
  EXPECT_EQ(TImage::ScreenCopy(bitmap, first.size()).cacheKey(), logical.cacheKey());
}

struct NaturalCase {
  const char* name;
  TPixelFormat format;
};

class HiDpiNaturalSize : public HiDpiImage, public ::testing::WithParamInterface<NaturalCase> {};

// Unstretched, a picture pixel covers one logical pixel, two by two device pixels: a loaded
// photograph, and the panorama view that the renderer draws into a 32-bit bitmap.
TEST_P(HiDpiNaturalSize, OnePicturePixelCoversOneLogicalPixel) {
  BmpBytes bmp;
  bmp.width = 3;
  bmp.height = 2;
  bmp.pixels = {0x102030, 0x405060, 0x708090, 0xA0B0C0, 0xD0E0F0, 0xFF0000};
  TImage image;
  image.resize(3, 2);
  LoadInto(image, bmp);
  image.Picture()->Bitmap()->setPixelFormat(GetParam().format);
  image.Invalidate();

  const QImage shot = image.grab().toImage().convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(shot.size(), QSize(6, 4));
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x)
      EXPECT_EQ(shot.pixel(x, y) & 0xFFFFFF,
                bmp.pixels[static_cast<std::size_t>(y / 2 * 3 + x / 2)])
          << x << "," << y;
}

INSTANTIATE_TEST_SUITE_P(Pictures, HiDpiNaturalSize,
                         ::testing::Values(NaturalCase{"photograph", TPixelFormat::pf24bit},
                                           NaturalCase{"panorama_view", TPixelFormat::pf32bit}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // The build lists the tests without a display or the test environment: no application then.
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("QT_SCALE_FACTOR", "2");
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
