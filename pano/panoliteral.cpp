// The literal renderer: the tick exactly as its rules go, one operation after the other.
#include "fpucontrol.h"
#include "panostep.h"
#include "panotick.h"

// A failed control check leaves PanoOffset untouched, while a failed setup has already added the
// scroll speed to it.
PanoTickStatus RenderPanoTickLiteral(const PanoTickInput& input, std::int32_t& PanoOffset,
                                     PanoTraceFunction trace, void* traceContext) {
  if (!ExtendedControlIsExact()) return PanoTickStatus::ArithmeticNotExact;
  const std::optional<PanoTick> tick = SetUpPanoTick(input, PanoOffset);
  if (!tick) return PanoTickStatus::SetupFailed;
  const PanoTick& t = *tick;
  const auto copy = [&t](std::int64_t sourceIndex, std::int64_t viewIndex) {
    t.view[viewIndex] = t.source[sourceIndex];
  };
  for (const PanoHalf half : {PanoHalf::Left, PanoHalf::Right}) {
    long double RowLevel = FirstRowLevel(t);
    for (std::int64_t y = 0; y <= t.LastRow(); ++y) {
      PanoRowState s = SetUpPanoRow(t, half, RowLevel);
      for (std::int64_t j = 0; j <= t.LastStep(half); ++j) {
        // The trace sees the state before the step changes it.
        if (trace)
          trace(traceContext, {half == PanoHalf::Right, y, j, s.RowOffset, s.ColumnPos, s.Curve});
        // The step's result is not looked at: a failed step ends nothing here, and the next one
        // goes on from the state it left in s.
        PanoStep(t, half, y, j, s, copy);
      }
    }
  }
  return PanoTickStatus::Drawn;
}
