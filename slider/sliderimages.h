#pragma once

#include <QCursor>
#include <QImage>
#include <QRgb>
#include <vector>

// The colour that marks transparent pixels in the slider's images: olive.
constexpr QRgb kSliderKeyColor = qRgb(0x80, 0x80, 0x00);

// Builds an RGB32 image from rows of characters, one character a pixel:
// '.' olive (the key), 'K' black, 'D' dark grey, 'L' light grey, 'o' white.
QImage ImageFromRows(const std::vector<const char*>& rows);

// One of the built-in images by name ("W95_HTB", "W95_HRL", "W95_VTB", "W95_VRL");
// a null image for any other name.
QImage LoadSliderBitmap(const char* name);

// The resource name of the default image for index 0..3.
const char* DefaultImageName(int index);

// The pointing hand, 32 x 32: opaque black and white pixels, the rest fully transparent.
QImage SliderHandImage();

// The screen's cursor list: maps cursor numbers to cursors. crSliderHand is registered the
// first time the list is asked for it (a cursor needs the application object to exist).
QCursor ScreenCursor(int id);
void RegisterScreenCursor(int id, const QCursor& cursor);
