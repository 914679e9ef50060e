#include "core/tbitmap.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>

struct TBitmap::Image {
  int width = 0;
  int height = 0;
  TPixelFormat format = TPixelFormat::pf24bit;
  std::size_t rowBytes = 0;
  TByteBuffer pixels;      // stored rows, the bottom row first, from `offset` on
  std::size_t offset = 0;  // non-zero when the pixels are a whole BMP taken over
  TPalette palette;        // 256 entries for 8 bits
  std::shared_ptr<void> viewCache;

  std::uint8_t* Row(int y) {
    return pixels.data() + offset + static_cast<std::size_t>(height - 1 - y) * rowBytes;
  }
  const std::uint8_t* Row(int y) const {
    return pixels.data() + offset + static_cast<std::size_t>(height - 1 - y) * rowBytes;
  }
};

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
  return static_cast<std::size_t>((width * bits + 31) / 32 * 4);
}

std::size_t PixelBytes(std::size_t rowBytes, std::int64_t height, int width) {
  std::size_t total = 0;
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
    if (distance < bestDistance) {
      bestDistance = distance;
      best = static_cast<int>(i);
    }
  }
  return static_cast<std::uint8_t>(best);
}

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

}  // namespace

std::shared_ptr<TBitmap::Image> TBitmap::NewImage(int width, int height, TPixelFormat format) {
  auto image = std::make_shared<TBitmap::Image>();
  image->width = width;
  image->height = height;
  image->format = format;
  image->rowBytes = RowBytesFor(width, BitsPerPixel(format));
  const std::size_t total = PixelBytes(image->rowBytes, height, width);
  try {
    image->pixels.resize(total);
  } catch (const std::bad_alloc&) {
    throw EOutOfResources("Not enough memory for a bitmap of " + std::to_string(width) + " x " +
                          std::to_string(height) + " pixels");
  } catch (const std::length_error&) {
    throw EOutOfResources("Not enough memory for a bitmap of " + std::to_string(width) + " x " +
                          std::to_string(height) + " pixels");
  }
  return image;
}

TBitmap::TBitmap() : image_(std::make_shared<Image>()) {}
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
  SetSize(width, Height());
}
void TBitmap::setHeight(int height) {
  SetSize(Width(), height);
}

void TBitmap::SetSize(int width, int height) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  if (width == Width() && height == Height()) return;

  const Image& old = *image_;
  auto image = NewImage(width, height, old.format);
  image->palette = old.palette;

  // One white row, then each new row starts as a copy of it and takes the old row's pixels.
  const int bytesPerPixel = BitsPerPixel(old.format) / 8;
  std::vector<std::uint8_t> white(image->rowBytes, 0);
  for (int x = 0; x < width; ++x) {
    std::uint8_t* p = white.data() + static_cast<std::size_t>(x) * bytesPerPixel;
    if (old.format == TPixelFormat::pf8bit)
      p[0] = WhiteIndex(old.palette);
    else
      std::memset(p, 0xFF, 3);
  }
  const std::size_t keptBytes = static_cast<std::size_t>(std::min(width, old.width)) *
                                static_cast<std::size_t>(bytesPerPixel);
  // A width of 0 leaves rows of no bytes and no store to copy into.
  for (int y = 0; y < height && image->rowBytes != 0; ++y) {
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
  if (old.format != TPixelFormat::pf8bit) image->palette = old.palette;
  Replace(std::move(image));
}

