/*
 * Holds a bitmap's pixels in an image object that copies share until one of them is about to
 * write. Operations that change the size, format or content build a complete new image and swap it
 * in at the end, so a failure on the way leaves the bitmap as it was. Palette changes and writable
 * row access edit in place, after Detach has made sure that no other bitmap shares the image. BMP
 * data passes through one header check, whose layout then drives either a row copy or the taking
 * over of the stream's own buffer.
 */
#include "core/tbitmap.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <string>

#include "core/callhandler.h"

namespace {

int BitsPerPixel(TPixelFormat format) {
  switch (format) {
    case TPixelFormat::pf8bit:
      return 8;
    case TPixelFormat::pf24bit:
      return 24;
    case TPixelFormat::pf32bit:
      return 32;
  }
  return 24;
}

// Every size below is computed in 64 bits from dimensions below 2^31 and at most 32 bits per
// pixel, so a row fits easily; only the product of row bytes and rows needs a check.
std::size_t RowBytesFor(std::int64_t width, int bits) {
  // Rounds the bits up to whole 32-bit units: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 =
  // 4 units, so 16 bytes, the last of them padding.
  return static_cast<std::size_t>((width * bits + 31) / 32 * 4);
}

std::size_t PixelBytes(std::size_t rowBytes, std::int64_t height, int width) {
  std::size_t total = 0;
  // The limit is the largest ptrdiff_t rather than size_t, so that distances between pointers into
  // the store stay representable.
  if (__builtin_mul_overflow(rowBytes, static_cast<std::size_t>(height), &total) ||
      total > static_cast<std::size_t>(std::numeric_limits<std::ptrdiff_t>::max()))
    throw EOutOfResources("A bitmap of " + std::to_string(width) + " x " + std::to_string(height) +
                          " pixels is too large");
  return total;
}

// The palette entry nearest to white, so that new area of an 8-bit bitmap shows white.
std::uint8_t WhiteIndex(const TPalette& palette) {
  int best = 0;
  long bestDistance = std::numeric_limits<long>::max();
  for (std::size_t i = 0; i < palette.size() && i < 256; ++i) {
    const long db = 255 - palette[i].Blue, dg = 255 - palette[i].Green, dr = 255 - palette[i].Red;
    const long distance = db * db + dg * dg + dr * dr;
    // Strictly less, so the first of several equally near entries wins; an empty palette leaves
    // index 0.
    if (distance < bestDistance) {
      bestDistance = distance;
      best = static_cast<int>(i);
    }
  }
  return static_cast<std::uint8_t>(best);
}

// Puts the little-endian value together byte by byte, so p needs no alignment. The caller checks
// that four bytes are there.
std::uint32_t ReadU32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint16_t ReadU16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

[[noreturn]] void Invalid(const std::string& why) {
  throw EInvalidGraphic("Invalid BMP image: " + why);
}

// What a BMP's headers say and where its parts lie, relative to its first byte.
struct BmpLayout {
  int width = 0;
  int height = 0;  // positive; topDown tells the order of the rows
  bool topDown = false;
  TPixelFormat format = TPixelFormat::pf24bit;
  std::size_t rowBytes = 0;
  std::uint64_t tableOffset = 0;
  std::uint64_t tableEntries = 0;  // 0 for 24 bits
  std::uint64_t pixelOffset = 0;
  std::uint64_t pixelBytes = 0;
};

// Reads and checks the headers of the `available` bytes at `bmp`. Every offset is checked
// against `available` in 64 bits before it is read, so a header that claims more than the
// bytes hold fails instead of reading past them.
BmpLayout ParseBmpHeaders(const std::uint8_t* bmp, std::uint64_t available) {
  constexpr std::uint64_t kFileHeader = 14;
  // 14 bytes of file header and 40 of info header: all the fixed fields read below lie within
  // these 54 bytes.
  if (available < kFileHeader + 40) Invalid("the data is too short for its headers");
  if (bmp[0] != 'B' || bmp[1] != 'M') Invalid("it does not begin with \"BM\"");
  const std::uint64_t infoSize = ReadU32(bmp + 14);
  if (infoSize < 40)
    Invalid("info headers of " + std::to_string(infoSize) + " bytes are not supported");
  if (kFileHeader + infoSize > available) Invalid("the info header is truncated");

  const std::int32_t width = static_cast<std::int32_t>(ReadU32(bmp + 18));
  const std::int32_t rawHeight = static_cast<std::int32_t>(ReadU32(bmp + 22));
  const int planes = ReadU16(bmp + 26);
  const int bits = ReadU16(bmp + 28);
  // The lowest 32-bit value is refused because its negation, needed below for a top-down height,
  // does not fit in an int.
  if (width <= 0 || rawHeight == 0 || rawHeight == std::numeric_limits<std::int32_t>::min())
    Invalid("a size of " + std::to_string(width) + " x " + std::to_string(rawHeight) + " pixels");
  if (planes != 1) Invalid(std::to_string(planes) + " planes");
  if (bits != 8 && bits != 24)
    Invalid(std::to_string(bits) + " bits per pixel are not supported (8 and 24 are)");
  if (ReadU32(bmp + 30) != 0) Invalid("compressed pixel data is not supported");

  BmpLayout layout;
  layout.width = width;
  layout.topDown = rawHeight < 0;
  layout.height = layout.topDown ? -rawHeight : rawHeight;
  layout.format = bits == 8 ? TPixelFormat::pf8bit : TPixelFormat::pf24bit;
  layout.rowBytes = RowBytesFor(width, bits);
  if (bits == 8) {
    const std::uint32_t colorsUsed = ReadU32(bmp + 46);
    // A count of 0 stands for the full table of 256. Larger counts are refused, since
    // TakeColorTable writes each entry into a palette of exactly 256.
    layout.tableEntries = colorsUsed == 0 ? 256 : colorsUsed;
    if (layout.tableEntries > 256) Invalid(std::to_string(colorsUsed) + " colour-table entries");
  }
  layout.tableOffset = kFileHeader + infoSize;
  const std::uint64_t tableEnd = layout.tableOffset + layout.tableEntries * 4;
  if (tableEnd > available) Invalid("the colour table is truncated");
  layout.pixelOffset = ReadU32(bmp + 10);
  // A gap between the table and the pixels is accepted, an overlap is not. With a 40-byte info
  // header the pixels start at 54 or later for 24 bits, and at 1078 or later for 8 bits with a
  // full table (54 + 256 x 4).
  if (layout.pixelOffset < tableEnd) Invalid("the pixel data overlaps the headers");
  // The order matters: the offset is tested against `available` before it is subtracted from it,
  // so the unsigned difference cannot wrap around.
  if (__builtin_mul_overflow(std::uint64_t{layout.rowBytes}, std::uint64_t(layout.height),
                             &layout.pixelBytes) ||
      layout.pixelOffset > available || layout.pixelBytes > available - layout.pixelOffset)
    Invalid("the pixel data is truncated");
  return layout;
}

}  // namespace

