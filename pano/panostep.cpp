/*
 * Works out a tick's fixed values before any pixel is drawn: the advanced offset, the stretched
 * sizes and the reach of both buffers. The offset moves first and stays moved even when the height
 * ratio cannot be formed and no tick comes back. The bounds are element indexes relative to the
 * pixel pointer, so a negative stride reaches below 0.
 */
#include "panostep.h"

#include <algorithm>

PanoBounds BoundsOf(const void* pixels, std::int32_t stride, std::int32_t width,
                    std::int32_t height) {
  PanoBounds b;
  if (pixels == nullptr || width <= 0 || height <= 0) return b;
  // With width 4, height 3 and stride -5 the last row starts at -10, so low is -10 and high is 3.
  const std::int64_t lastRow = (std::int64_t{height} - 1) * stride;
  b.any = true;
  b.width = width;
  b.pitch = stride < 0 ? -std::int64_t{stride} : stride;
  b.low = std::min<std::int64_t>(0, lastRow);
  b.high = std::max<std::int64_t>(0, lastRow) + width - 1;
  b.gaps = height > 1 && b.pitch > b.width;
  return b;
}

std::optional<PanoTick> SetUpPanoTick(const PanoTickInput& input, std::int32_t& PanoOffset) {
  // The offset stays between 0 and img1.Width, so the sum cannot leave the 32-bit range in
  // use; should it, it wraps like the original integer addition.
  PanoOffset = static_cast<std::int32_t>(static_cast<std::uint32_t>(PanoOffset) +
                                         static_cast<std::uint32_t>(input.ScrollSpeed));
  const std::optional<long double> heightRatio =
      DivideExtended(input.img1.Height, input.imgpan.Height);
  if (!heightRatio) return std::nullopt;
  PanoTick t;
  t.Span = StoreBounded((*heightRatio * input.imgpan.Width) * 2.0L - input.SlideStretch);
  if (PanoOffset > input.img1.Width) PanoOffset = 0;
  if (PanoOffset < 0) PanoOffset = input.img1.Width;
  t.PanoOffset = PanoOffset;
  t.img1Height = input.img1.Height;
  t.imgpanWidth = input.imgpan.Width;
  t.imgpanHeight = input.imgpan.Height;
  t.SlideAngle = input.SlideAngle;
  // FirstRowLevel is given t, so the fields above must be set first.
  t.SourceHeight = StoreBounded(FirstRowLevel(t) * 2.0L);
  t.source = input.Source.Pixels;
  t.sourceStride = input.Source.Stride;
  t.sourceBounds =
      BoundsOf(input.Source.Pixels, input.Source.Stride, input.Source.Width, input.Source.Height);
  t.view = input.View.Pixels;
  t.viewStride = input.View.Stride;
  t.viewBounds =
      BoundsOf(input.View.Pixels, input.View.Stride, input.View.Width, input.View.Height);
  return t;
}
