#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <string>
#include <vector>

#include "bmpbytes.h"
#include "widgets/timage.h"

namespace {

void LoadInto(TImage& image, const BmpBytes& bmp) {
  TMemoryStream s = bmp.Stream();
  image.Picture()->Bitmap()->LoadFromStream(s);
}

BmpBytes Solid(int width, int height, std::uint32_t rgb) {
  BmpBytes bmp;
  bmp.width = width;
  bmp.height = height;
  bmp.pixels.assign(static_cast<std::size_t>(width) * height, rgb);
  return bmp;
}

// Red, green / blue, yellow.
BmpBytes Quad() {
  BmpBytes bmp;
  bmp.width = 2;
  bmp.height = 2;
  bmp.pixels = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00};
  return bmp;
}

QRgb At(const QImage& shot, int x, int y) {
  return shot.pixel(x, y) & 0xFFFFFF;
}

TEST(ImageAutoSize, TakesThePictureSizeInPlace) {
  TImage image;
  EXPECT_EQ(image.size(), QSize(105, 105));
  image.move(7, 9);
  image.setAutoSize(true);
  LoadInto(image, Solid(30, 20, 0));
  EXPECT_EQ(image.geometry(), QRect(7, 9, 30, 20));

  image.Picture()->Clear();  // an empty picture leaves the size
  EXPECT_EQ(image.size(), QSize(30, 20));

  LoadInto(image, Solid(12, 8, 0));
  image.resize(50, 50);
  image.setAutoSize(true);  // already on: takes the picture's size again
  EXPECT_EQ(image.geometry(), QRect(7, 9, 12, 8));

  TImage copy;  // a picture copied in counts as a change
  copy.setAutoSize(true);
  copy.setPicture(*image.Picture());
  EXPECT_EQ(copy.size(), QSize(12, 8));
}

TEST(ImageAutoSize, OffKeepsTheGivenSize) {
  TImage image;
  image.resize(50, 40);
  LoadInto(image, Solid(30, 20, 0));
  image.Picture()->Bitmap()->setWidth(60);
  EXPECT_EQ(image.size(), QSize(50, 40));
}

TEST(ImagePaint, NaturalSizeFromTheTopLeftClipped) {
  TImage image;
  image.resize(5, 5);
  LoadInto(image, Quad());
  const QImage shot = image.grab().toImage();
  EXPECT_EQ(At(shot, 0, 0), 0xFF0000u);
  EXPECT_EQ(At(shot, 1, 0), 0x00FF00u);
  EXPECT_EQ(At(shot, 0, 1), 0x0000FFu);
  EXPECT_EQ(At(shot, 1, 1), 0xFFFF00u);
  for (QRgb picture : {0xFF0000u, 0x00FF00u, 0x0000FFu, 0xFFFF00u})
    EXPECT_NE(At(shot, 3, 3), picture) << "the picture is not drawn beyond its size";

  image.resize(1, 2);
  const QImage clipped = image.grab().toImage();
  EXPECT_EQ(At(clipped, 0, 0), 0xFF0000u);
  EXPECT_EQ(At(clipped, 0, 1), 0x0000FFu);
}

TEST(ImagePaint, IndexedPixelsAreShownThroughThePalette) {
  BmpBytes bmp;
  bmp.bits = 8;
  bmp.width = 2;
  bmp.height = 1;
  bmp.colorsUsed = 2;
  bmp.table = {0x123456, 0xABCDEF};
  bmp.pixels = {1, 0};
  TImage image;
  LoadInto(image, bmp);
  const QImage shot = image.grab().toImage();
  EXPECT_EQ(At(shot, 0, 0), 0xABCDEFu);
  EXPECT_EQ(At(shot, 1, 0), 0x123456u);
}

