#pragma once

// The pieces of a tick that both renderers share: the tick's set-up, the row set-up, the
// inside test of a buffer and the protected step with its updates, each operation in extended
// precision and each stored value rounded to a 6-byte real.

#include <cstdint>
#include <optional>

#include "panotick.h"
#include "real48.h"

enum class PanoHalf : std::uint8_t { Left, Right };

// Which indexes address a buffer's own pixels. Rows lie |Stride| apart from the lowest one at
// `low`; between rows wider apart than the width lie indexes of no pixel.
struct PanoBounds {
  bool any = false;
  std::int64_t low = 0, high = -1;  // the lowest and the highest inside index
  std::int64_t pitch = 0, width = 0;
  bool gaps = false;

  // Between the lowest and the highest inside index: inside, where the rows have no gaps.
  bool InRange(std::int64_t index) const { return index >= low && index <= high; }
  bool Inside(std::int64_t index) const {
    if (!InRange(index)) return false;
    return !gaps || (index - low) % pitch < width;
  }
};

PanoBounds BoundsOf(const void* pixels, std::int32_t stride, std::int32_t width,
                    std::int32_t height);

// What stays fixed for the whole tick.
struct PanoTick {
  long double Span = 0.0L;
  long double SourceHeight = 0.0L;
  std::int32_t PanoOffset = 0;
  std::int32_t img1Height = 0;
  std::int32_t imgpanWidth = 0, imgpanHeight = 0;
  std::int32_t SlideAngle = 0;
  const std::uint32_t* source = nullptr;
  std::int64_t sourceStride = 0;
  PanoBounds sourceBounds;
  std::uint32_t* view = nullptr;
  std::int64_t viewStride = 0;
  PanoBounds viewBounds;

  // The last step j of a half-row (negative: none).
  std::int64_t LastStep(PanoHalf half) const {
    const std::int64_t w = imgpanWidth;
    return half == PanoHalf::Left ? w / 2 : w - w / 2;
  }
  // The last view row drawn (negative: none).
  std::int64_t LastRow() const { return std::int64_t{imgpanHeight} - 2; }
};

// The tick's set-up: advances and wraps PanoOffset and fixes Span and SourceHeight. Nothing
// when imgpan.Height is 0 (its division fails; PanoOffset has then advanced already).
std::optional<PanoTick> SetUpPanoTick(const PanoTickInput& input, std::int32_t& PanoOffset);

// The working values carried from step to step along a half-row.
struct PanoRowState {
  long double RowOffset = 0.0L;
  long double ColumnPos = 0.0L;
  long double Curve = 0.0L;
};

// Every value the set-ups store comes from 32-bit integers and stays far inside the 6-byte
// range (below 2^64), so these stores cannot fail.
inline long double StoreBounded(long double value) {
  return StoreReal48(value).value_or(0.0L);
}

inline long double FirstRowLevel(const PanoTick& t) {
  return StoreBounded(t.img1Height * 0.5L);
}

inline long double StartingCurve(const PanoTick& t, PanoHalf half) {
  return StoreBounded(t.SlideAngle * (half == PanoHalf::Left ? 0.2L : 0.1L));
}

// The row set-up; RowLevel moves on to the next row.
inline PanoRowState SetUpPanoRow(const PanoTick& t, PanoHalf half, long double& RowLevel) {
  PanoRowState s;
  s.RowOffset = StoreBounded(RowLevel - 2.0L);
  RowLevel = StoreBounded(RowLevel - t.img1Height / static_cast<long double>(t.imgpanHeight));
  s.Curve = StartingCurve(t, half);
  s.ColumnPos = t.Span;
  return s;
}

// The three updates after the copy. Each leaves its value alone when it fails.
inline bool UpdateColumnPos(const PanoTick& t, PanoHalf half, std::int64_t j,
                            long double& ColumnPos) {
  const long double divisor = t.SourceHeight * 2.0L + static_cast<long double>(j);
  const std::optional<long double> step = DivideExtended(t.Span, divisor);
  if (!step) return false;
  const std::optional<long double> stored =
      StoreReal48(half == PanoHalf::Left ? ColumnPos - *step : ColumnPos + *step);
  if (!stored) return false;
  ColumnPos = *stored;
  return true;
}

inline bool UpdateRowOffset(const PanoTick& t, long double Curve, long double& RowOffset) {
  const long double divisor = Curve * t.SourceHeight;
  const std::optional<long double> step = DivideExtended(RowOffset, divisor);
  if (!step) return false;
  const std::optional<long double> stored = StoreReal48(RowOffset - *step);
  if (!stored) return false;
  RowOffset = *stored;
  return true;
}

inline bool UpdateCurve(long double& Curve) {
  const std::optional<long double> stored = StoreReal48(Curve * kCurveShrink);
  if (!stored) return false;
  Curve = *stored;
  return true;
}

enum class PanoStepEnd : std::uint8_t {
  Done,          // every operation ran
  SourceFailed,  // the source row, the source column or the source index: nothing copied
  ViewFailed,    // the view index: nothing copied
  AfterCopy,     // the pixel was copied, then an update failed
};

// Whether a step tests its source index. The production renderer finds a half-row's source
// rows once for every PanoOffset, and tests the indexes when it copies.
enum class PanoSourceTest : std::uint8_t { Made, Skipped };

// One protected step j of view row y. A failing operation ends the step; what the step had
// updated before stays updated. `copy(sourceIndex, viewIndex)` moves the pixel.
template <PanoSourceTest test = PanoSourceTest::Made, typename Copy>
PanoStepEnd PanoStep(const PanoTick& t, PanoHalf half, std::int64_t y, std::int64_t j,
                     PanoRowState& s, Copy&& copy) {
  const std::optional<std::int32_t> sourceRow = RoundToInt32(t.SourceHeight * 0.5L - s.RowOffset);
  if (!sourceRow) return PanoStepEnd::SourceFailed;
  const std::optional<std::int32_t> column = RoundToInt32(s.ColumnPos);
  if (!column) return PanoStepEnd::SourceFailed;
  const std::int64_t sourceColumn = std::int64_t{*column} + t.PanoOffset;
  const std::int64_t sourceIndex = std::int64_t{*sourceRow} * t.sourceStride + sourceColumn;
  const std::int64_t centre = t.imgpanWidth / 2;
  const std::int64_t viewColumn = half == PanoHalf::Left ? centre - j : centre + j;
  const std::int64_t viewIndex = y * t.viewStride + viewColumn;
  if (test == PanoSourceTest::Made && !t.sourceBounds.Inside(sourceIndex))
    return PanoStepEnd::SourceFailed;
  if (!t.viewBounds.Inside(viewIndex)) return PanoStepEnd::ViewFailed;
  copy(sourceIndex, viewIndex);
  if (half == PanoHalf::Left) {
    if (!UpdateColumnPos(t, half, j, s.ColumnPos)) return PanoStepEnd::AfterCopy;
    if (!UpdateRowOffset(t, s.Curve, s.RowOffset)) return PanoStepEnd::AfterCopy;
  } else {
    if (!UpdateRowOffset(t, s.Curve, s.RowOffset)) return PanoStepEnd::AfterCopy;
    if (!UpdateColumnPos(t, half, j, s.ColumnPos)) return PanoStepEnd::AfterCopy;
  }
  if (!UpdateCurve(s.Curve)) return PanoStepEnd::AfterCopy;
  return PanoStepEnd::Done;
}
