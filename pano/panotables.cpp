// The exact values a half-row's steps share in every row, and the rows' starting RowOffset.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

#include "panotables.h"

namespace panofast {

void BuildChain(HalfChain& c, const PanoTick& t, PanoHalf half) {
  c.valid = false;
  c.ColumnPos.clear();
  c.Curve.clear();
  c.roundedColumn.clear();
  c.factor.clear();
  c.midLow.clear();
  c.midSpan.clear();
  c.shapes.clear();
  const std::int64_t steps = std::max<std::int64_t>(t.LastStep(half) + 1, 0);
  long double ColumnPos = t.Span, Curve = StartingCurve(t, half);
  std::int64_t j = 0;
  for (; j < steps; ++j) {
    c.ColumnPos.push_back(ColumnPos);
    c.Curve.push_back(Curve);
    const std::optional<std::int32_t> column = RoundToInt32(ColumnPos);
    const long double divisor = Curve * t.SourceHeight;
    long double nextColumnPos = ColumnPos, nextCurve = Curve;
    if (!column || divisor == 0.0L || !UpdateColumnPos(t, half, j, nextColumnPos) ||
        !UpdateCurve(nextCurve))
      break;
    c.roundedColumn.push_back(*column);
    c.factor.emplace_back();
    c.midLow.emplace_back();
    c.midSpan.emplace_back();
    PanoKernelStepFor(divisor, c.factor.back(), c.midLow.back(), c.midSpan.back());
    ColumnPos = nextColumnPos;
    Curve = nextCurve;
  }
  if (j == steps) {
    c.ColumnPos.push_back(ColumnPos);
    c.Curve.push_back(Curve);
  }
  c.clean = static_cast<std::int32_t>(j);
  for (std::int32_t first = 0; first + kPanoGroupSteps <= c.clean; first += kPanoGroupSteps)
    c.shapes.push_back(PanoGroupShapeOf(c.roundedColumn.data() + first, half == PanoHalf::Left));
  c.Span = t.Span;
  c.SourceHeight = t.SourceHeight;
  c.SlideAngle = t.SlideAngle;
  c.imgpanWidth = t.imgpanWidth;
  c.valid = true;
}

void BuildRowStarts(RowStarts& r, const PanoTick& t) {
  r.valid = false;
  r.RowOffset.clear();
  long double RowLevel = FirstRowLevel(t);
  for (std::int64_t y = 0; y <= t.LastRow(); ++y)
    r.RowOffset.push_back(SetUpPanoRow(t, PanoHalf::Left, RowLevel).RowOffset);
  r.img1Height = t.img1Height;
  r.imgpanHeight = t.imgpanHeight;
  r.valid = true;
}

}  // namespace panofast

void PanoKernelStepFor(long double divisor, double& factor, std::int64_t& midLow,
                       std::int64_t& midSpan) {
  const double inverse = 1.0 / static_cast<double>(divisor);
  factor = 1.0 - inverse;
  // eps <= (|d| + |r| x |inverse|) x kPanoBoundPerUnit and |r| <= |d| / (|factor| (1 - 2^-52)),
  // so eps / |d| is at most perUnit, and d's last place is more than |d| x 2^-53. Worked out
  // in extended and rounded up, so that the roundings here only widen the bound.
  constexpr long double kBound = kPanoBoundPerUnit;
  std::int64_t units = 4096;  // never sure
  if (factor != 0.0) {
    const long double perUnit =
        kBound + std::fabs(static_cast<long double>(inverse)) * kBound /
                     (std::fabs(static_cast<long double>(factor)) * (1.0L - 0x1p-52L));
    const long double places = perUnit * 0x1p53L * (1.0L + 0x1p-60L);
    if (places < 2048.0L) units = static_cast<std::int64_t>(places);  // |m - 0x1000| > units
  }
  midLow = 0x1000 - units;
  midSpan = 2 * units;
}
