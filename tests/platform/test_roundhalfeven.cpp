#include "core/roundhalfeven.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(RoundHalfEven, HalvesGoToTheEvenNeighbour) {
  EXPECT_EQ(RoundHalfEven(0.5L), 0.0L);
  EXPECT_EQ(RoundHalfEven(1.5L), 2.0L);
  EXPECT_EQ(RoundHalfEven(2.5L), 2.0L);
  EXPECT_EQ(RoundHalfEven(-2.5L), -2.0L);
  EXPECT_EQ(RoundHalfEven(604.5L), 604.0L);
  // One unit of the 64-bit significand above a half is no longer a tie.
  EXPECT_EQ(RoundHalfEven(std::nextafter(2.5L, 3.0L)), 3.0L);
}

TEST(RoundHalfEven, Int32RangeAndNotANumberAreInvalid) {
  EXPECT_EQ(RoundToInt32(2147483647.4L), 2147483647);
  EXPECT_EQ(RoundToInt32(-2147483648.5L), -2147483648);  // a tie to the even end of the range
  EXPECT_FALSE(RoundToInt32(2147483647.5L).has_value());  // rounds to 2^31
  EXPECT_FALSE(RoundToInt32(-2147483649.0L).has_value());
  EXPECT_FALSE(RoundToInt32(std::numeric_limits<long double>::quiet_NaN()).has_value());
  EXPECT_FALSE(RoundToInt32(std::numeric_limits<long double>::infinity()).has_value());
}