TEST(ImagePaint, StretchFillsTheControl) {
  BmpBytes bmp;
  bmp.width = 2;
  bmp.height = 1;
  bmp.pixels = {0xFF0000, 0x0000FF};
  TImage image;
  image.resize(40, 20);
  image.setStretch(true);
  LoadInto(image, bmp);
  const QImage shot = image.grab().toImage();
  EXPECT_EQ(shot.size(), QSize(40, 20));
  EXPECT_GT(qRed(shot.pixel(1, 19)), 200);
  EXPECT_LT(qBlue(shot.pixel(1, 19)), 60);
  EXPECT_GT(qBlue(shot.pixel(38, 0)), 200);
  EXPECT_LT(qRed(shot.pixel(38, 0)), 60);
}

TEST(ImagePaint, ShrinkingAveragesInsteadOfPickingPixels) {
  // One-pixel black and white stripes halved: a smooth reduction shows even gray, picking
  // pixels would show pure black or pure white.
  BmpBytes bmp;
  bmp.width = 200;
  bmp.height = 100;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 200; ++x) bmp.pixels.push_back(x % 2 ? 0xFFFFFF : 0);
  TImage image;
  image.resize(100, 50);
  image.setStretch(true);
  LoadInto(image, bmp);
  const QImage shot = image.grab().toImage();
  for (QPoint p : {QPoint(10, 10), QPoint(51, 25), QPoint(90, 40)}) {
    EXPECT_NEAR(qGreen(shot.pixel(p)), 128, 20) << p.x() << "," << p.y();
  }
}

// A control whose picture covers it is opaque, so that nothing is painted below it each time it
// moves; one that leaves part of itself bare lets its parent show there.
TEST(ImagePaint, OnlyACoveringPictureHidesTheParent) {
  const struct {
    bool stretch;
    int pictureWidth, pictureHeight, width, height;
    bool covers;
  } cases[] = {
      {false, 30, 20, 30, 20, true},  {false, 40, 30, 30, 20, true},  {true, 4, 2, 30, 20, true},
      {false, 30, 10, 30, 20, false}, {false, 10, 20, 30, 20, false}, {false, 0, 0, 30, 20, false},
  };
  for (const auto& c : cases) {
    QWidget parent;
    parent.resize(40, 30);
    QPalette red = parent.palette();
    red.setColor(QPalette::Window, Qt::red);
    parent.setPalette(red);
    parent.setAutoFillBackground(true);
    TImage image(&parent);
    image.setStretch(c.stretch);
    if (c.pictureWidth > 0) LoadInto(image, Solid(c.pictureWidth, c.pictureHeight, 0x336699));
    parent.show();  // a hidden control hears of its size only when shown
    image.resize(c.width, c.height);
    const std::string name = std::to_string(c.pictureWidth) + " x " +
                             std::to_string(c.pictureHeight) + " in " + std::to_string(c.width) +
                             " x " + std::to_string(c.height) + (c.stretch ? " stretched" : "");
    EXPECT_EQ(image.testAttribute(Qt::WA_OpaquePaintEvent), c.covers) << name;
    const QImage shot = parent.grab().toImage();
    EXPECT_EQ(At(shot, 0, 0), c.pictureWidth > 0 ? 0x336699u : 0xFF0000u) << name;
    EXPECT_EQ(At(shot, c.width - 1, c.height - 1), c.covers ? 0x336699u : 0xFF0000u) << name;
  }
}

// Every channel of every pixel different: a weight or a rounding off by one shows somewhere.
BmpBytes Noise(int width, int height, int bits) {
  BmpBytes bmp;
  bmp.width = width;
  bmp.height = height;
  bmp.bits = bits;
  std::uint32_t state = 12345;
  const auto next = [&state] { return (state = state * 1664525u + 1013904223u) >> 8; };
  if (bits == 8)
    for (int i = 0; i < 256; ++i) bmp.table.push_back(next() & 0xFFFFFF);
  for (int i = 0; i < width * height; ++i)
    bmp.pixels.push_back(next() & (bits == 8 ? 0xFF : 0xFFFFFF));
  return bmp;
}

