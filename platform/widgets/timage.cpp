#include "widgets/timage.h"

#include <immintrin.h>
#include <QImage>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// The screen copies of one bitmap's pixels, kept in the bitmap's view slot so that every
// control showing the same pixels (img1 and its carousel copy) shares them: the pixels as they
// are (only once shown so, or when no larger than a copy scaled from them), the last size asked
// for in pixels, and the last one a stretched control drew on a screen of more than one device
// pixel per logical pixel.
struct ViewCopies {
  QImage natural;
  QImage scaled;
  QImage device;
};

// Area averaging when shrinking keeps photographs free of aliasing; done once per size.
QImage SmoothlyScaled(const QImage& image, QSize size) {
  return image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// Which source pixels each of `to` output pixels covers among `from` when shrinking (to <
// from), and with what weight: the first by the part of it covered, the middle ones by `step`
// each, the last by what is left of 2^14. The fixed-point steps are those of the area averaging
// above, so that the result is the same to the bit. Output pixel i's taps are those from
// begin[i] to begin[i + 1]; a tail tap past the last source pixel has weight 0 and is left out.
struct ShrinkTaps {
  std::vector<int> begin;
  std::vector<int> index;
  std::vector<std::uint32_t> weight;

  ShrinkTaps(int from, int to) : begin(std::size_t(to) + 1) {
    const std::int64_t inc = (std::int64_t{from} << 16) / to;
    const int step = static_cast<int>(((std::int64_t{to} << 14) + from - 1) / from);
    std::int64_t at = 0;
    const auto tap = [this](int i, int w) {
      index.push_back(i);
      weight.push_back(static_cast<std::uint32_t>(w));
    };
    for (int i = 0; i < to; ++i, at += inc) {
      begin[i] = static_cast<int>(index.size());
      int source = static_cast<int>(at >> 16);
      const int first = static_cast<int>(((0x10000 - (at & 0xffff)) * step) >> 16);
      tap(source, first);
      int left = (1 << 14) - first;
      for (; left > step; left -= step) tap(++source, step);
      if (++source < from) tap(source, left);
    }
    begin[to] = static_cast<int>(index.size());
  }
};

// The bitmap's row `y` as blue, green, red bytes, three a pixel: 24-bit rows as they are, others
// converted into `scratch` as the screen copy converts them.
const std::uint8_t* BgrRow(const TBitmap& bitmap, int y, const std::uint8_t* lut,
                           std::vector<std::uint8_t>& scratch) {
  const std::uint8_t* in = bitmap.ScanLine(y);
  if (bitmap.PixelFormat() == TPixelFormat::pf24bit) return in;
  const int w = bitmap.Width();
  scratch.resize(std::size_t{3} * w);
  std::uint8_t* out = scratch.data();
  for (int x = 0; x < w; ++x, out += 3) {
    const std::uint8_t* bgr =
        bitmap.PixelFormat() == TPixelFormat::pf8bit ? lut + 3 * in[x] : in + std::size_t{4} * x;
    std::memcpy(out, bgr, 3);
  }
  return scratch.data();
}

// The bitmap shrunk in both directions to `size`, straight from its rows: the same pixels as
// the area averaging of its full-size screen copy, without that copy. Sums are unsigned, as the
// averaging's own are: a full-weight channel reaches 255 x 2^24.
QImage ShrunkFromBitmap(const TBitmap& bitmap, QSize size) {
  QImage image(size, QImage::Format_RGB32);
  if (image.isNull()) return image;
  const ShrinkTaps across(bitmap.Width(), size.width()), down(bitmap.Height(), size.height());
  std::uint8_t lut[256 * 3] = {};
  if (bitmap.PixelFormat() == TPixelFormat::pf8bit) {
    const TPalette palette = bitmap.Palette();
    for (std::size_t i = 0; i < 256 && i < palette.size(); ++i) {
      lut[3 * i] = palette[i].Blue;
      lut[3 * i + 1] = palette[i].Green;
      lut[3 * i + 2] = palette[i].Red;
    }
  }
  std::vector<std::uint8_t> scratch;
  std::vector<std::uint32_t> sums(std::size_t{3} * size.width());
  // Plain pointers: the loops below run for every source pixel, in unoptimised builds too.
  const int* const columnsBegin = across.begin.data();
  const int* const columns = across.index.data();
  const std::uint32_t* const columnWeights = across.weight.data();
  for (int y = 0; y < size.height(); ++y) {
    std::fill(sums.begin(), sums.end(), 0u);
    for (int t = down.begin[y]; t < down.begin[y + 1]; ++t) {
      const std::uint8_t* bgr = BgrRow(bitmap, down.index[t], lut, scratch);
      const std::uint32_t rowWeight = down.weight[t];
      std::uint32_t* sum = sums.data();
      for (int x = 0, width = size.width(); x < width; ++x, sum += 3) {
        std::uint32_t b = 0, g = 0, r = 0;
        for (int k = columnsBegin[x], end = columnsBegin[x + 1]; k < end; ++k) {
          const std::uint8_t* p = bgr + std::size_t{3} * columns[k];
          const std::uint32_t w = columnWeights[k];
          b += p[0] * w;
          g += p[1] * w;
          r += p[2] * w;
        }
        sum[0] += (b >> 4) * rowWeight;
        sum[1] += (g >> 4) * rowWeight;
        sum[2] += (r >> 4) * rowWeight;
      }
    }
    auto* out = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
    for (int x = 0; x < size.width(); ++x) {
      const std::uint32_t* sum = sums.data() + std::size_t{3} * x;
      out[x] = 0xFF000000u | (sum[2] >> 24) << 16 | (sum[1] >> 24) << 8 | sum[0] >> 24;
    }
  }
  return image;
}

// One row of 32-bit pixels made opaque, the screen format's fourth byte. The view is painted
// after every tick, so the row goes as fast as the machine allows: eight pixels at a time where
// AVX2 is there, else four (SSE2 is part of every x86-64).
// The pixels from `x` to `width` one at a time, after the vector steps.
inline void OpaqueTail(const std::uint8_t* in, std::uint32_t* out, int x, int width) {
  for (; x < width; ++x) {
    std::uint32_t pixel;
    std::memcpy(&pixel, in + std::size_t{4} * x, 4);
    out[x] = pixel | 0xFF000000u;
  }
}

__attribute__((target("avx2"))) void OpaqueRowAvx2(const std::uint8_t* in, std::uint32_t* out,
                                                   int width) {
  const __m256i opaque = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  int x = 0;
  for (; x + 8 <= width; x += 8) {
    const __m256i pixels = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 4 * x));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), _mm256_or_si256(pixels, opaque));
  }
  OpaqueTail(in, out, x, width);
}