struct TBitmap::Image {
  int width = 0;
  int height = 0;
  TPixelFormat format = TPixelFormat::pf24bit;
  std::size_t rowBytes = 0;
  TByteBuffer pixels;      // stored rows, the bottom row first, from `offset` on
  std::size_t offset = 0;  // non-zero when the pixels are a whole BMP taken over
  TPalette palette;        // 256 entries for 8 bits
  // Belongs to the image, so bitmaps that share the image share this too. It must be dropped
  // whenever the pixels or palette change in place.
  std::shared_ptr<void> viewCache;

  // An image of this size and format whose pixel store is not allocated yet.
  static std::shared_ptr<Image> Shape(int width, int height, TPixelFormat format) {
    auto image = std::make_shared<Image>();
    image->width = width;
    image->height = height;
    image->format = format;
    image->rowBytes = RowBytesFor(width, BitsPerPixel(format));
    return image;
  }

  std::uint8_t* Row(int y) {
    // Row 0 is the top row and is stored last: with a height of 3 it starts 2 x rowBytes after
    // `offset`, and each following row lies rowBytes lower.
    return pixels.data() + offset + static_cast<std::size_t>(height - 1 - y) * rowBytes;
  }
  const std::uint8_t* Row(int y) const {
    return pixels.data() + offset + static_cast<std::size_t>(height - 1 - y) * rowBytes;
  }

  // The colour table of an 8-bit BMP, filled up to 256 entries with black.
  void TakeColorTable(const std::uint8_t* bmp, const BmpLayout& layout) {
    if (layout.format != TPixelFormat::pf8bit) return;
    palette.assign(256, TRGBQuad{});
    for (std::uint64_t i = 0; i < layout.tableEntries; ++i) {
      const std::uint8_t* e = bmp + layout.tableOffset + i * 4;
      palette[i] = {e[0], e[1], e[2], e[3]};
    }
  }