// A copy that shrinks a picture both ways can be made from the bitmap's rows, not from a
// full-size screen copy (big pictures are); it must be the very pixels that averaging that copy
// gives. The other sizes scale the full-size copy.
TEST(ImagePaint, ScaledCopiesAreThoseOfTheFullSizeCopy) {
  const struct {
    int width, height, toWidth, toHeight;
  } cases[] = {
      {200, 100, 100, 50},  {997, 601, 904, 37}, {13, 7, 1, 1},      {1000, 3, 3, 2},
      {640, 480, 639, 479}, {7, 300, 6, 299},    {301, 203, 11, 97}, {50, 40, 120, 90},
      {50, 40, 20, 90},     {50, 40, 120, 10},
  };
  for (const int bits : {24, 8, 32}) {
    for (const auto& c : cases) {
      TBitmap bitmap;
      TMemoryStream stream = Noise(c.width, c.height, bits == 32 ? 24 : bits).Stream();
      bitmap.LoadFromStream(stream);
      if (bits == 32) bitmap.setPixelFormat(TPixelFormat::pf32bit);
      const QSize size(c.toWidth, c.toHeight);
      const bool shrinks = c.toWidth < c.width && c.toHeight < c.height;
      const QImage shown =
          shrinks ? TImage::ShrunkCopy(bitmap, size) : TImage::ScreenCopy(bitmap, size);
      bitmap.ResetViewCache();
      const QImage full = TImage::ScreenCopy(bitmap, QSize(c.width, c.height));
      const QImage expected = full.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
      ASSERT_EQ(shown.size(), size);
      EXPECT_EQ(shown.format(), QImage::Format_RGB32);
      EXPECT_TRUE(shown == expected) << bits << " bits, " << c.width << " x " << c.height << " to "
                                     << c.toWidth << " x " << c.toHeight;
    }
  }
}

// A big photograph shown one to one, as the window does for a moment before fitting it, shows a
// small part of itself: that part is painted straight from the bitmap, with no full-size copy.
TEST(ImagePaint, BigPictureOneToOnePaintsOnlyWhatIsShown) {
  TBitmap bitmap;
  bitmap.setPixelFormat(TPixelFormat::pf24bit);
  bitmap.setWidth(4200);
  bitmap.setHeight(4000);
  for (int y = 0; y < 40; ++y) {
    std::uint8_t* row = bitmap.ScanLine(y);
    for (int x = 0; x < 60; ++x) {
      row[3 * x] = static_cast<std::uint8_t>(x);
      row[3 * x + 1] = static_cast<std::uint8_t>(y);
      row[3 * x + 2] = 0x80;
    }
  }
  for (const bool stretch : {false, true}) {
    QWidget parent;
    parent.resize(50, 30);
    TImage image(&parent);
    image.setStretch(stretch);
    image.Picture()->Bitmap()->Assign(bitmap);
    image.resize(4200, 4000);
    image.move(-5, -3);
    parent.show();
    const QImage shot = parent.grab().toImage();
    EXPECT_EQ(At(shot, 0, 0), 0x800305u) << stretch;
    EXPECT_EQ(At(shot, 49, 29), 0x802036u) << stretch;
    EXPECT_EQ(image.Picture()->Graphic()->ViewCache().get(), nullptr) << "no copy kept";
  }
}

TEST(ImagePaint, ScreenCopyIsMadeOncePerPictureAndShared) {
  TImage first;
  first.resize(100, 50);
  first.setStretch(true);
  LoadInto(first, Solid(200, 100, 0x336699));
  first.grab();
  const TBitmap* bitmap = first.Picture()->Graphic();
  const void* copies = bitmap->ViewCache().get();
  ASSERT_NE(copies, nullptr);

  first.move(1, 0);
  first.grab();
  EXPECT_EQ(bitmap->ViewCache().get(), copies) << "a move repaints from the same copies";

  TImage second;  // the carousel's copy shares the pixels and their screen copies
  second.resize(100, 50);
  second.setStretch(true);
  second.setPicture(*first.Picture());
  const QImage shot = second.grab().toImage();
  EXPECT_EQ(second.Picture()->Graphic()->ViewCache().get(), copies);
  EXPECT_EQ(At(shot, 50, 25), 0x336699u);
}

