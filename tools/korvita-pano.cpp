// Runs panorama ticks headless over a source and a view buffer, for benchmarks and checks.
// Both buffers are 32-bit bottom-up bitmaps; a raw file holds one's memory from its lowest
// address on (the bottom row first), each pixel a little-endian 32-bit word.
#include <QImage>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "core/tbitmap.h"
#include "core/tfilestream.h"
#include "fitscale.h"
#include "jpegoptions.h"
#include "jpegtobmp.h"
#include "panotick.h"

namespace {

// The source buffer comes from a decoded picture, a raw file or a generated pattern, and the view
// buffer starts white or from a raw file. Parse fills Arguments, and main builds both bitmaps
// before it takes pointers into them for the tick's input. The ticks then run one after another on
// the same input and offset, first those of --ticks, then the timed ones of --bench. What they
// leave in the view goes out last, as raw bytes or as a PNG, so a tick that fails ends the run
// before either is written.
const char kUsage[] =
    "usage: korvita-pano [--src W H] [--view W H] [--img1 W H] [--pan W H] [--angle A] "
    "[--stretch S] [--speed V] [--offset P] [--ticks N] [--src-raw FILE] [--view-raw FILE] "
    "[--out FILE] [--jpeg FILE] [--png FILE] [--bench N] [--literal]\n";

// Exit code 2 marks a bad command line; main returns 1 for failures after parsing.
int UsageError(const std::string& why) {
  std::fprintf(stderr, "korvita-pano: %s\n%s", why.c_str(), kUsage);
  return 2;
}

struct Arguments {
  // Sizes left unset get their defaults in main, because those depend on whether a picture is
  // decoded and how large it is.
  std::optional<PanoSize> src, view, img1;
  PanoSize pan{1040, 678};
  std::int32_t angle = 2000, stretch = 0, speed = 1, offset = 0;
  std::int32_t ticks = 1, bench = 0;
  std::string srcRaw, viewRaw, out, jpeg, png;
  bool literal = false;
};

// Takes a whole decimal number within lo..hi; on failure `into` keeps its value.
bool ParseInt(const char* text, std::int64_t lo, std::int64_t hi, std::int32_t& into) {
  char* end = nullptr;
  // strtoll sets errno on overflow but never clears it, so an older error would otherwise refuse a
  // good number.
  errno = 0;
  const long long n = std::strtoll(text, &end, 10);
  // Empty text needs its own test: strtoll would stop at once with `end` on the terminator and
  // give 0. A tail as in "12x" leaves `end` on the x.
  if (*text == '\0' || *end != '\0' || errno != 0 || n < lo || n > hi) return false;
  into = static_cast<std::int32_t>(n);
  return true;
}

// Returns an empty string on success, else what was wrong.
std::string Parse(int argc, char** argv, Arguments& a) {
  constexpr std::int64_t kMin = INT32_MIN, kMax = INT32_MAX;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Steps the loop's own `i` over the value, so the next round starts at the next option.
    // Negative numbers pass here, since the value is never looked up as an option.
    const auto number = [&](std::int64_t lo, std::int64_t hi, std::int32_t& into) {
      return i + 1 < argc && ParseInt(argv[++i], lo, hi, into);
    };
    const auto size = [&](std::optional<PanoSize>& into) {
      // Both numbers go into a local first, so a bad height does not leave a half-set size behind.
      PanoSize s;
      if (!number(0, kMax, s.Width) || !number(0, kMax, s.Height)) return false;
      into = s;
      return true;
    };
    const auto file = [&](std::string& into) {
      if (i + 1 >= argc) return false;
      into = argv[++i];
      return true;
    };
    bool ok = true;
    if (arg == "--src")
      ok = size(a.src);
    else if (arg == "--view")
      ok = size(a.view);
    else if (arg == "--img1")
      ok = size(a.img1);
    else if (arg == "--pan") {
      // a.pan is a plain size with a default, while the helper fills an optional, hence the
      // detour.
      std::optional<PanoSize> pan;
      ok = size(pan);
      if (ok) a.pan = *pan;
    } else if (arg == "--angle")
      ok = number(kMin, kMax, a.angle);
    else if (arg == "--stretch")
      ok = number(kMin, kMax, a.stretch);
    else if (arg == "--speed")
      ok = number(kMin, kMax, a.speed);
    else if (arg == "--offset")
      ok = number(kMin, kMax, a.offset);
    else if (arg == "--ticks")
      ok = number(0, kMax, a.ticks);
    else if (arg == "--bench")
      ok = number(1, kMax, a.bench);
    else if (arg == "--src-raw")
      ok = file(a.srcRaw);
    else if (arg == "--view-raw")
      ok = file(a.viewRaw);
    else if (arg == "--out")
      ok = file(a.out);
    else if (arg == "--jpeg")
      ok = file(a.jpeg);
    else if (arg == "--png")
      ok = file(a.png);
    else if (arg == "--literal")
      a.literal = true;
    else
      return "unknown argument " + arg;
    // `arg` is a copy of the option's name, so the message names the option even though `i` has
    // moved on to its values.
    if (!ok)
      return arg + " needs " +
             (arg.find("raw") != std::string::npos || arg == "--out" || arg == "--jpeg" ||
                      arg == "--png"
                  ? "a file name"
                  : "whole numbers in range");
  }
  if (!a.jpeg.empty() && !a.srcRaw.empty()) return "--jpeg and --src-raw both give the source";
  return {};
}