  // Copies the BMP's rows into the allocated store, turning top-down files bottom-up.
  void CopyRows(const std::uint8_t* bmp, const BmpLayout& layout) {
    const std::uint8_t* rows = bmp + layout.pixelOffset;
    if (!layout.topDown) {
      // Writes from the start of the store, so it relies on `offset` being 0, as it is in an image
      // from NewImage. Row lengths agree because both come from RowBytesFor.
      std::memcpy(pixels.data(), rows, layout.pixelBytes);
      return;
    }
    for (int y = 0; y < height; ++y)
      std::memcpy(Row(y), rows + static_cast<std::size_t>(y) * rowBytes, rowBytes);
  }
};

std::shared_ptr<TBitmap::Image> TBitmap::NewImage(int width, int height, TPixelFormat format) {
  auto image = Image::Shape(width, height, format);
  // Checks the size before allocating, so an impossible size and a lack of memory both reach the
  // caller as EOutOfResources.
  const std::size_t total = PixelBytes(image->rowBytes, height, width);
  try {
    image->pixels.resize(total);
  } catch (const std::bad_alloc&) {
    throw EOutOfResources("Not enough memory for a bitmap of " + std::to_string(width) + " x " +
                          std::to_string(height) + " pixels");
  }
  return image;
}

// Starts with a 0 x 0 image instead of a null pointer, so the accessors can use image_ without a
// test.
TBitmap::TBitmap() : image_(std::make_shared<Image>()) {}
// Shares the image but does not take over the other bitmap's change handler.
TBitmap::TBitmap(const TBitmap& other) : image_(other.image_) {}
TBitmap& TBitmap::operator=(const TBitmap& other) {
  Assign(other);
  return *this;
}
TBitmap::~TBitmap() = default;

int TBitmap::Width() const {
  return image_->width;
}
int TBitmap::Height() const {
  return image_->height;
}
TPixelFormat TBitmap::PixelFormat() const {
  return image_->format;
}
std::size_t TBitmap::RowBytes() const {
  return image_->rowBytes;
}

void TBitmap::setWidth(int width) {
  Resize(width, Height());
}
void TBitmap::setHeight(int height) {
  Resize(Width(), height);
}

void TBitmap::Resize(int width, int height) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  // An unchanged size keeps the image and raises no change event.
  if (width == Width() && height == Height()) return;

  // This reference stays valid only until Replace, which may release the old image, so everything
  // needed from it is read before then.
  const Image& old = *image_;
  auto image = NewImage(width, height, old.format);
  image->palette = old.palette;
  // A width or height of 0 leaves no store to fill (and a wide row of nothing to build).
  if (image->pixels.empty()) {
    Replace(std::move(image));
    return;
  }

  // One white row, then each new row starts as a copy of it and takes the old row's pixels.
  const int bytesPerPixel = BitsPerPixel(old.format) / 8;
  // Starts as zeros, so the row padding, and the fourth byte of 32-bit pixels, stay 0 while the
  // colour bytes turn white.
  std::vector<std::uint8_t> white(image->rowBytes, 0);
  for (int x = 0; x < width; ++x) {
    std::uint8_t* p = white.data() + static_cast<std::size_t>(x) * bytesPerPixel;
    if (old.format == TPixelFormat::pf8bit)
      p[0] = WhiteIndex(old.palette);
    else
      std::memset(p, 0xFF, 3);
  }
  // Counts pixel bytes without the padding. Widening a 24-bit row from 3 to 5 pixels keeps 9
  // bytes, and pixels 3 and 4 stay white; the old padding would otherwise show up as colour.
  const std::size_t keptBytes = static_cast<std::size_t>(std::min(width, old.width)) *
                                static_cast<std::size_t>(bytesPerPixel);
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = image->Row(y);
    std::memcpy(row, white.data(), image->rowBytes);
    if (y < old.height && keptBytes > 0) std::memcpy(row, old.Row(y), keptBytes);
  }
  Replace(std::move(image));
}

void TBitmap::setPixelFormat(TPixelFormat format) {
  const Image& old = *image_;
  if (format == old.format) return;
  if (format == TPixelFormat::pf8bit)
    throw EInvalidGraphic("Reducing a true-colour bitmap to 8 bits is not supported");

  auto image = NewImage(old.width, old.height, format);
  const int outBytes = BitsPerPixel(format) / 8;
  for (int y = 0; y < old.height; ++y) {
    const std::uint8_t* in = old.Row(y);
    std::uint8_t* out = image->Row(y);
    for (int x = 0; x < old.width; ++x, out += outBytes) {
      if (old.format == TPixelFormat::pf8bit) {
        const std::size_t i = in[x];
        // Guards against an index beyond the palette, as when an 8-bit bitmap has an empty one;
        // such pixels turn black.
        const TRGBQuad c = i < old.palette.size() ? old.palette[i] : TRGBQuad{};
        out[0] = c.Blue;
        out[1] = c.Green;
        out[2] = c.Red;
      } else {
        const std::uint8_t* p =
            in + static_cast<std::size_t>(x) * (old.format == TPixelFormat::pf32bit ? 4 : 3);
        out[0] = p[0];
        out[1] = p[1];
        out[2] = p[2];
      }
      if (outBytes == 4) out[3] = 0;
    }
  }
  // Coming from 8 bits the palette is dropped, as its colours are now in the pixels themselves.
  if (old.format != TPixelFormat::pf8bit) image->palette = old.palette;
  Replace(std::move(image));
}