void OpaqueRowSse2(const std::uint8_t* in, std::uint32_t* out, int width) {
  const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  int x = 0;
  for (; x + 4 <= width; x += 4) {
    const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 4 * x));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_or_si128(pixels, opaque));
  }
  OpaqueTail(in, out, x, width);
}

// Writes the pixels of `bitmap` inside `area` into `image` from `at` on, in the screen format:
// 8 bits through the palette, 24 bits widened, 32 bits made opaque (their fourth byte is not
// alpha; the screen format wants it 0xFF).
void CopyScreenPixels(const TBitmap& bitmap, const QRect& area, QImage& image, QPoint at = {0, 0}) {
  static const auto opaqueRow = __builtin_cpu_supports("avx2") ? OpaqueRowAvx2 : OpaqueRowSse2;
  if (area.isEmpty()) return;
  std::uint32_t lut[256];
  if (bitmap.PixelFormat() == TPixelFormat::pf8bit) {
    const TPalette palette = bitmap.Palette();
    for (int i = 0; i < 256; ++i) {
      const TRGBQuad c = static_cast<std::size_t>(i) < palette.size() ? palette[i] : TRGBQuad{};
      lut[i] = 0xFF000000u | std::uint32_t{c.Red} << 16 | std::uint32_t{c.Green} << 8 | c.Blue;
    }
  }
  const int bytesPerPixel = bitmap.PixelFormat() == TPixelFormat::pf8bit    ? 1
                            : bitmap.PixelFormat() == TPixelFormat::pf24bit ? 3
                                                                            : 4;
  // Rows are addressed once: ScanLine checks its index and the image's scanLine detaches.
  const std::uint8_t* in = bitmap.ScanLine(area.top()) + std::size_t(bytesPerPixel) * area.left();
  const std::ptrdiff_t inStep =
      area.height() > 1 ? bitmap.ScanLine(area.top() + 1) - bitmap.ScanLine(area.top()) : 0;
  std::uint8_t* outRow = image.scanLine(at.y()) + std::size_t{4} * at.x();
  const qsizetype outStep = image.bytesPerLine();
  const int w = area.width();
  for (int y = 0; y < area.height(); ++y, in += inStep, outRow += outStep) {
    auto* out = reinterpret_cast<std::uint32_t*>(outRow);
    switch (bitmap.PixelFormat()) {
      case TPixelFormat::pf8bit:
        for (int x = 0; x < w; ++x) out[x] = lut[in[x]];
        break;
      case TPixelFormat::pf24bit:
        for (int x = 0; x < w; ++x) {
          const std::uint8_t* p = in + std::size_t{3} * x;
          out[x] = 0xFF000000u | std::uint32_t{p[2]} << 16 | std::uint32_t{p[1]} << 8 | p[0];
        }
        break;
      case TPixelFormat::pf32bit:
        opaqueRow(in, out, w);
        break;
    }
  }
}