// A 32-bit bitmap of the given size, white as a new one is.
TBitmap NewBitmap(PanoSize size) {
  TBitmap b;
  // Pixel, Bytes and the raw files all count on four bytes per pixel.
  b.setPixelFormat(TPixelFormat::pf32bit);
  b.setWidth(size.Width);
  b.setHeight(size.Height);
  return b;
}

// Row 0 is the top row, although it lies at the highest addresses.
std::uint32_t* Pixel(TBitmap& b, int x, int y) {
  return reinterpret_cast<std::uint32_t*>(b.ScanLine(y)) + x;
}

// The bitmap's memory from its lowest address, as the raw files hold it.
std::size_t Bytes(const TBitmap& b) {
  // The widening comes before the multiplication: 40000 x 40000 pixels are 6.4 billion bytes, too
  // many for an int. Rows of four-byte pixels need no padding, so this is the whole block.
  return static_cast<std::size_t>(b.Width()) * static_cast<std::size_t>(b.Height()) * 4;
}

std::uint8_t* Lowest(TBitmap& b) {
  // In a bottom-up bitmap the last row lies lowest. Without rows there is no last one to ask for.
  return b.Height() > 0 ? b.ScanLine(b.Height() - 1) : nullptr;
}

// Fills the bitmap from a raw file of exactly its size; else says why not.
std::string ReadRaw(const std::string& name, TBitmap& b) {
  // Opened at its end, so that tellg gives the size; the read needs the seek back to 0. The
  // default 3390 x 678 buffer takes exactly 9193680 bytes.
  std::ifstream file(name, std::ios::binary | std::ios::ate);
  if (!file) return "Cannot open file " + name;
  const std::streamoff size = file.tellg();
  if (size != static_cast<std::streamoff>(Bytes(b)))
    return name + " holds " + std::to_string(size) + " bytes, not the " + std::to_string(Bytes(b)) +
           " of a " + std::to_string(b.Width()) + " x " + std::to_string(b.Height()) + " buffer";
  file.seekg(0);
  if (Bytes(b) > 0)
    file.read(reinterpret_cast<char*>(Lowest(b)), static_cast<std::streamsize>(size));
  // A read that comes up short sets the stream's fail state, so it is reported here too.
  return file ? std::string() : "Cannot read file " + name;
}

bool WriteRaw(const std::string& name, TBitmap& b) {
  std::ofstream file(name, std::ios::binary | std::ios::trunc);
  if (Bytes(b) > 0)
    file.write(reinterpret_cast<const char*>(Lowest(b)), static_cast<std::streamsize>(Bytes(b)));
  // Closing flushes the last bytes and can fail itself, so the stream is tested only afterwards. A
  // failed write removes the file.
  file.close();
  if (file) return true;
  std::remove(name.c_str());
  return false;
}