TEST(ImagePaint, InvalidateShowsPixelsWrittenThroughScanLine) {
  TImage view;  // the panorama writes into its bitmap and asks for a repaint
  LoadInto(view, Solid(4, 4, 0xFFFFFF));
  TBitmap* bitmap = view.Picture()->Bitmap();
  bitmap->setPixelFormat(TPixelFormat::pf32bit);
  auto* row1 = reinterpret_cast<std::uint32_t*>(bitmap->ScanLine(1));
  EXPECT_EQ(At(view.grab().toImage(), 2, 1), 0xFFFFFFu);

  row1[2] = 0x00804020;
  view.Invalidate();
  const QImage shot = view.grab().toImage();
  EXPECT_EQ(At(shot, 2, 1), 0x804020u);
  EXPECT_EQ(At(shot, 2, 2), 0xFFFFFFu);
}

TEST(ImagePaint, DrawnBitmapPaintsOnlyWhatTheControlShows) {
  // The panorama view: a 32-bit bitmap wider and taller than its control, written between
  // paints. Each paint converts just the painted area and keeps no copy of the whole bitmap.
  TImage view;
  view.resize(6, 2);
  TBitmap* bitmap = view.Picture()->Bitmap();
  bitmap->setPixelFormat(TPixelFormat::pf32bit);
  bitmap->setWidth(8);
  bitmap->setHeight(5);
  for (int y = 0; y < 5; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(bitmap->ScanLine(y));
    for (int x = 0; x < 8; ++x) row[x] = static_cast<std::uint32_t>(y * 16 + x);
  }
  view.Invalidate();
  const QImage part = view.grab(QRect(1, 1, 2, 1)).toImage();
  ASSERT_EQ(part.size(), QSize(2, 1));
  EXPECT_EQ(At(part, 0, 0), 17u);
  EXPECT_EQ(At(part, 1, 0), 18u);
  const QImage whole = view.grab().toImage();
  ASSERT_EQ(whole.size(), QSize(6, 2));
  for (int x = 0; x < 6; ++x) EXPECT_EQ(At(whole, x, 1), 16u + x) << "column " << x;
  EXPECT_EQ(bitmap->ViewCache().get(), nullptr);
}

TEST(ImageMouse, ClickAndMoveReachTheirHandlersWithTheSender) {
  TImage image;
  image.resize(20, 20);
  std::vector<QObject*> clicks, moves;
  image.setOnClick([&](QObject* sender) { clicks.push_back(sender); });
  image.setOnMouseMove([&](QObject* sender) { moves.push_back(sender); });

  auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButton button) {
    QMouseEvent event(type, QPointF(at), image.mapToGlobal(QPointF(at)), button,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : button, Qt::NoModifier);
    QApplication::sendEvent(&image, &event);
  };
  send(QEvent::MouseButtonPress, {5, 5}, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, {6, 6}, Qt::LeftButton);
  EXPECT_EQ(clicks, std::vector<QObject*>{&image});

  send(QEvent::MouseButtonPress, {5, 5}, Qt::LeftButton);  // released outside: no click
  send(QEvent::MouseButtonRelease, {40, 6}, Qt::LeftButton);
  send(QEvent::MouseButtonPress, {5, 5}, Qt::RightButton);  // not the left button
  send(QEvent::MouseButtonRelease, {5, 5}, Qt::RightButton);
  EXPECT_EQ(clicks.size(), 1u);

  send(QEvent::MouseMove, {3, 4}, Qt::NoButton);
  EXPECT_EQ(moves, std::vector<QObject*>{&image});

  // A handler may clear itself while it runs.
  const std::string tag(64, 't');  // too big to be kept inside the handler object
  std::vector<std::string> seen;
  image.setOnClick([&image, &seen, tag](QObject*) {
    image.setOnClick(nullptr);
    seen.push_back(tag);
  });
  send(QEvent::MouseButtonPress, {5, 5}, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, {5, 5}, Qt::LeftButton);
  EXPECT_EQ(seen, std::vector<std::string>{tag});
}

}  // namespace