std::uint8_t* TBitmap::ScanLine(int y) {
  if (y < 0 || y >= Height()) throw EInvalidGraphic("Scan line index out of range");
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
  // Every offset below is checked against `available` in 64 bits before it is read, so a header
  // that claims more than the stream holds fails instead of reading past it.
  const std::size_t start = std::min(stream.Position(), stream.Size());
  const std::uint64_t available = stream.Size() - start;
  const std::uint8_t* bmp = stream.Data() + start;

  constexpr std::uint64_t kFileHeader = 14;
  if (available < kFileHeader + 40) Invalid("the data is too short for its headers");
  if (bmp[0] != 'B' || bmp[1] != 'M') Invalid("it does not begin with \"BM\"");
  const std::uint64_t pixelOffset = ReadU32(bmp + 10);
  const std::uint64_t infoSize = ReadU32(bmp + 14);
  if (infoSize < 40)
    Invalid("info headers of " + std::to_string(infoSize) + " bytes are not supported");
  if (kFileHeader + infoSize > available) Invalid("the info header is truncated");

  const std::int32_t width = static_cast<std::int32_t>(ReadU32(bmp + 18));
  const std::int32_t rawHeight = static_cast<std::int32_t>(ReadU32(bmp + 22));
  const int planes = ReadU16(bmp + 26);
  const int bits = ReadU16(bmp + 28);
  const std::uint32_t compression = ReadU32(bmp + 30);
  const std::uint32_t colorsUsed = ReadU32(bmp + 46);

  if (width <= 0 || rawHeight == 0 || rawHeight == std::numeric_limits<std::int32_t>::min())
    Invalid("a size of " + std::to_string(width) + " x " + std::to_string(rawHeight) + " pixels");
  if (planes != 1) Invalid(std::to_string(planes) + " planes");
  if (bits != 8 && bits != 24)
    Invalid(std::to_string(bits) + " bits per pixel are not supported (8 and 24 are)");
  if (compression != 0) Invalid("compressed pixel data is not supported");

  const bool topDown = rawHeight < 0;
  const int height = topDown ? -rawHeight : rawHeight;
  std::uint64_t tableEntries = 0;
  if (bits == 8) {
    tableEntries = colorsUsed == 0 ? 256 : colorsUsed;
    if (tableEntries > 256) Invalid(std::to_string(colorsUsed) + " colour-table entries");
  }
  const std::uint64_t tableOffset = kFileHeader + infoSize;
  if (tableOffset + tableEntries * 4 > available) Invalid("the colour table is truncated");
  if (pixelOffset < tableOffset + tableEntries * 4) Invalid("the pixel data overlaps the headers");

  const std::size_t rowBytes = RowBytesFor(width, bits);
  std::uint64_t pixelBytes = 0;
  if (__builtin_mul_overflow(std::uint64_t{rowBytes}, std::uint64_t(height), &pixelBytes) ||
      pixelOffset > available || pixelBytes > available - pixelOffset)
    Invalid("the pixel data is truncated");

  const TPixelFormat format = bits == 8 ? TPixelFormat::pf8bit : TPixelFormat::pf24bit;
  // A whole bottom-up file is already laid out as our rows: keep its bytes rather than copy.
  const bool take = mayTakeBytes && !topDown && start == 0;
  auto image = take ? std::make_shared<Image>() : NewImage(width, height, format);
  if (take) {
    image->width = width;
    image->height = height;
    image->format = format;
    image->rowBytes = rowBytes;
  }
  if (bits == 8) {
    image->palette.assign(256, TRGBQuad{});
    for (std::uint64_t i = 0; i < tableEntries; ++i) {
      const std::uint8_t* e = bmp + tableOffset + i * 4;
      image->palette[i] = {e[0], e[1], e[2], e[3]};
    }
  }
  const std::uint8_t* pixels = bmp + pixelOffset;
  if (take) {
    image->pixels = stream.TakeBytes();
    image->offset = static_cast<std::size_t>(pixelOffset);
  } else if (!topDown) {
    std::memcpy(image->pixels.data(), pixels, pixelBytes);
  } else {
    for (int y = 0; y < height; ++y)
      std::memcpy(image->Row(y), pixels + static_cast<std::size_t>(y) * rowBytes, rowBytes);
  }
  if (!take) stream.SetPosition(start + pixelOffset + pixelBytes);
  Replace(std::move(image));
}

TPalette TBitmap::Palette() const {
  return image_->palette;
}

void TBitmap::setPalette(const TPalette& palette) {
  if (palette == image_->palette) return;
  Detach();
  image_->palette = palette;
  if (image_->format == TPixelFormat::pf8bit) image_->palette.resize(256);
  Changed();
}

void TBitmap::Assign(const TBitmap& other) {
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
  if (image_.use_count() > 1) {
    auto copy = std::make_shared<Image>();
    copy->width = image_->width;
    copy->height = image_->height;
    copy->format = image_->format;
    copy->rowBytes = image_->rowBytes;
    copy->palette = image_->palette;
    copy->offset = image_->offset;
    try {
      copy->pixels = image_->pixels;
    } catch (const std::bad_alloc&) {
      throw EOutOfResources("Not enough memory to copy a bitmap");
    }
    image_ = std::move(copy);
  } else {
    image_->viewCache.reset();
  }
}

void TBitmap::Replace(std::shared_ptr<Image> image) {
  image_ = std::move(image);
  Changed();
}

void TBitmap::Changed() {
  if (OnChange) OnChange();
}