// img1's displayed size by the fit-to-window rule, with imgpan's size as the window's: a wide
// picture taller than the window is fitted into its height, a tall one wider than it into
// its width; otherwise the picture keeps its natural size.
PanoSize FittedSize(PanoSize natural, PanoSize window) {
  const int imageWidth = natural.Width;
  // A square counts as one row less high, which sends it down the wide branch: 1000 x 1000 is
  // compared as 1000 x 999, and in a 1040 x 678 window FitScale gets 678, 999 and 1000.
  const int imageHeight = natural.Height == natural.Width ? natural.Height - 1 : natural.Height;
  if (imageWidth > imageHeight) {
    // Only the height matters for a wide picture: 5000 x 600 keeps its size in a 1040 x 678
    // window, though it is far wider.
    if (window.Height < imageHeight)
      return {FitScale(window.Height, imageHeight, imageWidth), window.Height};
  } else if (window.Width < imageWidth) {
    // Only the width is fitted here, so the result may still be taller than the window.
    return {window.Width, FitScale(window.Width, imageWidth, imageHeight)};
  }
  return natural;
}

// The source buffer the viewer makes from a picture shown at `shown`: the picture scaled the
// way the picture control draws it stretched (a smooth scaling of its screen copy), in 32
// bits; at its natural size, its pixels unchanged.
TBitmap SourceFromPicture(TBitmap picture, PanoSize shown) {
  // `picture` is a copy, so the caller's bitmap keeps its format.
  picture.setPixelFormat(TPixelFormat::pf32bit);
  if (shown.Width == picture.Width() && shown.Height == picture.Height()) return picture;
  TBitmap source = NewBitmap(shown);
  QImage natural(picture.Width(), picture.Height(), QImage::Format_RGB32);
  for (int y = 0; y < picture.Height(); ++y) {
    auto* out = reinterpret_cast<std::uint32_t*>(natural.scanLine(y));
    // Format_RGB32 expects 0xFF in the top byte. Both sides count rows from the top, so Pixel
    // hides the bottom-up order.
    for (int x = 0; x < picture.Width(); ++x) out[x] = *Pixel(picture, x, y) | 0xFF000000u;
  }
  // The aspect ratio is ignored because `shown` already holds the rounded size; keeping it could
  // give an image smaller than the loops below read.
  const QImage scaled =
      natural.scaled(shown.Width, shown.Height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  for (int y = 0; y < shown.Height; ++y) {
    const auto* in = reinterpret_cast<const std::uint32_t*>(scaled.constScanLine(y));
    // The top byte goes back to 0 after scaling; the early return above leaves it as the picture
    // had it.
    for (int x = 0; x < shown.Width; ++x) *Pixel(source, x, y) = in[x] & 0x00FFFFFFu;
  }
  return source;
}

// Decodes the picture with img1's options; throws with the decoder's message.
TBitmap DecodePicture(const std::string& name) {
  TMemoryStream jpeg, bmp;
  LoadFileInto(name, jpeg);
  JPEGToBMP(jpeg, bmp, kViewerDecodeOptions, 10, {});
  // Loading must start at the BMP's first byte, wherever decoding left the position.
  bmp.SetPosition(0);
  TBitmap picture;
  picture.LoadFromStream(std::move(bmp));
  return picture;
}

// The part of the view buffer imgpan shows, from its top-left corner.
bool WritePng(const std::string& name, TBitmap& view, PanoSize pan) {
  const int w = std::min(pan.Width, view.Width()), h = std::min(pan.Height, view.Height());
  // QImage cannot save an image without pixels, so an empty view becomes one white pixel.
  QImage image(std::max(w, 1), std::max(h, 1), QImage::Format_RGB32);
  image.fill(Qt::white);
  for (int y = 0; y < h; ++y) {
    auto* out = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
    for (int x = 0; x < w; ++x) out[x] = *Pixel(view, x, y) | 0xFF000000u;
  }
  return image.save(QString::fromStdString(name), "PNG");
}

// The result points into the bitmap's memory, so the bitmap must outlive it and keep its size.
PanoViewBuffer ViewBufferOf(TBitmap& b) {
  if (b.Empty()) return {};
  // The stride counts pixels, not bytes, and is negative for bottom-up rows: 3390 pixels wide
  // gives -13560 / 4 = -3390. A single row has no neighbour to measure, so it gets the same value
  // from the width.
  const std::ptrdiff_t stride = b.Height() > 1 ? (b.ScanLine(1) - b.ScanLine(0)) / 4 : -b.Width();
  return {Pixel(b, 0, 0), static_cast<std::int32_t>(stride), b.Width(), b.Height()};
}

}  // namespace