QImage ToScreenImage(const TBitmap& bitmap) {
  QImage image(bitmap.Width(), bitmap.Height(), QImage::Format_RGB32);
  if (!image.isNull()) CopyScreenPixels(bitmap, image.rect(), image);
  return image;
}

// Pictures of more pixels than this are painted one to one without a natural copy: the area
// painted is converted each time instead. The largest panorama (10000 x 1200) keeps its copy.
constexpr std::int64_t kMostKeptNaturalPixels = std::int64_t{16} << 20;

// Where the painter draws straight into an image of the screen's format, one device pixel a
// logical pixel and only moved: the image, and the painter's offset into it; else null. A
// widget painted for the window draws into the window's backing store this way.
QImage* ScreenImageOf(QPainter& painter, QPoint& offset) {
  QPaintEngine* engine = painter.paintEngine();
  if (!engine || engine->type() != QPaintEngine::Raster) return nullptr;
  QPaintDevice* device = engine->paintDevice();
  if (!device || device->devType() != QInternal::Image) return nullptr;
  auto* image = static_cast<QImage*>(device);
  const QImage::Format format = image->format();
  if (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32 &&
      format != QImage::Format_ARGB32_Premultiplied)
    return nullptr;
  const QTransform transform = painter.deviceTransform();
  if (image->devicePixelRatio() != 1 || transform.type() > QTransform::TxTranslate ||
      transform.dx() != std::floor(transform.dx()) || transform.dy() != std::floor(transform.dy()))
    return nullptr;
  offset = QPoint(static_cast<int>(transform.dx()), static_cast<int>(transform.dy()));
  return image;
}

ViewCopies& CopiesOf(const TBitmap& bitmap) {
  std::shared_ptr<void>& slot = bitmap.ViewCache();
  if (!slot) slot = std::make_shared<ViewCopies>();
  return *static_cast<ViewCopies*>(slot.get());
}

const QImage& NaturalCopy(const TBitmap& bitmap, ViewCopies& copies) {
  if (copies.natural.isNull()) copies.natural = ToScreenImage(bitmap);
  return copies.natural;
}

// The bitmap as `size` pixels, another size than its own. A big picture shrunk both ways is
// averaged straight from the bitmap's rows; else the natural copy is. A natural copy larger than
// the one now made is let go (a big photograph keeps nothing full-size besides its bitmap), one no
// larger is kept for the next size.
QImage ScaledCopy(const TBitmap& bitmap, ViewCopies& copies, QSize size) {
  if (size.isEmpty() || bitmap.Empty()) return QImage();
  const bool larger =
      std::int64_t{bitmap.Width()} * bitmap.Height() > std::int64_t{size.width()} * size.height();
  QImage natural = larger ? std::exchange(copies.natural, QImage()) : copies.natural;
  if (size.width() < bitmap.Width() && size.height() < bitmap.Height() &&
      std::int64_t{bitmap.Width()} * bitmap.Height() > kMostKeptNaturalPixels)
    return ShrunkFromBitmap(bitmap, size);
  if (natural.isNull()) natural = ToScreenImage(bitmap);
  if (natural.isNull()) return natural;
  if (!larger) copies.natural = natural;
  return SmoothlyScaled(natural, size);
}

}  // namespace

TImage::TImage(QWidget* parent) : QWidget(parent) {
  resize(105, 105);
  setMouseTracking(true);
  picture_.setOnChange([this] { PictureChanged(); });
}

TImage::~TImage() {
  picture_.setOnChange(nullptr);
}

void TImage::setAutoSize(bool on) {
  autoSize_ = on;
  if (on) FitToPicture();
}

void TImage::setStretch(bool on) {
  if (stretch_ == on) return;
  stretch_ = on;
  UpdateOpaque();
  update();
}

void TImage::Invalidate() {
  if (const TBitmap* bitmap = picture_.Graphic()) bitmap->ResetViewCache();
  update();
}

void TImage::PictureChanged() {
  if (autoSize_) FitToPicture();
  UpdateOpaque();
  update();
}

void TImage::resizeEvent(QResizeEvent* event) {
  UpdateOpaque();
  QWidget::resizeEvent(event);
}

void TImage::UpdateOpaque() {
  // The screen copies are opaque. Marked so, the window neither erases under the control nor
  // paints the parent there: a moving carousel or a panorama view then costs one paint of
  // what it shows.
  const TBitmap* bitmap = picture_.Graphic();
  const bool covers = bitmap && !bitmap->Empty() &&
                      (stretch_ || (bitmap->Width() >= width() && bitmap->Height() >= height()));
  setAttribute(Qt::WA_OpaquePaintEvent, covers);
}

void TImage::FitToPicture() {
  const int w = picture_.Width(), h = picture_.Height();
  if (w > 0 && h > 0) resize(w, h);
}

