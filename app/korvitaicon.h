#pragma once

#include <QImage>

// The window's icon: 32 x 32 pixels in 16 colours, drawn here as rows of palette digits.
inline constexpr int kIconSize = 32;

// Colour `index` (0..15) of the icon's palette, opaque.
QRgb IconPaletteColor(int index);
// Palette index of the pixel in column x, row y (top row 0).
int IconPixelIndex(int x, int y);
// The icon as an 8-bit image with its 16-entry colour table.
QImage KorvitaIconImage();
