// The vector routines on their own: RowOffset chains of many magnitudes against the same chain
// computed in extended, step by step, and the lane ends the exact step can ask for.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "panokernel.h"
#include "panotick.h"
#include "real48.h"

namespace {

using Kernel = void (*)(const PanoKernelSteps&, PanoKernelBlock&);

struct Routine {
  PanoKernel kind;
  Kernel kernel;
};

const Routine kRoutines[] = {{PanoKernel::Sse2, PanoKernelSse2},
                             {PanoKernel::Avx2, PanoKernelAvx2},
                             {PanoKernel::Avx512, PanoKernelAvx512}};

// Steps with the given divisors (Curve x SourceHeight); SourceHeight x 0.5 is 0, so a step
// reads source row Round(-RowOffset).
struct Chain {
  std::vector<long double> divisor;
  std::vector<double> factor;
  std::vector<std::int64_t> midLow, midSpan;
  PanoKernelSteps steps{};

  explicit Chain(std::vector<long double> divisors) : divisor(std::move(divisors)) {
    const int count = static_cast<int>(divisor.size());
    factor.resize(count);
    midLow.resize(count);
    midSpan.resize(count);
    for (int j = 0; j < count; ++j) {
      PanoKernelStepFor(divisor[j], factor[j], midLow[j], midSpan[j]);
    }
    steps.factor = factor.data();
    steps.midLow = midLow.data();
    steps.midSpan = midSpan.data();
    steps.count = count;
    steps.sourceStride = 1;  // the staged value is the row itself
  }
};

// Curve x SourceHeight as a half-row has them.
std::vector<long double> Shrinking(int count, long double curve, long double height) {
  std::vector<long double> d;
  for (int j = 0; j < count; ++j) {
    d.push_back(curve * height);
    curve = StoreReal48(curve * kCurveShrink).value();
  }
  return d;
}

// Divisors just above 1, as where a small Angle's Curve x SourceHeight passes 1: r / P is
// then nearly r, and the double result can round differently from the extended one far from
// any midpoint of its own. Full 64-bit divisors, alternating with a growing factor so that
// RowOffset neither vanishes nor explodes.
std::vector<long double> NearOne(int count, std::mt19937_64& random) {
  std::vector<long double> d;
  for (int j = 0; j < count; ++j) {
    const long double fraction = std::ldexp(static_cast<long double>(random()), -64);
    d.push_back(j % 2 ? -(1.5L + fraction) : 1.01L + fraction / 8);
  }
  return d;
}

// Each lane stages up to 1000 steps, -1 where it staged none.
struct Buffers {
  std::vector<std::int32_t> staged = std::vector<std::int32_t>(kPanoBlockRows * 1000, -1);