void TImage::paintEvent(QPaintEvent* event) {
  const TBitmap* bitmap = picture_.Graphic();
  if (!bitmap || bitmap->Empty() || width() <= 0 || height() <= 0) return;
  const QSize natural(bitmap->Width(), bitmap->Height());
  const bool oneToOne = !stretch_ || (size() == natural && devicePixelRatioF() == 1);
  if (oneToOne && (bitmap->PixelFormat() == TPixelFormat::pf32bit ||
                   std::int64_t{natural.width()} * natural.height() > kMostKeptNaturalPixels)) {
    // A 32-bit bitmap is one that code draws into (the panorama view), and a big photograph
    // shown one to one shows a small part of itself: only what the control shows is converted,
    // never the whole bitmap, into memory kept for the next paint.
    const QRect area = event->rect() & QRect(0, 0, bitmap->Width(), bitmap->Height());
    if (area.isEmpty()) return;
    QPainter painter(this);
    QPoint offset;
    if (QImage* screen = ScreenImageOf(painter, offset)) {
      // Converted straight into the painter's image: the pass through memory of our own and
      // the painter's copy of it cost as much again. Only where the painter may draw: the
      // parts of the event's region that the window shows of this control.
      QRegion region = event->region() & area;
      const QRegion allowed = painter.paintEngine()->systemClip();
      region = region.translated(offset) & QRect(QPoint(0, 0), screen->size());
      if (!allowed.isEmpty()) region &= allowed;
      for (const QRect& rect : region)
        CopyScreenPixels(*bitmap, rect.translated(-offset), *screen, rect.topLeft());
      return;
    }
    if (scratch_.width() < area.width() || scratch_.height() < area.height()) {
      scratch_ = QImage(area.size().expandedTo(scratch_.size()), QImage::Format_RGB32);
      if (scratch_.isNull()) return;
    }
    CopyScreenPixels(*bitmap, area, scratch_);
    painter.drawImage(area.topLeft(), scratch_, QRect(QPoint(0, 0), area.size()));
    return;
  }
  // At natural size a picture pixel covers a logical pixel, however many device pixels that
  // is; stretched, the copy is scaled to the device pixels it covers.
  const QImage shown =
      stretch_ ? ScreenCopy(*bitmap, size(), devicePixelRatioF()) : ScreenCopy(*bitmap, natural);
  QPainter painter(this);
  if (shown.isNull()) {
    // No memory for the copy: what the parent would have shown, not stale pixels.
    if (testAttribute(Qt::WA_OpaquePaintEvent) && parentWidget())
      painter.fillRect(event->rect(), parentWidget()->palette().window());
    return;
  }
  const QRectF area = QRectF(event->rect()) & QRectF(QPointF(), shown.deviceIndependentSize());
  if (area.isEmpty()) return;
  const qreal ratio = shown.devicePixelRatio();
  painter.drawImage(area, shown, QRectF(area.topLeft() * ratio, area.size() * ratio));
}

QImage TImage::ShrunkCopy(const TBitmap& bitmap, QSize size) {
  if (size.isEmpty() || size.width() >= bitmap.Width() || size.height() >= bitmap.Height())
    return QImage();
  return ShrunkFromBitmap(bitmap, size);
}

QImage TImage::ScreenCopy(const TBitmap& bitmap, QSize size) {
  ViewCopies& copies = CopiesOf(bitmap);
  if (size == QSize(bitmap.Width(), bitmap.Height())) return NaturalCopy(bitmap, copies);
  if (copies.scaled.size() != size) copies.scaled = ScaledCopy(bitmap, copies, size);
  return copies.scaled;
}

QImage TImage::ScreenCopy(const TBitmap& bitmap, QSize size, qreal devicePixelRatio) {
  if (devicePixelRatio == 1) return ScreenCopy(bitmap, size);
  ViewCopies& copies = CopiesOf(bitmap);
  const QSize pixels = (QSizeF(size) * devicePixelRatio).toSize();
  if (copies.device.size() != pixels || copies.device.devicePixelRatio() != devicePixelRatio) {
    // The ratio is part of the copy; the natural one, shared with its users, keeps ratio 1.
    copies.device = pixels == QSize(bitmap.Width(), bitmap.Height())
                        ? NaturalCopy(bitmap, copies).copy()
                        : ScaledCopy(bitmap, copies, pixels);
    if (copies.device.isNull()) return copies.device;
    copies.device.setDevicePixelRatio(devicePixelRatio);
  }
  return copies.device;
}

void TImage::mousePressEvent(QMouseEvent* event) {
  click_.Press(*event);
  event->accept();
}

void TImage::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  if (!click_.Release(*event, rect())) return;
  CallHandler(onClick_, this);
}

void TImage::mouseMoveEvent(QMouseEvent* event) {
  event->accept();
  CallHandler(onMouseMove_, this);
}
