// The plain copies to the view: a block's staged pixels, and a half-row's groups.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

#include "panokernel.h"

namespace {

// A block copy with the layout of its indexes and its side known when compiled: kStride is the
// indexes' stride, or 0 where the block's own is taken.
template <std::ptrdiff_t kStride, bool left>
struct Turns {
  PanoCopyBlock& c;

  std::ptrdiff_t Stride() const { return kStride != 0 ? kStride : c.stride; }
  std::int64_t Index(int lane, std::int32_t i) const {
    return std::int64_t{c.index[lane][i * Stride()]} + c.offset;
  }
  std::uint32_t* Place(int lane, std::int32_t i) const {
    return left ? c.centre[lane] - i : c.centre[lane] + i;
  }

  // Steps first to last - 1 of one lane, up to the first whose index lies outside; returns that
  // step, or `last`.
  std::int32_t CopyLane(int lane, std::int32_t first, std::int32_t last) const {
    const std::uint32_t* const source = c.source;
    const std::int32_t* const from = c.index[lane];
    const std::ptrdiff_t stride = Stride();
    const std::int64_t offset = c.offset;
    std::uint32_t* const to = c.centre[lane];
    if (!c.tested || c.inside[lane]) {
#pragma GCC unroll 8
      for (std::int32_t i = first; i < last; ++i)
        to[left ? -i : i] = source[std::int64_t{from[i * stride]} + offset];
      return last;
    }
    for (std::int32_t i = first; i < last; ++i) {
      const std::int64_t index = std::int64_t{from[i * stride]} + offset;
      if (index < c.low || index > c.high) return i;
      to[left ? -i : i] = source[index];
    }
    return last;
  }

  // Asks for the source lines and view lines of a lane's steps from `first` below `last`, of
  // every eighth step. Always inlined: as a call of its own, the compiler finds it without
  // effect and drops it.
  [[gnu::always_inline]] void AskForSteps(int lane, std::int32_t first, std::int32_t last) const {
    for (std::int32_t i = first; i < last; i += 8) {
      __builtin_prefetch(c.source + Index(lane, i));
      __builtin_prefetch(Place(lane, i), 1);
    }
  }

  void Copy() const {
    constexpr std::int32_t kTile = kPanoTurnSteps;
    std::int32_t least = std::numeric_limits<std::int32_t>::max(), most = 0;
    for (int lane = 0; lane < c.lanes; ++lane)
      if (c.start[lane] < c.count[lane]) {
        least = std::min(least, c.start[lane]);
        most = std::max(most, c.count[lane]);
      }
    if (most == 0) return;  // no lane has steps
    // The first turn has none before it to ask for its lines: all lanes ask at once.
    for (int lane = 0; lane < c.lanes; ++lane)
      AskForSteps(lane, c.start[lane], std::min(c.count[lane], least + kTile));
    for (std::int32_t first = least; first < most; first += kTile)
      for (int lane = 0; lane < c.lanes; ++lane) {
        const std::int32_t next = first + kTile;
        if (Stride() == 1)
          for (std::int32_t i = std::max(next + kTile, c.start[lane]);
               i < std::min(c.count[lane], next + 2 * kTile); i += 16)
            __builtin_prefetch(c.index[lane] + i);
        AskForSteps(lane, std::max(next, c.start[lane]), std::min(c.count[lane], next + kTile));
        const std::int32_t begin = std::max(first, c.start[lane]),
                           stop = std::min(c.count[lane], next);
        if (begin < stop) {
          const std::int32_t reached = CopyLane(lane, begin, stop);
          if (reached < stop) c.count[lane] = reached;  // the lane ends there
        }
      }
  }
};

}  // namespace

// The lanes take turns every 64 steps: the indexes' lines of those steps stay at hand for all
// of them, and each lane reads on along its source row. The indexes of a lane's next turn are
// known already, so its source lines and view lines are asked for one turn ahead, and the lines
// of a row's own indexes two turns ahead: with 32 rows read side by side the processor does
// not see them coming. The row cache's layout, a row each, is the one every tick copies.
void PanoCopyStaged(PanoCopyBlock& c) {
  if (c.stride == 1)
    c.left ? Turns<1, true>{c}.Copy() : Turns<1, false>{c}.Copy();
  else
    c.left ? Turns<0, true>{c}.Copy() : Turns<0, false>{c}.Copy();
}

PanoGroupShape PanoGroupShapeOf(const std::int32_t* columns, bool left) {
  PanoGroupShape shape;
  const auto [low, high] = std::minmax_element(columns, columns + kPanoGroupSteps);
  shape.low = *low;
  shape.high = *high;
  for (int lane = 0; lane < kPanoGroupSteps; ++lane)
    shape.offset[lane] = static_cast<std::int32_t>(
        std::int64_t{columns[left ? kPanoGroupSteps - 1 - lane : lane]} - *low);
  // Pixels 0 to high - low from the least column on, where they are fewer than 32.
  const std::int64_t span = std::int64_t{*high} - *low;
  const std::uint32_t wanted =
      span < 32 ? static_cast<std::uint32_t>((std::uint64_t{2} << span) - 1) : 0;
  shape.lowLoad = static_cast<std::uint16_t>(wanted);
  shape.highLoad = static_cast<std::uint16_t>(wanted >> 16);
  for (int half = 0; half < 2; ++half) {
    const std::int32_t* const lanes = shape.offset + half * kPanoGroupSteps / 2;
    const auto [least, most] = std::minmax_element(lanes, lanes + kPanoGroupSteps / 2);
    shape.halfLow[half] = *least;
    shape.halfSpan[half] = static_cast<std::int32_t>(std::min<std::int64_t>(
        std::int64_t{*most} - *least, std::numeric_limits<std::int32_t>::max()));
    for (int lane = 0; lane < kPanoGroupSteps / 2; ++lane)
      shape.halfOffset[half * kPanoGroupSteps / 2 + lane] =
          static_cast<std::int32_t>(std::min<std::int64_t>(
              std::int64_t{lanes[lane]} - *least, std::numeric_limits<std::int32_t>::max()));
  }
  // Two loads of 16 pixels from the least column; with vectors of 8, two from each half's least.
  std::int64_t reach = std::max<std::int64_t>(span, 2 * kPanoGroupSteps - 1);
  for (const std::int32_t least : shape.halfLow)
    reach = std::max<std::int64_t>(reach, std::int64_t{least} + kPanoGroupSteps - 1);
  shape.reach = static_cast<std::int32_t>(
      std::min<std::int64_t>(reach, std::numeric_limits<std::int32_t>::max()));
  return shape;
}

std::int32_t PanoCopyGroups(const PanoGroupCopy& c, std::int32_t first, std::int32_t end) {
  return PanoEachGroup(
      c, first, end,
      [](const PanoGroupCopy& c, std::int32_t, const PanoGroupRows& g, const PanoGroupShape& s,
         std::int64_t base, auto, std::uint32_t* to) __attribute__((always_inline)) {
        std::uint32_t pixels[kPanoGroupSteps];
        for (int lane = 0; lane < kPanoGroupSteps; ++lane)
          pixels[lane] = c.source[(g.later >> lane & 1 ? g.b : g.a) + base + s.offset[lane]];
        std::memcpy(to, pixels, sizeof pixels);
      });
}
