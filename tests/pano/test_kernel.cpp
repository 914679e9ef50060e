// The vector routines on their own: RowOffset chains of many magnitudes against the same chain
// computed in extended, step by step, and the lane ends the exact step can ask for; the copies
// of a half-row's groups and of a block's steps against what their tables say.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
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
      // Every third block from step 0, the others from further on, some lanes limited to it.
      b.start = trial % 3 == 0 ? 0 : std::uniform_int_distribution<int>(1, 300)(random);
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
        b.end[lane] =
            std::uniform_int_distribution<int>(b.start + (lane % 8 == 7 ? 0 : 1), count)(random);
      }
      const std::vector<std::int32_t> limits(b.end, b.end + kPanoBlockRows);
      routine.kernel(chain.steps, b);
      unsure += exact.calls;
      for (int lane = 0; lane < kPanoBlockRows; ++lane) {
        // Beyond the routines' range the exact step takes the row over.
        long double r = start[lane];
        std::vector<std::int32_t> rows(b.start);
        int j = b.start;
        for (; j < limits[lane]; ++j) {
          rows.push_back(RoundToInt32(-r).value());
          const long double next = StoreReal48(r - r / chain.divisor[j]).value();
          if (std::fabs(next) > kPanoRowOffsetLimit) break;
          r = next;
        }
        const bool handedOver = j < limits[lane];
        ASSERT_EQ(b.how[lane], handedOver ? kPanoLaneHandedOver : kPanoLaneReachedLimit);
        ASSERT_EQ(b.end[lane], std::max(j, b.start));
        if (!handedOver) {
          ASSERT_EQ(b.rowOffset[lane], static_cast<double>(r)) << "lane " << lane;
        }
        const int staged = handedOver ? j + 1 : std::max(j, b.start);
        if (b.start > 0) {
          ASSERT_EQ(buffers.At(lane, b.start - 1), -1);
        }
        for (int i = b.start; i < staged; ++i)
          ASSERT_EQ(buffers.At(lane, i), rows[i]) << "step " << i;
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

// Pixels that end where a page nobody may read begins: a read past the last one faults.
class GuardedPixels {
 public:
  explicit GuardedPixels(std::size_t count) : page_(sysconf(_SC_PAGESIZE)) {
    bytes_ = (count * 4 + page_ - 1) / page_ * page_ + page_;
    void* memory =
        mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) return;
    base_ = static_cast<char*>(memory);
    mprotect(base_ + bytes_ - page_, page_, PROT_NONE);
    pixels_ = reinterpret_cast<std::uint32_t*>(base_ + bytes_ - page_) - count;
  }
  ~GuardedPixels() {
    if (base_ != nullptr) munmap(base_, bytes_);
  }
  std::uint32_t* pixels() const { return pixels_; }

 private:
  std::size_t page_, bytes_ = 0;
  char* base_ = nullptr;
  std::uint32_t* pixels_ = nullptr;
};

