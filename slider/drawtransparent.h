#pragma once

#include <QImage>
#include <QRect>
#include <QRgb>

class QPainter;

// Draws an area of `bitmap` at (x, y) on `canvas`; pixels whose RGB equals `key` leave the
// destination unchanged. The area starts at the rectangle's top-left corner and is clipped
// to the bitmap; a rectangle that leaves no width or no height (the all-zero rectangle among
// them) draws the whole bitmap. The bitmap itself is not changed.
void DrawTransparent(QPainter& canvas, int x, int y, const QRect& rectangle, const QImage& bitmap,
                     QRgb key);