  void Attach(PanoKernelBlock& b) { b.staged = staged.data(); }
  // The source row lane's step j staged.
  std::int32_t At(int lane, int j) const { return staged[j * kPanoBlockRows + lane]; }
};

// The exact step as the production renderer takes it, for the chain alone; the lane
// `failing` fails at its source.
struct Exact {
  const Chain* chain;
  Buffers* buffers;
  int failing = -1;
  int calls = 0;
  static int Step(void* context, int lane, int j, double* rowOffset) {
    Exact& e = *static_cast<Exact*>(context);
    ++e.calls;
    if (lane == e.failing) return kPanoExactSourceFailed;
    const long double r = *rowOffset;
    e.buffers->staged[j * kPanoBlockRows + lane] = RoundToInt32(-r).value_or(0);
    const std::optional<long double> next = StoreReal48(r - r / e.chain->divisor[j]);
    if (!next || std::fabs(*next) > kPanoRowOffsetLimit) return kPanoExactHandedOver;
    *rowOffset = static_cast<double>(*next);
    return kPanoExactDone;
  }
};

TEST(PanoKernel, RowOffsetChainsMatchTheExtendedOnesStepByStep) {
  std::mt19937_64 random(7);
  for (const Routine& routine : kRoutines) {
    if (!PanoKernelAvailable(routine.kind)) continue;
    SCOPED_TRACE(static_cast<int>(routine.kind));
    int unsure = 0;
    for (int trial = 0; trial < 32; ++trial) {
      const long double curve = std::uniform_real_distribution<double>(0.1, 600.0)(random);
      const long double height = std::uniform_int_distribution<int>(1, 1200)(random);
      const int count = 700;
      const Chain chain(trial % 2 ? Shrinking(count, StoreReal48(curve).value(), height)
                                  : NearOne(count, random));
      Buffers buffers;
      Exact exact{&chain, &buffers};
      PanoKernelBlock b{};
      b.lanes = kPanoBlockRows;
      buffers.Attach(b);
      b.exact = Exact::Step;
      b.context = &exact;
      std::vector<long double> start(kPanoBlockRows);
      for (int lane = 0; lane < kPanoBlockRows; ++lane) {
        const double scale = std::ldexp(1.0, std::uniform_int_distribution<int>(-40, 18)(random));
        start[lane] =
            lane == 0 ? 0.0L
                      : StoreReal48(std::uniform_real_distribution<double>(-1, 1)(random) * scale)
                            .value();
        b.rowOffset[lane] = static_cast<double>(start[lane]);
        b.end[lane] = std::uniform_int_distribution<int>(1, count)(random);
      }
      const std::vector<std::int32_t> limits(b.end, b.end + kPanoBlockRows);
      routine.kernel(chain.steps, b);
      unsure += exact.calls;
      for (int lane = 0; lane < kPanoBlockRows; ++lane) {
        // Beyond the routines' range the exact step takes the row over.
        long double r = start[lane];
        std::vector<std::int32_t> rows;
        int j = 0;
        for (; j < limits[lane]; ++j) {
          rows.push_back(RoundToInt32(-r).value());
          const long double next = StoreReal48(r - r / chain.divisor[j]).value();
          if (std::fabs(next) > kPanoRowOffsetLimit) break;
          r = next;
        }
        const bool handedOver = j < limits[lane];
        ASSERT_EQ(b.how[lane], handedOver ? kPanoLaneHandedOver : kPanoLaneReachedLimit);
        ASSERT_EQ(b.end[lane], j);
        if (!handedOver) {
          ASSERT_EQ(b.rowOffset[lane], static_cast<double>(r)) << "lane " << lane;
        }
        const int staged = handedOver ? j + 1 : j;
        for (int i = 0; i < staged; ++i) ASSERT_EQ(buffers.At(lane, i), rows[i]) << "step " << i;
        if (staged < count) {
          ASSERT_EQ(buffers.At(lane, staged), -1);
        }
      }
    }
    // Some steps come close enough to a rounding midpoint to need the exact step.
    EXPECT_GT(unsure, 0);
  }
}

TEST(PanoKernel, LanesEndWhereTheExactStepEndsThemOrAtTheirLimits) {
  for (const Routine& routine : kRoutines) {
    if (!PanoKernelAvailable(routine.kind)) continue;
    SCOPED_TRACE(static_cast<int>(routine.kind));
    // Lanes 0 and 1 start beyond the routines' range, so their first step is the exact one's:
    // lane 0's update overflows, lane 1 fails at its source. Lane 2 runs to its limit.
    const Chain chain(Shrinking(400, 1e-30L, 1.0L));
    Buffers buffers;
    Exact exact{&chain, &buffers, 1};
    PanoKernelBlock b{};
    b.lanes = 3;
    buffers.Attach(b);
    b.exact = Exact::Step;
    b.context = &exact;
    const double rowOffsets[] = {0x1p100, 0x1p30, 0.0};
    const std::int32_t limits[] = {400, 400, 120};
    for (int lane = 0; lane < 3; ++lane) {
      b.rowOffset[lane] = rowOffsets[lane];
      b.end[lane] = limits[lane];
    }
    routine.kernel(chain.steps, b);
    EXPECT_EQ(b.how[0], kPanoLaneHandedOver);
    EXPECT_EQ(b.end[0], 0);  // step 0 staged its row, then its update overflowed
    EXPECT_NE(buffers.At(0, 0), -1);
    EXPECT_EQ(buffers.At(0, 1), -1);
    EXPECT_EQ(b.how[1], kPanoLaneSourceFailed);
    EXPECT_EQ(b.end[1], 0);
    EXPECT_EQ(buffers.At(1, 0), -1);
    EXPECT_EQ(b.how[2], kPanoLaneReachedLimit);
    EXPECT_EQ(b.end[2], 120);
    EXPECT_EQ(b.rowOffset[2], 0.0);
    for (int j = 0; j < 120; ++j) ASSERT_EQ(buffers.At(2, j), 0);
    EXPECT_EQ(buffers.At(2, 120), -1);
  }
}

}  // namespace
