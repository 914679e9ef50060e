// The progress rule: which percentages are notified for a picture's height and the step.
#include <gtest/gtest.h>

#include <numeric>
#include <stdexcept>

#include "decodetestutil.h"

namespace {

std::vector<int> Notified(const Bytes& jpeg, TDelta step) {
  TMemoryStream in = StreamOf(jpeg), out;
  std::vector<int> percents;
  JPEGToBMPWithPercent(in, out, {}, step, [&](std::int32_t p) { percents.push_back(p); });
  return percents;
}

std::vector<int> Range(int from, int to, int by) {
  std::vector<int> v;
  for (int p = from; p <= to; p += by) v.push_back(p);
  return v;
}

TEST(DecodeProgress, PercentagesByHeightAndStep) {
  struct Case {
    int height;
    TDelta step;
    std::vector<int> expected;
  };
  const Case cases[] = {
      {1, 1, {100}},
      {1, 10, {100}},
      {1, 30, {}},
      {3, 1, {33, 66, 100}},
      {3, 10, {100}},  // 33 and 66 are no multiples of 10
      {3, 30, {}},
      {1000, 1, Range(1, 100, 1)},
      {1000, 10, Range(10, 100, 10)},
      {1000, 30, {30, 60, 90}},  // 30 does not divide 100
      {7, 25, {100}},            // 14, 28, 42, 57, 71, 85, 100 jump over 25, 50 and 75
      {8, 25, {25, 50, 75, 100}},
      {5, 0, {}},  // a step of 0 notifies nothing rather than dividing by zero
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.height << " rows, step " << int(c.step));
    EXPECT_EQ(Notified(MakeJpeg(Colour(8, c.height)), c.step), c.expected);
  }
}

TEST(DecodeProgress, PlainNotificationCountsTheSame) {
  TMemoryStream in = StreamOf(MakeJpeg(Colour(8, 1000))), out;
  int calls = 0;
  JPEGToBMP(in, out, {}, 30, [&] { ++calls; });
  EXPECT_EQ(calls, 3);
}

// The progressive file does its work inside jpeg_start_decompress, yet the rule holds.
TEST(DecodeProgress, ProgressiveFileFollowsTheRule) {
  JpegFixture f = Colour(8, 1000);
  f.progressive = true;
  EXPECT_EQ(Notified(MakeJpeg(f), 10), Range(10, 100, 10));
}

struct Abort : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The notification's exception ends the run unchanged; the sanitizer build shows that the
// decompression object and its pools were released.
TEST(DecodeProgress, ThrowingNotificationEndsTheRun) {
  const Bytes jpeg = MakeJpeg(Colour(8, 100));
  for (int throwAt : {1, 50, 100}) {
    SCOPED_TRACE(throwAt);
    TMemoryStream in = StreamOf(jpeg), out;
    int last = 0;
    EXPECT_THROW(JPEGToBMPWithPercent(in, out, {}, 1,
                                      [&](std::int32_t p) {
                                        last = p;
                                        if (p == throwAt) throw Abort("stop");
                                      }),
                 Abort);
    EXPECT_EQ(last, throwAt);
    EXPECT_EQ(out.Size(), 0u);
  }
  // An EJPEGException from the handler passes through as it was thrown.
  TMemoryStream in = StreamOf(jpeg), out;
  try {
    JPEGToBMP(in, out, {}, 10, [] { throw EJPEGException("handler's own"); });
    FAIL() << "no exception";
  } catch (const EJPEGException& e) {
    EXPECT_STREQ(e.what(), "handler's own");
  }
}

}  // namespace
