/*
 * Builds the slider's bitmaps and its hand cursor from character tables, so no image files are
 * read. The names given by DefaultImageName are those LoadSliderBitmap accepts; it picks a table
 * and ImageFromRows turns each character into a colour through ColourOf. The hand takes its own
 * path, because a cursor needs real transparency instead of a key colour: SliderHandImage gives an
 * ARGB image and MakeHandCursor splits it into two one-bit planes. ScreenCursor and
 * RegisterScreenCursor share the one hash in CursorList.
 */
#include "sliderimages.h"

#include <QBitmap>
#include <QHash>
#include <cstring>
#include <mutex>

#include "tslider.h"

namespace {

// Two 9 x 17 pictures side by side: the left has a plain grey face, the right one a face dithered
// with white.
const std::vector<const char*> kHThumb = {
    "ooooooooKooooooooK",  //
    "oLLLLLLDKoLLLLLLDK",  //
    "oLLLLLLDKoLoLoLoDK",  //
    "oLLLLLLDKoLLoLoLDK",  //
    "oLLLLLLDKoLoLoLoDK",  //
    "oLLLLLLDKoLLoLoLDK",  //
    "oLLLLLLDKoLoLoLoDK",  //
    "oLLLLLLDKoLLoLoLDK",  //
    "oLLLLLLDKoLoLoLoDK",  //
    "oLLLLLLDKoLLoLoLDK",  //
    "oLLLLLLDKoLoLoLoDK",  //
    "oLLLLLLDKoLLoLoLDK",  //
    "oLLLLLLDKoLoLoLoDK",  //
    ".oLLLLDK..oLoLoDK.",  //
    "..oLLDK....oLoDK..",  //
    "...oDK......oDK...",  //
    "....K........K....",  //
};

// The lines run across the full width: dark edge on top, black groove, light grey, then white
// below.
const std::vector<const char*> kHRuler = {
    "..........",  //
    "..........",  //
    "DDDDDDDDDD",  //
    "DKKKKKKKKL",  //
    "DLLLLLLLLL",  //
    "oooooooooo",  //
    "..........",  //
    "..........",  //
    "..........",  //
    "..........",  //
};

// Two 17 x 9 pictures side by side, plain and dithered, with the point to the right.
const std::vector<const char*> kVThumb = {
    "KKKKKKKKKKKKK....KKKKKKKKKKKKK....",  //
    "oDDDDDDDDDDDDK...oDDDDDDDDDDDDK...",  //
    "oLLLLLLLLLLLLDK..oLoLoLoLoLoLoDK..",  //
    "oLLLLLLLLLLLLLDK.oLLoLoLoLoLoLoDK.",  //
    "oLLLLLLLLLLLLLLDKoLoLoLoLoLoLoLoDK",  //
    "oLLLLLLLLLLLLLLo.oLLoLoLoLoLoLoLo.",  //
    "oLLLLLLLLLLLLLo..oLoLoLoLoLoLoLo..",  //
    "oLLLLLLLLLLLLo...oLLLLLLLLLLLLo...",  //
    "ooooooooooooo....ooooooooooooo....",  //
};

const std::vector<const char*> kVRuler = {
    "..DLLo..",  //
    "..DKLo..",  //
    "..DKLo..",  //
    "..DKLo..",  //
    "..DKLo..",  //
    "..DKLo..",  //
    "..DKLo..",  //
    "..DKLo..",  //
    "..DKLo..",  //
    "..DDDo..",  //
};

// Rows 16 to 31, columns 0 to 14 of the hand; everything else is transparent.
const std::vector<const char*> kHandLowerLeft = {
    "......KK.......",  //
    ".....KooK......",  //
    ".....KooK......",  //
    ".....KooK......",  //
    ".....KooK......",  //
    ".....KooK......",  //
    ".KK..KooKKKK...",  //
    "KooK.KooKoKoKK.",  //
    ".KooKKooKoKoKoK",  //
    "..KooKooooooKoK",  //
    "..KooKooooooooK",  //
    "...KooooooooooK",  //
    "....KoooooooooK",  //
    "....KooooooooK.",  //
    ".....KoooooooK.",  //
    ".....KoooooooK.",  //
};

constexpr int kHandSize = 32;
constexpr int kHandFirstRow = 16;
// The fingertip: column 6 of row 16 is the first black pixel of the hand's top row.
constexpr QPoint kHandHotSpot{6, 16};

// Any character without a case of its own becomes the key colour, just as '.' does.
QRgb ColourOf(char c) {
  switch (c) {
    case 'K':
      return qRgb(0x00, 0x00, 0x00);
    case 'D':
      return qRgb(0x80, 0x80, 0x80);
    case 'L':
      return qRgb(0xC0, 0xC0, 0xC0);
    case 'o':
      return qRgb(0xFF, 0xFF, 0xFF);
    default:
      return kSliderKeyColor;
  }
}

// Created at the first call, not at program start.
QHash<int, QCursor>& CursorList() {
  static QHash<int, QCursor> list;
  return list;
}

QCursor MakeHandCursor() {
  // In a QBitmap colour 1 is black; the mask's 1 marks opaque pixels.
  QImage image = SliderHandImage();
  QImage bits(kHandSize, kHandSize, QImage::Format_MonoLSB);
  QImage mask(kHandSize, kHandSize, QImage::Format_MonoLSB);
  for (QImage* plane : {&bits, &mask}) {
    // The two table entries must match Qt's color0 and color1, since QBitmap::fromImage goes by
    // colour.
    plane->setColorCount(2);
    plane->setColor(0, qRgb(0xFF, 0xFF, 0xFF));  // Qt::color0
    plane->setColor(1, qRgb(0x00, 0x00, 0x00));  // Qt::color1
    plane->fill(0);
  }
  for (int y = 0; y < kHandSize; ++y) {
    for (int x = 0; x < kHandSize; ++x) {
      QRgb p = image.pixel(x, y);
      // Both planes stay 0 here, which a cursor shows as transparent.
      if (qAlpha(p) == 0) continue;
      mask.setPixel(x, y, 1);
      // Mask 1 with bit 1 gives black; mask 1 with bit 0 gives white. The hand has no other
      // colours, so testing red is enough.
      if (qRed(p) == 0) bits.setPixel(x, y, 1);
    }
  }
  return QCursor(QBitmap::fromImage(bits), QBitmap::fromImage(mask), kHandHotSpot.x(),
                 kHandHotSpot.y());
}

}  // namespace

