#pragma once

#include <cstdint>

class PanoThreadPool;

// A 32-bit pixel buffer as the warp addresses it: the element of column x and row y (rows
// counted from the top) is Pixels[y * Stride + x], so a column outside 0 to Width - 1 runs into
// a neighbouring row. Bottom-up bitmaps have Stride = -Width. Width and Height are the buffer's
// real size: an index is inside the buffer when it addresses one of these Width x Height
// pixels.
struct PanoSourceBuffer {
  const std::uint32_t* Pixels = nullptr;  // row 0
  std::int32_t Stride = 0;
  std::int32_t Width = 0;
  std::int32_t Height = 0;
};

struct PanoViewBuffer {
  std::uint32_t* Pixels = nullptr;  // row 0
  std::int32_t Stride = 0;
  std::int32_t Width = 0;
  std::int32_t Height = 0;
};

struct PanoSize {
  std::int32_t Width = 0;
  std::int32_t Height = 0;
};

// What one tick of the panorama timer reads, besides PanoOffset.
struct PanoTickInput {
  std::int32_t ScrollSpeed = 0;
  PanoSize img1;                  // the picture control's displayed size
  PanoSize imgpan;                // the view control's size
  std::int32_t SlideStretch = 0;  // the sliders' values
  std::int32_t SlideAngle = 2000;
  PanoSourceBuffer Source;
  PanoViewBuffer View;  // must not share memory with Source
};

enum class PanoTickStatus : std::uint8_t {
  Drawn,               // the view is drawn as far as its steps allow; repaint it
  SetupFailed,         // imgpan.Height 0 divides by zero in the tick's set-up: PanoOffset has
                       // advanced by ScrollSpeed (not wrapped), nothing is drawn
  ArithmeticNotExact,  // the thread's FPU control words are not the exact set-up; nothing ran
};

// The routines the production renderer can pick; Auto takes the widest the processor offers.
enum class PanoKernel : std::uint8_t { Auto, Sse2, Avx2, Avx512 };

struct PanoRenderOptions {
  // A routine the processor lacks gives way to the widest one below it that it has.
  PanoKernel Kernel = PanoKernel::Auto;
  // Rows are shared out among the pool's threads and the caller; none: the caller alone. A
  // pool serves one tick at a time.
  PanoThreadPool* Pool = nullptr;
};

// One tick: advances and wraps PanoOffset and redraws the view buffer from the source buffer.
// The production renderer gives exactly the literal one's PanoOffset and view pixels. It
// keeps tables between the ticks a thread draws, made anew when Span, SourceHeight, the
// Angle, imgpan's size or a buffer's row layout change. Buffers with padded rows, buffers
// that share memory and sizes beyond 2^30 pixels are left to the literal renderer, as is a
// tick whose tables find no memory. The window's timer handler fills the input from its state:
//
//   PanoTickInput in;
//   in.ScrollSpeed = ScrollSpeed;
//   in.img1 = {img1->Width(), img1->Height()};
//   in.imgpan = {imgpan->Width(), imgpan->Height()};
//   in.SlideStretch = SlideStretch->Value();
//   in.SlideAngle = SlideAngle->Value();
//   in.Source = {SourcePixels, SourceStride, source bitmap's width, its height};
//   in.View = {ViewPixels, ViewStride, view bitmap's width, its height};
//   RenderPanoTick(in, PanoOffset, {PanoKernel::Auto, &its PanoThreadPool});
//   imgpan->Invalidate();
PanoTickStatus RenderPanoTick(const PanoTickInput& input, std::int32_t& PanoOffset,
                              const PanoRenderOptions& options = {});

// Whether this processor runs the routine (Auto always).
bool PanoKernelAvailable(PanoKernel kernel);
// The routine Auto stands for here.
PanoKernel PanoAutoKernel();

// The literal renderer, one operation after the other exactly as the rules go: the oracle the
// production renderer is tested against. `trace`, when given, sees the working values at the
// start of every step.
struct PanoStepTrace {
  bool rightHalf;
  std::int64_t y, j;
  long double RowOffset, ColumnPos, Curve;
};
using PanoTraceFunction = void (*)(void* context, const PanoStepTrace& step);
PanoTickStatus RenderPanoTickLiteral(const PanoTickInput& input, std::int32_t& PanoOffset,
                                     PanoTraceFunction trace = nullptr,
                                     void* traceContext = nullptr);
