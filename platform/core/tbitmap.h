#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "core/exception.h"
#include "core/tmemorystream.h"

// A bitmap whose bytes cannot be used: a malformed or unsupported BMP.
class EInvalidGraphic : public Exception {
 public:
  using Exception::Exception;
};

// A bitmap too large to address or to allocate.
class EOutOfResources : public Exception {
 public:
  using Exception::Exception;
};

enum class TPixelFormat : std::uint8_t { pf8bit, pf24bit, pf32bit };

// One colour-table entry, laid out as in a BMP file.
struct TRGBQuad {
  std::uint8_t Blue = 0;
  std::uint8_t Green = 0;
  std::uint8_t Red = 0;
  std::uint8_t Reserved = 0;
  friend bool operator==(const TRGBQuad&, const TRGBQuad&) = default;
};

// A palette value: the colour table of an 8-bit bitmap (256 entries), empty for true colour.
using TPalette = std::vector<TRGBQuad>;

// A device-independent pixel buffer. Rows are stored bottom-up and padded to 4 bytes, so
// ScanLine(1) - ScanLine(0) is minus one row in bytes; 24-bit pixels are blue, green, red and
// 32-bit pixels blue, green, red, 0. Copies share their pixels until one of them is changed.
class TBitmap {
 public:
  TBitmap();
  TBitmap(const TBitmap& other);             // shares the pixels; not the OnChange handler
  TBitmap& operator=(const TBitmap& other);  // the same as Assign
  ~TBitmap();

  int Width() const;
  int Height() const;
  bool Empty() const { return Width() == 0 || Height() == 0; }
  TPixelFormat PixelFormat() const;
  // Bytes from the start of one stored row to the next (always positive, a multiple of 4).
  std::size_t RowBytes() const;

  // Pixels keep their place counted from the top-left corner; what falls outside is cut and
  // new area is white. Negative sizes count as 0. Throws EOutOfResources when too large, with
  // the bitmap as it was. A bitmap of no rows allocates nothing, whatever its width.
  void setWidth(int width);
  void setHeight(int height);

  // Converts the pixels: 8-bit through the palette, 24 to 32 bits by adding a fourth byte (0),
  // 32 to 24 by dropping it. Reducing true colour to 8 bits is not offered (EInvalidGraphic).
  void setPixelFormat(TPixelFormat format);

  // Row y, counted from the top (0). The writable form unshares the pixels first; the pointer
  // stays valid until the bitmap is resized, reformatted, reloaded or assigned.
  std::uint8_t* ScanLine(int y);
  const std::uint8_t* ScanLine(int y) const;

  // Loads a BMP file from the stream's position on: 24 bits, or 8 bits with its colour table,
  // uncompressed, bottom-up or top-down. Anything else throws EInvalidGraphic and leaves the
  // bitmap as it was.
  void LoadFromStream(TMemoryStream& stream);
  // The same for a stream that is discarded afterwards: a bottom-up BMP read from the stream's
  // start takes the stream's bytes over instead of copying them; the stream is then empty.
  void LoadFromStream(TMemoryStream&& stream);

  // The palette value. Assigning the value the bitmap already holds changes nothing; another
  // value replaces the colour table of an 8-bit bitmap (missing entries become black).
  TPalette Palette() const;
  void setPalette(const TPalette& palette);

  // Takes the other bitmap's pixels, format and palette (shared until either changes).
  void Assign(const TBitmap& other);
  // Whether the other bitmap holds these very pixels, shared: assigning it would change nothing.
  bool SharesPixelsWith(const TBitmap& other) const { return image_ == other.image_; }

  // Raised after every change of size, format, pixels loaded or palette; not for writes
  // through ScanLine. The owning picture listens here.
  const std::function<void()>& OnChange() const { return onChange_; }
  void setOnChange(std::function<void()> handler) { onChange_ = std::move(handler); }

  // A slot for a view's converted copy of these pixels, shared by every bitmap sharing them and
  // emptied whenever the pixels change. ResetViewCache drops it after writes through ScanLine.
  std::shared_ptr<void>& ViewCache() const;
  void ResetViewCache() const;

 private:
  struct Image;
  // A new image with its pixel store allocated; allocation failures become EOutOfResources.
  static std::shared_ptr<Image> NewImage(int width, int height, TPixelFormat format);
  void Resize(int width, int height);
  void Load(TMemoryStream& stream, bool mayTakeBytes);
  void Detach();  // makes the pixels this bitmap's own before a change
  void Changed();
  void Replace(std::shared_ptr<Image> image);

  std::shared_ptr<Image> image_;
  std::function<void()> onChange_;
};