QImage ImageFromRows(const std::vector<const char*>& rows) {
  const int height = static_cast<int>(rows.size());
  // The first row sets the width for all, so no later row may be shorter. An empty list gives a
  // null image.
  const int width = height > 0 ? static_cast<int>(std::strlen(rows[0])) : 0;
  QImage image(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) image.setPixel(x, y, ColourOf(rows[y][x]));
  }
  return image;
}

QImage LoadSliderBitmap(const char* name) {
  if (std::strcmp(name, "W95_HTB") == 0) return ImageFromRows(kHThumb);
  if (std::strcmp(name, "W95_HRL") == 0) return ImageFromRows(kHRuler);
  if (std::strcmp(name, "W95_VTB") == 0) return ImageFromRows(kVThumb);
  if (std::strcmp(name, "W95_VRL") == 0) return ImageFromRows(kVRuler);
  return QImage();
}

const char* DefaultImageName(int index) {
  static const char* const names[4] = {"W95_HTB", "W95_HRL", "W95_VTB", "W95_VRL"};
  return index >= 0 && index < 4 ? names[index] : "";
}

QImage SliderHandImage() {
  QImage image(kHandSize, kHandSize, QImage::Format_ARGB32);
  // A new QImage holds uninitialised memory, and the loop below writes only the hand's own pixels.
  image.fill(Qt::transparent);
  for (int row = 0; row < static_cast<int>(kHandLowerLeft.size()); ++row) {
    const char* pixels = kHandLowerLeft[row];
    for (int x = 0; pixels[x] != '\0'; ++x) {
      // qRgb sets alpha to 0xFF, so these pixels are opaque. Table row 0 lands on image row 16,
      // and row 15 on 31.
      if (pixels[x] == 'K') image.setPixel(x, kHandFirstRow + row, qRgb(0, 0, 0));
      if (pixels[x] == 'o') image.setPixel(x, kHandFirstRow + row, qRgb(0xFF, 0xFF, 0xFF));
    }
  }
  return image;
}

QCursor ScreenCursor(int id) {
  static std::once_flag registered;
  // Runs once even if several threads ask at the same time. The lambda must not call ScreenCursor,
  // as a nested call_once on the same flag would deadlock.
  std::call_once(registered, [] { RegisterScreenCursor(crSliderHand, MakeHandCursor()); });
  // An unregistered number gives the arrow.
  return CursorList().value(id, QCursor(Qt::ArrowCursor));
}

void RegisterScreenCursor(int id, const QCursor& cursor) {
  CursorList().insert(id, cursor);
}
