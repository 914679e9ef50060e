// The production renderer against the literal one: the same view buffer, bit for bit, and
// the same PanoOffset, with every routine the processor offers, alone and with threads.
#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "fpucontrol.h"
#include "panoscene.h"
#include "panothreadpool.h"

namespace {

// One configuration: both buffers as raw memory with their row-0 offset and stride, so that
// views larger than the buffers, top-down rows and padded rows can all be made.
struct Case {
  std::string name;
  std::vector<std::uint32_t> source, view;
  std::int64_t sourceRow0 = 0, viewRow0 = 0;
  PanoTickInput input;
  std::int32_t PanoOffset = 0;

  PanoTickInput Input(std::vector<std::uint32_t>& viewMemory) const {
    PanoTickInput in = input;
    in.Source.Pixels = source.empty() ? nullptr : source.data() + sourceRow0;
    in.View.Pixels = viewMemory.empty() ? nullptr : viewMemory.data() + viewRow0;
    return in;
  }
};

// Memory for a buffer of the given shape; `topDown` puts row 0 first.
void Shape(std::vector<std::uint32_t>& memory, std::int64_t& row0, std::int32_t& stride,
           std::int32_t width, std::int32_t height, std::int32_t pitch, bool topDown) {
  memory.assign(static_cast<std::size_t>(std::max(pitch, 1)) * std::max(height, 1), 0);
  stride = topDown ? pitch : -pitch;
  row0 = topDown ? 0 : static_cast<std::int64_t>(std::max(height, 1) - 1) * pitch;
  (void)width;
}

Case MakeCase(std::string name, PanoSize img1, PanoSize imgpan, PanoSize source, PanoSize view,
              std::int32_t angle, std::int32_t stretch, std::int32_t speed, std::int32_t offset,
              std::mt19937_64& random, bool topDown = false, std::int32_t padding = 0) {
  Case c;
  c.name = std::move(name);
  c.input.img1 = img1;
  c.input.imgpan = imgpan;
  c.input.SlideAngle = angle;
  c.input.SlideStretch = stretch;
  c.input.ScrollSpeed = speed;
  c.PanoOffset = offset;
  c.input.Source.Width = source.Width;
  c.input.Source.Height = source.Height;
  c.input.View.Width = view.Width;
  c.input.View.Height = view.Height;
  Shape(c.source, c.sourceRow0, c.input.Source.Stride, source.Width, source.Height,
        source.Width + padding, topDown);
  Shape(c.view, c.viewRow0, c.input.View.Stride, view.Width, view.Height, view.Width, topDown);
  for (std::uint32_t& p : c.source) p = static_cast<std::uint32_t>(random());
  for (std::uint32_t& p : c.view) p = static_cast<std::uint32_t>(random());
  return c;
}

// The fixed corners: each one a way a step can fail or a sequence can end.
std::vector<Case> Corners() {
  std::mt19937_64 random(11);
  std::vector<Case> cases;
  const auto add = [&](auto&&... args) { cases.push_back(MakeCase(args..., random)); };
  add("angle 1", PanoSize{1200, 240}, PanoSize{600, 240}, PanoSize{1200, 240}, PanoSize{1200, 240},
      1, 0, 1, 0);
  add("angle 1, wide: RowOffset explodes and the source row fails", PanoSize{1200, 240},
      PanoSize{2400, 40}, PanoSize{1200, 240}, PanoSize{2400, 40}, 1, 0, 1, 7);
  add("Curve shrinks to zero far out", PanoSize{1000, 8}, PanoSize{21000, 3}, PanoSize{1000, 8},
      PanoSize{21000, 3}, 1, 0, 1, 0);
  add("the middle row: RowOffset stays 0 until Curve reaches 0 and 0 / 0 fails", PanoSize{1000, 4},
      PanoSize{18000, 2}, PanoSize{1000, 8}, PanoSize{18100, 2}, 1, 71500, 1, 0);
  add("img1.Height 0: every RowOffset update divides by zero", PanoSize{500, 0}, PanoSize{300, 20},
      PanoSize{500, 40}, PanoSize{500, 40}, 30, -100, 1, 3);
  add("view larger than both buffers", PanoSize{900, 200}, PanoSize{1400, 300}, PanoSize{900, 200},
      PanoSize{700, 150}, 2000, 0, 1, 0);
  add("view more than twice the buffer width", PanoSize{600, 60}, PanoSize{1300, 60},
      PanoSize{600, 60}, PanoSize{500, 60}, 900, 0, 1, 0);
  add("view buffer as wide as the view", PanoSize{1000, 120}, PanoSize{400, 120},
      PanoSize{1000, 120}, PanoSize{400, 120}, 2000, 0, 1, 0);
  add("view buffer one wider than the view", PanoSize{1000, 120}, PanoSize{400, 120},
      PanoSize{1000, 120}, PanoSize{401, 120}, 2000, 0, 1, 0);
  add("one-pixel-high view", PanoSize{1000, 100}, PanoSize{400, 1}, PanoSize{1000, 100},
      PanoSize{1000, 100}, 2000, 0, 1, 0);
  add("two-pixel-high view", PanoSize{1000, 100}, PanoSize{400, 2}, PanoSize{1000, 100},
      PanoSize{1000, 100}, 2000, 0, 1, 0);
  add("Span 0", PanoSize{1000, 100}, PanoSize{400, 100}, PanoSize{1000, 100}, PanoSize{1000, 100},
      2000, 800, 1, 0);
  add("Span negative", PanoSize{1000, 100}, PanoSize{400, 100}, PanoSize{1000, 100},
      PanoSize{1000, 100}, 700, 3000, 1, 0);
  add("Stretch -3000", PanoSize{1000, 100}, PanoSize{400, 100}, PanoSize{1000, 100},
      PanoSize{1000, 100}, 3000, -3000, -1, 0);
  add("offset wraps to the width", PanoSize{1000, 100}, PanoSize{400, 100}, PanoSize{1000, 100},
      PanoSize{1000, 100}, 2000, 0, -3, 1);
  add("offset at the width", PanoSize{1000, 100}, PanoSize{400, 100}, PanoSize{1000, 100},
      PanoSize{1000, 100}, 2000, 0, 1, 999);
  add("offset past the width", PanoSize{1000, 100}, PanoSize{400, 100}, PanoSize{1000, 100},
      PanoSize{1000, 100}, 2000, 0, 5, 998);
  add("odd width, narrow source", PanoSize{700, 90}, PanoSize{333, 90}, PanoSize{500, 60},
      PanoSize{700, 90}, 1500, 0, 1, 650);
  add("view one pixel wide", PanoSize{700, 90}, PanoSize{1, 90}, PanoSize{700, 90},
      PanoSize{700, 90}, 1500, 0, 1, 0);
  add("view buffer one pixel wide", PanoSize{700, 90}, PanoSize{10, 90}, PanoSize{700, 90},
      PanoSize{1, 90}, 1500, 0, 1, 0);
  add("no view buffer", PanoSize{700, 90}, PanoSize{100, 90}, PanoSize{700, 90}, PanoSize{0, 0},
      1500, 0, 1, 0);
  add("imgpan.Height 0", PanoSize{700, 90}, PanoSize{100, 0}, PanoSize{700, 90}, PanoSize{700, 90},
      1500, 0, 1, 0);
  cases.push_back(MakeCase("top-down rows", PanoSize{800, 100}, PanoSize{300, 100},
                           PanoSize{800, 100}, PanoSize{800, 100}, 2000, 0, 1, 0, random, true));
  cases.push_back(MakeCase("padded source rows", PanoSize{800, 100}, PanoSize{300, 100},
                           PanoSize{800, 100}, PanoSize{800, 100}, 2000, 0, 1, 0, random, false,
                           3));
  return cases;
}

// Random configurations around the viewer's own: sizes near each other, now and then a
// resized view, an extreme slider, a wrap point.
std::vector<Case> Randomized(int count, std::uint64_t seed) {
  std::mt19937_64 random(seed);
  const auto pick = [&](std::int64_t lo, std::int64_t hi) {
    return static_cast<std::int32_t>(std::uniform_int_distribution<std::int64_t>(lo, hi)(random));
  };
  std::vector<Case> cases;
  for (int i = 0; i < count; ++i) {
    const PanoSize img1{pick(1, 1200), pick(0, 4) == 0 ? pick(0, 3) : pick(1, 120)};
    PanoSize imgpan{pick(0, 600), pick(0, 3) == 0 ? pick(0, 3) : pick(1, 120)};
    if (pick(0, 3) == 0) imgpan.Height = img1.Height;
    PanoSize source = img1, view = img1;
    if (pick(0, 3) == 0) source = {pick(0, 1200), pick(0, 120)};
    if (pick(0, 3) == 0) view = {pick(0, 1) ? imgpan.Width : pick(0, 800), pick(0, 120)};
    const std::int32_t angle = pick(0, 2) == 0 ? pick(1, 12) : pick(1, 3000);
    std::int32_t stretch = pick(-3000, 3000);
    if (pick(0, 5) == 0 && imgpan.Height > 0)
      stretch = 2 * imgpan.Width * img1.Height / imgpan.Height;  // Span near 0
    const std::int32_t speed = pick(0, 3) == 0 ? pick(-60, 60) : pick(-2, 2);
    const std::int32_t offset = pick(0, 2) == 0 ? img1.Width - pick(-2, 2) : pick(-3, img1.Width);
    cases.push_back(MakeCase("random " + std::to_string(i), img1, imgpan, source, view, angle,
                             stretch, speed, offset, random, pick(0, 9) == 0));
  }
  return cases;
}

// Three ticks of the case in a row, each routine alone and with threads: with the sliders and
// sizes unchanged, the second tick makes the tables kept for the offset that moves and the
// third draws from them (the first may already, when the case before had the same sizes).
void ExpectSameAsLiteral(const Case& c, PanoThreadPool& pool) {
  SCOPED_TRACE(c.name);
  constexpr int kTicks = 3;
  std::vector<std::vector<std::uint32_t>> expected;
  std::vector<std::int32_t> expectedOffset;
  std::vector<PanoTickStatus> status;
  std::vector<std::uint32_t> literal = c.view;
  std::int32_t literalOffset = c.PanoOffset;
  for (int tick = 0; tick < kTicks; ++tick) {
    status.push_back(RenderPanoTickLiteral(c.Input(literal), literalOffset));
    expected.push_back(literal);
    expectedOffset.push_back(literalOffset);
  }
  for (const PanoKernel kernel : {PanoKernel::Sse2, PanoKernel::Avx2, PanoKernel::Avx512}) {
    if (!PanoKernelAvailable(kernel)) continue;
    for (PanoThreadPool* threads : {static_cast<PanoThreadPool*>(nullptr), &pool}) {
      std::vector<std::uint32_t> view = c.view;
      std::int32_t offset = c.PanoOffset;
      for (int tick = 0; tick < kTicks; ++tick) {
        SCOPED_TRACE(testing::Message()
                     << "routine " << static_cast<int>(kernel)
                     << (threads ? " with threads" : " alone") << ", tick " << tick);
        ASSERT_EQ(RenderPanoTick(c.Input(view), offset, {kernel, threads}), status[tick]);
        ASSERT_EQ(offset, expectedOffset[tick]);
        ASSERT_TRUE(view == expected[tick]) << "the view buffers differ";
      }
    }
  }
}

TEST(PanoProduction, SameAsLiteralInTheCorners) {
  PanoThreadPool pool(4);
  for (const Case& c : Corners()) ExpectSameAsLiteral(c, pool);
}

TEST(PanoProduction, SameAsLiteralOnRandomConfigurations) {
  PanoThreadPool pool(3);
  for (const Case& c : Randomized(120, 20240611)) ExpectSameAsLiteral(c, pool);
}

TEST(PanoProduction, SameAsLiteralTickAfterTick) {
  // The tables kept between ticks must follow slider and size changes.
  PanoScene literal(1500, 300, 1500, 300), production(1500, 300, 1500, 300);
  PanoThreadPool pool(4);
  for (int tick = 0; tick < 6; ++tick) {
    for (PanoScene* s : {&literal, &production}) {
      s->input.img1 = {1500, 300};
      s->input.imgpan = {700, tick == 5 ? 250 : 300};
      s->input.SlideAngle = tick < 3 ? 2000 : 1;
      s->input.SlideStretch = tick == 4 ? -3000 : 0;
    }
    ASSERT_EQ(RenderPanoTickLiteral(literal.Input(), literal.PanoOffset), PanoTickStatus::Drawn);
    ASSERT_EQ(RenderPanoTick(production.Input(), production.PanoOffset,
                             {PanoKernel::Auto, tick % 2 ? &pool : nullptr}),
              PanoTickStatus::Drawn);
    ASSERT_EQ(production.PanoOffset, literal.PanoOffset) << tick;
    ASSERT_TRUE(production.view.memory == literal.view.memory) << tick;
  }
}

TEST(PanoProduction, SameAsLiteralWhileOnlyTheOffsetMoves) {
  // What the production renderer keeps between ticks of unchanged sliders and sizes must hold
  // for every PanoOffset and every source: a source narrower and lower than img1 makes steps
  // fail at places that move with the offset; the speeds jump across the wrap points, and the
  // source buffer is replaced by another of the same size halfway, later by a wider one. In the
  // second scene the rows of Angle 1 over a picture 4 rows high swing out of the source within
  // a few steps and grow beyond the vector routines' range further on, where exact steps take
  // the rows over. In the third, half-rows long enough for their source rows to change every
  // few steps at their outer ends are copied from the kept groups for their first steps and
  // drawn by the routine after them.
  struct Scene {
    PanoSize source, view, img1, imgpan;
    std::int32_t angle;
  };
  const Scene scenes[] = {{{700, 150}, {900, 200}, {900, 200}, {400, 200}, 300},
                          {{700, 4}, {900, 4}, {900, 4}, {400, 4}, 1},
                          {{1100, 180}, {1500, 200}, {1500, 200}, {1300, 200}, 2000}};
  PanoThreadPool pool(4);
  const std::int32_t speeds[] = {1, 3, 440, 455, 1, -2, -1, 899, 7, 1};
  for (const Scene& scene : scenes) {
    PanoScene literal(scene.source.Width, scene.source.Height, scene.view.Width, scene.view.Height);
    PanoScene production = literal;
    for (int tick = 0; tick < 10; ++tick) {
      for (PanoScene* s : {&literal, &production}) {
        s->input.img1 = scene.img1;
        s->input.imgpan = scene.imgpan;
        s->input.SlideAngle = scene.angle;
        s->input.ScrollSpeed = speeds[tick];
        if (tick == 5)
          for (std::uint32_t& pixel : s->source.memory) pixel ^= 0x00FF00FFu;
        if (tick == 7) {
          // A source of another width: its rows lie elsewhere.
          s->source = BottomUpBitmap(scene.source.Width + 20, scene.source.Height, 0);
          for (int y = 0; y < s->source.height; ++y)
            for (int x = 0; x < s->source.width; ++x) s->source.At(x, y) = SourcePixel(x, y);
        }
      }
      ASSERT_EQ(RenderPanoTickLiteral(literal.Input(), literal.PanoOffset), PanoTickStatus::Drawn);
      ASSERT_EQ(RenderPanoTick(production.Input(), production.PanoOffset,
                               {PanoKernel::Auto, tick % 3 == 1 ? &pool : nullptr}),
                PanoTickStatus::Drawn);
      ASSERT_EQ(production.PanoOffset, literal.PanoOffset) << tick;
      ASSERT_TRUE(production.view.memory == literal.view.memory) << tick;
    }
  }
}

TEST(PanoProduction, RefusesAnFpuNotRoundingToNearest) {
  PanoScene scene;
  const unsigned saved = _mm_getcsr();
  _mm_setcsr((saved & ~0x6000u) | 0x2000u);  // round down
  const PanoTickStatus status = RenderPanoTick(scene.Input(), scene.PanoOffset);
  _mm_setcsr(saved);
  EXPECT_EQ(status, PanoTickStatus::ArithmeticNotExact);
  EXPECT_EQ(scene.PanoOffset, 0);
}

}  // namespace
