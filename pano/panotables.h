#pragma once

// What the production renderer keeps between the ticks a thread draws, and what one tick works
// from: the exact values of the steps that are the same in every row, the rows' starting
// RowOffset, and the rows found for every PanoOffset.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "panokernel.h"
#include "panostep.h"

namespace panofast {

using KernelRoutine = void (*)(const PanoKernelSteps&, PanoKernelBlock&);
using GroupCopy = std::int32_t (*)(const PanoGroupCopy&, std::int32_t, std::int32_t);

// The row-independent values of one half, exact, for steps 0 to `clean` - 1: no step among
// them fails through the source column, ColumnPos, Curve or a zero Curve x SourceHeight.
struct HalfChain {
  bool valid = false;
  long double Span = 0.0L, SourceHeight = 0.0L;
  std::int32_t SlideAngle = 0, imgpanWidth = 0;

  std::int32_t clean = 0;
  std::vector<long double> ColumnPos, Curve;  // at the start of steps 0 to clean
  std::vector<std::int32_t> roundedColumn;    // Round(ColumnPos)
  std::vector<double> factor;                 // for the vector routine
  std::vector<std::int64_t> midLow, midSpan;
  std::vector<PanoGroupShape> shapes;  // of each whole group of clean steps

  bool Fits(const PanoTick& t) const {
    return valid && Span == t.Span && SourceHeight == t.SourceHeight &&
           SlideAngle == t.SlideAngle && imgpanWidth == t.imgpanWidth;
  }
};
void BuildChain(HalfChain& c, const PanoTick& t, PanoHalf half);

// RowOffset at the start of each row; the same in both halves.
struct RowStarts {
  bool valid = false;
  std::int32_t img1Height = 0, imgpanHeight = 0;
  std::vector<long double> RowOffset;

  bool Fits(const PanoTick& t) const {
    return valid && img1Height == t.img1Height && imgpanHeight == t.imgpanHeight;
  }
};
void BuildRowStarts(RowStarts& r, const PanoTick& t);

// The columns of the fast path stay within this, and so does PanoOffset; its inside indexes
// lie within twice it, so that an index kept within 32 bits (RowIndex) that did not fit lies
// outside, PanoOffset added or not.
constexpr std::int64_t kCacheReach = std::int64_t{1} << 29;
inline std::int32_t RowIndex(std::int64_t rowTimesStride) {
  return static_cast<std::int32_t>(
      std::clamp<std::int64_t>(rowTimesStride, std::numeric_limits<std::int32_t>::min(),
                               std::numeric_limits<std::int32_t>::max()));
}

// The least and the greatest of some source indexes, PanoOffset aside.
struct IndexRange {
  bool any = false;
  std::int64_t low = 0, high = 0;

  void Add(std::int64_t least, std::int64_t greatest) {
    low = any ? std::min(low, least) : least;
    high = any ? std::max(high, greatest) : greatest;
    any = true;
  }
  // Whether, PanoOffset added, all of them lie in from `first` to `last`.
  bool Inside(std::int64_t PanoOffset, std::int64_t first, std::int64_t last) const {
    return any && low + PanoOffset >= first && high + PanoOffset <= last;
  }
};

// What the fast path found for one half of one view row, whatever PanoOffset is: the number
// of steps the routine staged (`count`), their source rows, and the exact steps to take after
// them. The rows of its first `start` steps are kept as groups, where they change seldom, the
// others step by step. The rows of a half-row depend on the sliders and the sizes alone, the
// columns on PanoOffset too; which steps' pixels lie inside the source is the tick's own
// question.
struct CachedHalfRow {
  std::int32_t count = 0;
  std::int32_t start = 0;  // a multiple of 16
  // The source indexes, PanoOffset aside, that copying the groups may read (see
  // PanoGroupCopy::inside), and that the steps after them read.
  IndexRange groupsReach, stepsReach;
  bool tail = false;  // exact steps from `from` to `last` from `state`, after `count`
  PanoRowState state;
  std::int64_t from = 0, last = -1;
};

// Places kept while they suffice, so that a slider moving on every tick costs no fresh memory.
template <typename T>
struct KeptPlaces {
  std::unique_ptr<T[]> at;  // not initialised
  std::size_t capacity = 0;

  // At least n places; throws std::bad_alloc, holding none then.
  void Reserve(std::size_t n) {
    if (capacity >= n) return;
    at.reset();
    capacity = 0;
    at.reset(new T[n]);
    capacity = n;
  }
};

struct RowCache {
  // A tick whose sliders, sizes or layouts differ from the last tick's draws afresh: while a
  // slider moves, finding the rows would cost more than they save. The next tick with the same
  // ones makes the cache, and the ticks after it use it.
  enum class State : std::uint8_t { Fresh, Seen, Made } state = State::Fresh;
  std::int64_t viewStride = 0, viewLow = 0, viewHigh = -1, sourceStride = 0;
  std::vector<CachedHalfRow> half[2];  // a row each
  // Row y's groups from y x groupsEach on, its steps' source indexes less PanoOffset (see
  // RowIndex) from y x stepsEach on, step j at j.
  std::int32_t groupsEach[2] = {}, stepsEach[2] = {};
  KeptPlaces<PanoGroupRows> groups[2];
  KeptPlaces<std::int32_t> steps[2];

  bool SameLayouts(const PanoTick& t) const {
    return viewStride == t.viewStride && viewLow == t.viewBounds.low &&
           viewHigh == t.viewBounds.high && sourceStride == t.sourceStride;
  }
};

// Kept between ticks by the thread that draws them, with a staging area for each thread that
// draws rows (kPanoBlockRows rows of `clean` steps).
struct Tables {
  HalfChain chain[2];
  RowStarts rows;
  RowCache cache;
  std::vector<std::vector<std::int32_t>> staging;
};

inline int Side(PanoHalf half) {
  return half == PanoHalf::Left ? 0 : 1;
}

struct TickWork {
  const PanoTick* t;
  Tables* tables;
  KernelRoutine kernel;
  GroupCopy copyGroups;
  std::vector<std::int32_t> column[2];  // Round(ColumnPos) + PanoOffset of each clean step
  std::vector<double> columnValue[2];   // the same, for the routine
  PanoKernelSteps rowSteps[2];          // the routine staging row indexes
  PanoKernelSteps indexSteps[2];        // the routine staging source indexes
  std::vector<std::int32_t*> staging;   // of each thread that draws
};
}  // namespace panofast