TEST(PanoKernel, GroupCopiesReadOnlyTheGroupsPixelsAndStopWhereTheyLeaveTheSource) {
  using GroupCopy = std::int32_t (*)(const PanoGroupCopy&, std::int32_t, std::int32_t);
  std::vector<GroupCopy> copies = {PanoCopyGroups};
  if (PanoKernelAvailable(PanoKernel::Avx2)) copies.push_back(PanoCopyGroupsAvx2);
  if (PanoKernelAvailable(PanoKernel::Avx512)) copies.push_back(PanoCopyGroupsAvx512);
  std::mt19937_64 random(11);
  const auto pick = [&random](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  constexpr int kWidth = 600, kRows = 3, kGroups = 4, kCentre = 70;
  GuardedPixels source(kWidth * kRows);
  ASSERT_NE(source.pixels(), nullptr);
  for (int i = 0; i < kWidth * kRows; ++i) source.pixels()[i] = 0x01000000u + i;
  // Columns move by 0 to `most` a step, up or down: at most 2, a group's lie within 32 pixels;
  // beyond, some do not and the group is gathered.
  int unmasked = 0;
  for (const int most : {0, 1, 2, 3, 5}) {
    for (int trial = 0; trial < 300; ++trial) {
      const bool left = trial % 2 == 0, down = trial % 4 >= 2;
      std::vector<std::int32_t> column(kGroups * kPanoGroupSteps);
      int at = 0;
      for (std::int32_t& c : column) {
        c = at;
        at += pick(0, most) * (down ? -1 : 1);
      }
      // Now and then the highest pixel read is the source's last: the guard page follows it.
      const auto [lowest, highest] = std::minmax_element(column.begin(), column.end());
      const int shift =
          trial % 3 == 0 ? kWidth - 1 - *highest : pick(-*lowest, kWidth - 1 - *highest);
      for (std::int32_t& c : column) c += shift;
      // The tables hold columns before PanoOffset is added.
      const int offset = trial % 7;
      std::vector<std::int32_t> shown = column;
      for (std::int32_t& c : shown) c -= offset;
      std::vector<PanoGroupShape> shapes;
      std::vector<PanoGroupRows> rows;
      std::vector<std::int32_t> rowOfStep(column.size());
      for (int k = 0; k < kGroups; ++k) {
        shapes.push_back(PanoGroupShapeOf(shown.data() + k * kPanoGroupSteps, left));
        const bool two = pick(0, 1) == 1;
        const std::int32_t a = kWidth * pick(0, kRows - 1), b = kWidth * pick(0, kRows - 1);
        const int split = pick(1, kPanoGroupSteps - 1);
        PanoGroupRows g{a, two ? b : a, 0};
        for (int i = 0; i < kPanoGroupSteps; ++i) {
          const int lane = left ? kPanoGroupSteps - 1 - i : i;
          std::int32_t& row = rowOfStep[k * kPanoGroupSteps + i];
          row = two && i >= split ? b : a;
          if (two && i >= split) g.later |= static_cast<std::uint16_t>(1u << lane);
        }
        rows.push_back(g);
      }
      // With the source made to end past every pixel the groups before `stop` may read but
      // below one that group `stop` reads, the copy stops there.
      int stop = trial % 5 == 4 ? pick(0, kGroups - 1) : kGroups;
      std::int64_t high = kWidth * kRows - 1;
      if (stop < kGroups) {
        high = 0;
        for (int k = 0; k < stop; ++k) {
          const std::int32_t* const group = rowOfStep.data() + k * kPanoGroupSteps;
          high = std::max<std::int64_t>(
              high, *std::max_element(group, group + kPanoGroupSteps) + shapes[k].high + offset);
        }
        std::int64_t greatest = 0;
        for (int i = stop * kPanoGroupSteps; i < (stop + 1) * kPanoGroupSteps; ++i)
          greatest = std::max<std::int64_t>(greatest, rowOfStep[i] + column[i]);
        if (greatest <= high) stop = kGroups, high = kWidth * kRows - 1;
      }
      std::vector<std::uint32_t> expected(2 * kCentre + 1, 0xEEEEEEEEu);
      for (int j = 0; j < stop * kPanoGroupSteps; ++j)
        expected[kCentre + (left ? -j : j)] = source.pixels()[rowOfStep[j] + column[j]];
      for (const GroupCopy copy : copies) {
        std::vector<std::uint32_t> view(expected.size(), 0xEEEEEEEEu);
        PanoGroupCopy c{};
        c.source = source.pixels();
        c.offset = offset;
        c.high = high;
        c.shapes = shapes.data();
        c.rows = rows.data();
        c.centre = view.data() + kCentre;
        c.left = left;
        // Lines asked for ahead are a hint: nothing more is read for them.
        c.aheadRows = rows.data();
        c.aheadCentre = view.data() + kCentre;
        c.aheadEnd = trial % 2 == 0 ? kGroups : 0;
        ASSERT_EQ(copy(c, 0, kGroups), stop) << "most " << most << ", trial " << trial;
        ASSERT_EQ(view, expected) << "most " << most << ", trial " << trial;
        // Where every load a group may make unmasked lies inside, the copy neither tests nor
        // masks, and copies the same.
        std::int64_t reachLow = 0, reachHigh = -1;
        for (int k = 0; k < kGroups; ++k) {
          const PanoGroupRows& g = rows[k];
          const std::int64_t least = std::int64_t{std::min(g.a, g.b)} + shapes[k].low + offset;
          const std::int64_t greatest =
              std::int64_t{std::max(g.a, g.b)} + shapes[k].low + shapes[k].reach + offset;
          reachLow = k == 0 ? least : std::min(reachLow, least);
          reachHigh = k == 0 ? greatest : std::max(reachHigh, greatest);
        }
        if (stop < kGroups || reachLow < 0 || reachHigh > high) continue;
        std::fill(view.begin(), view.end(), 0xEEEEEEEEu);
        c.inside = true;
        ASSERT_EQ(copy(c, 0, kGroups), kGroups) << "most " << most << ", trial " << trial;
        ASSERT_EQ(view, expected) << "most " << most << ", trial " << trial;
        ++unmasked;
      }
    }
  }
  EXPECT_GT(unmasked, 300);  // the unmasked copies were tried
}

// A block's steps copied from their indexes, with the rows taking turns: each lane from its
// own start below its own count, from the staging layout (lanes side by side) or a row each,
// with PanoOffset added and the indexes tested, and each lane known to be inside copied
// without the tests.
TEST(PanoKernel, BlockCopiesTakeEachLanesStepsAndEndALaneAtItsFirstIndexOutside) {
  std::mt19937_64 random(5);
  const auto pick = [&random](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  constexpr int kWidth = 300, kRows = 8, kSteps = 200, kPitch = 2 * kSteps + 1;
  std::vector<std::uint32_t> source(kWidth * kRows);
  for (int i = 0; i < kWidth * kRows; ++i) source[i] = 0x02000000u + i;
  for (int trial = 0; trial < 200; ++trial) {
    const int lanes = pick(1, kPanoBlockRows);
    const bool left = trial % 2 == 0, staged = trial % 3 == 0, tested = !staged || trial % 4 == 1;
    // Now and then the bounds leave out the last row, and the lanes that read it end there.
    const std::int64_t high = trial % 5 == 0 ? kWidth * (kRows - 1) - 1 : kWidth * kRows - 1;
    std::vector<std::int32_t> indexes(std::size_t{kPanoBlockRows} * kSteps);
    std::vector<std::uint32_t> view(std::size_t{kPanoBlockRows} * kPitch, 0xEEEEEEEEu);
    std::vector<std::uint32_t> expected = view;
    PanoCopyBlock c{};
    c.source = source.data();
    c.stride = staged ? kPanoBlockRows : 1;
    c.offset = tested ? pick(-5, 5) : 0;
    c.tested = tested;
    c.high = high;
    c.lanes = lanes;
    c.left = left;
    std::vector<std::int32_t> end(lanes);
    for (int lane = 0; lane < lanes; ++lane) {
      std::int32_t* const index = indexes.data() + (staged ? lane : lane * kSteps);
      c.index[lane] = index;
      c.centre[lane] = view.data() + lane * kPitch + kSteps;
      c.start[lane] = pick(0, 80);
      c.count[lane] = std::max(c.start[lane], pick(0, kSteps));
      c.inside[lane] = true;
      end[lane] = c.count[lane];
      for (int i = c.start[lane]; i < c.count[lane]; ++i) {
        const std::int32_t at = kWidth * pick(0, kRows - 1) + pick(5, kWidth - 6);
        index[i * c.stride] = static_cast<std::int32_t>(at - c.offset);
        const bool outside = at > high;
        c.inside[lane] = c.inside[lane] && !outside;
        if (tested && outside && end[lane] == c.count[lane]) end[lane] = i;
      }
      // A lane that is inside may be marked as not known to be: it is copied the same.
      if (c.inside[lane] && pick(0, 1) == 0) c.inside[lane] = false;
      for (int i = c.start[lane]; i < end[lane]; ++i)
        expected[lane * kPitch + kSteps + (left ? -i : i)] = source[index[i * c.stride] + c.offset];
    }
    PanoCopyStaged(c);
    ASSERT_EQ(view, expected) << "trial " << trial;
    for (int lane = 0; lane < lanes; ++lane)
      ASSERT_EQ(c.count[lane], end[lane]) << "trial " << trial << ", lane " << lane;
  }
}

}  // namespace