std::uint8_t* TBitmap::ScanLine(int y) {
  if (y < 0 || y >= Height()) throw EInvalidGraphic("Scan line index out of range");
  // Gives this bitmap its own image before handing out a writable pointer, so writes do not show
  // in its copies. The pointer must be fetched before the bitmap is copied again, or not used
  // after that. No change event is raised here.
  Detach();
  return image_->Row(y);
}

const std::uint8_t* TBitmap::ScanLine(int y) const {
  if (y < 0 || y >= Height()) throw EInvalidGraphic("Scan line index out of range");
  return image_->Row(y);
}

void TBitmap::LoadFromStream(TMemoryStream& stream) {
  Load(stream, false);
}
void TBitmap::LoadFromStream(TMemoryStream&& stream) {
  Load(stream, true);
}

void TBitmap::Load(TMemoryStream& stream, bool mayTakeBytes) {
  const std::size_t start = std::min(stream.Position(), stream.Size());
  const std::uint8_t* bmp = stream.Data() + start;
  // Runs before anything is modified: bad headers throw with both the bitmap and the stream's
  // position untouched.
  const BmpLayout layout = ParseBmpHeaders(bmp, stream.Size() - start);

  // A whole bottom-up file is already laid out as our rows: keep its bytes rather than copy.
  const bool take = mayTakeBytes && !layout.topDown && start == 0;
  auto image = take ? Image::Shape(layout.width, layout.height, layout.format)
                    : NewImage(layout.width, layout.height, layout.format);
  // Must come before TakeBytes, because `bmp` points into the stream's buffer.
  image->TakeColorTable(bmp, layout);
  if (take) {
    image->pixels = stream.TakeBytes();
    image->offset = static_cast<std::size_t>(layout.pixelOffset);
  } else {
    image->CopyRows(bmp, layout);
    // Moves past this BMP's pixels, so that data following it in the stream can be read next.
    stream.SetPosition(start + layout.pixelOffset + layout.pixelBytes);
  }
  Replace(std::move(image));
}

TPalette TBitmap::Palette() const {
  return image_->palette;
}

void TBitmap::setPalette(const TPalette& palette) {
  if (palette == image_->palette) return;
  Detach();
  image_->palette = palette;
  // Pads or cuts the palette to 256 entries, so that every 8-bit index has a colour.
  if (image_->format == TPixelFormat::pf8bit) image_->palette.resize(256);
  Changed();
}

void TBitmap::Assign(const TBitmap& other) {
  // Copies no pixels: both bitmaps refer to one image until Detach separates them.
  image_ = other.image_;
  Changed();
}

std::shared_ptr<void>& TBitmap::ViewCache() const {
  return image_->viewCache;
}
void TBitmap::ResetViewCache() const {
  image_->viewCache.reset();
}

void TBitmap::Detach() {
  // With other owners the pixels are copied and their image keeps its view cache, which still
  // matches; the copy starts without one. A sole owner keeps its image and only loses the cache,
  // which the coming write would make stale.
  if (image_.use_count() > 1) {
    auto copy = Image::Shape(image_->width, image_->height, image_->format);
    copy->palette = image_->palette;
    // The buffer is copied whole, including the headers of a BMP taken over, so the offset still
    // applies.
    copy->offset = image_->offset;
    try {
      copy->pixels = image_->pixels;
    } catch (const std::bad_alloc&) {
      throw EOutOfResources("Not enough memory to copy a bitmap");
    }
    // Switches only after the pixel copy has succeeded, so running out of memory leaves the bitmap
    // on the shared image.
    image_ = std::move(copy);
  } else {
    image_->viewCache.reset();
  }
}

void TBitmap::Replace(std::shared_ptr<Image> image) {
  // The new image is in place before the handler runs, so a handler that reads the bitmap sees the
  // new state.
  image_ = std::move(image);
  Changed();
}

void TBitmap::Changed() {
  CallHandler(onChange_);
}