int main(int argc, char** argv) {
  Arguments a;
  if (const std::string why = Parse(argc, argv, a); !why.empty()) return UsageError(why);

  try {
    PanoSize img1 = a.img1.value_or(PanoSize{3390, 678});
    TBitmap source;
    if (!a.jpeg.empty()) {
      const TBitmap picture = DecodePicture(a.jpeg);
      // An explicit --img1 wins over the fit rule.
      if (!a.img1) img1 = FittedSize({picture.Width(), picture.Height()}, a.pan);
      source = SourceFromPicture(picture, img1);
      if (a.src) {  // cut, or extended with white
        source.setWidth(a.src->Width);
        source.setHeight(a.src->Height);
      }
    } else {
      source = NewBitmap(a.src.value_or(PanoSize{3390, 678}));
      if (!a.srcRaw.empty()) {
        if (const std::string why = ReadRaw(a.srcRaw, source); !why.empty()) {
          std::fprintf(stderr, "%s\n", why.c_str());
          return 1;
        }
      } else {
        // Each pixel holds its own position, row times 65536 plus column, so a view pixel can be
        // traced to its source: column 5 of row 2 is 131077.
        for (int y = 0; y < source.Height(); ++y)
          for (int x = 0; x < source.Width(); ++x)
            *Pixel(source, x, y) = static_cast<std::uint32_t>(y) * 65536u + x;
      }
    }
    // Without --view, the view follows img1 only for a decoded picture; otherwise it stays 3390 x
    // 678 whatever --src or --img1 say.
    TBitmap view = NewBitmap(a.view.value_or(a.jpeg.empty() ? PanoSize{3390, 678} : img1));
    if (!a.viewRaw.empty()) {
      if (const std::string why = ReadRaw(a.viewRaw, view); !why.empty()) {
        std::fprintf(stderr, "%s\n", why.c_str());
        return 1;
      }
    }

    PanoTickInput input;
    input.ScrollSpeed = a.speed;
    input.img1 = img1;
    input.imgpan = a.pan;
    input.SlideStretch = a.stretch;
    input.SlideAngle = a.angle;
    // Both bitmaps have their final size by now; resizing one later could leave these pointers
    // stale.
    const PanoViewBuffer sourceBuffer = ViewBufferOf(source);
    input.Source = {sourceBuffer.Pixels, sourceBuffer.Stride, sourceBuffer.Width,
                    sourceBuffer.Height};
    input.View = ViewBufferOf(view);

    std::int32_t PanoOffset = a.offset;
    const auto tick = [&]() {
      const PanoTickStatus status =
          a.literal ? RenderPanoTickLiteral(input, PanoOffset) : RenderPanoTick(input, PanoOffset);
      if (status == PanoTickStatus::SetupFailed)
        std::fprintf(stderr, "The tick's set-up divides by zero: imgpan is 0 pixels high\n");
      if (status == PanoTickStatus::ArithmeticNotExact)
        std::fprintf(stderr, "The FPU is not set up for exact extended arithmetic\n");
      return status == PanoTickStatus::Drawn;
    };
    for (std::int32_t i = 0; i < a.ticks; ++i)
      if (!tick()) return 1;
    // These ticks come on top of --ticks and draw into the same view: --bench 100 alone runs 101,
    // and the files written show the last.
    if (a.bench > 0) {
      std::vector<double> ms;
      for (std::int32_t i = 0; i < a.bench; ++i) {
        const auto start = std::chrono::steady_clock::now();
        if (!tick()) return 1;
        ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
      }
      // Only the middle element is put in place, which is all a median needs. For an even count it
      // is the upper of the two middle ones: of 4 times, the third smallest. Parse demands at
      // least 1, so the list is not empty.
      std::nth_element(ms.begin(), ms.begin() + ms.size() / 2, ms.end());
      std::printf("median %.3f ms per tick over %d ticks (%s)\n", ms[ms.size() / 2], a.bench,
                  a.literal ? "literal" : "production");
    }
    std::printf("PanoOffset %d\n", PanoOffset);

    if (!a.out.empty() && !WriteRaw(a.out, view)) {
      std::fprintf(stderr, "Cannot create file %s\n", a.out.c_str());
      return 1;
    }
    if (!a.png.empty() && !WritePng(a.png, view, a.pan)) {
      std::fprintf(stderr, "Cannot create file %s\n", a.png.c_str());
      return 1;
    }
  } catch (const std::exception& e) {
    // Raw file trouble comes back as return values; thrown errors, such as the decoder's message,
    // end up here.
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
