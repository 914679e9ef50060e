/*
 * Cuts the wanted area out of the bitmap, turns its key-coloured pixels transparent and paints the
 * result. Clipping comes first, so the pixel loop runs only over columns and rows inside the
 * bitmap.
 */
#include "drawtransparent.h"

#include <QPainter>
#include <algorithm>

void DrawTransparent(QPainter& canvas, int x, int y, const QRect& rectangle, const QImage& bitmap,
                     QRgb key) {
  int left = rectangle.left();
  int top = rectangle.top();
  int width = std::min(rectangle.width(), bitmap.width() - left);
  int height = std::min(rectangle.height(), bitmap.height() - top);
  if (width == 0 || height == 0) {
    left = 0;
    top = 0;
    width = bitmap.width();
    height = bitmap.height();
  }
  // A corner before the bitmap's origin reads nothing from outside the bitmap.
  if (left < 0) {
    // The target moves with the cut: left -3 and width 10 give x + 3 and width 7.
    x -= left;
    width += left;
    left = 0;
  }
  if (top < 0) {
    y -= top;
    height += top;
    top = 0;
  }
  if (width <= 0 || height <= 0) return;

  // The colour-keyed copy: key pixels become fully transparent, all others opaque.
  QImage area = bitmap.copy(left, top, width, height).convertToFormat(QImage::Format_ARGB32);
  // Alpha is masked off here and in each pixel, so only RGB decides a match.
  const QRgb keyRgb = key & 0x00FFFFFF;
  for (int row = 0; row < height; ++row) {
    QRgb* pixels = reinterpret_cast<QRgb*>(area.scanLine(row));
    for (int column = 0; column < width; ++column) {
      QRgb rgb = pixels[column] & 0x00FFFFFF;
      pixels[column] = rgb == keyRgb ? 0 : (0xFF000000 | rgb);
    }
  }
  const QPainter::CompositionMode mode = canvas.compositionMode();
  // SourceOver lets transparent pixels keep the destination; the caller's mode is restored
  // afterwards.
  canvas.setCompositionMode(QPainter::CompositionMode_SourceOver);
  canvas.drawImage(x, y, area);
  canvas.setCompositionMode(mode);
}
