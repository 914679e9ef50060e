/*
 * Checks two rules on plain values, with no window: how a length is scaled to fit, and which file
 * names pass as pictures. Each table row is a separate expectation, so one failing row does not
 * hide the rest.
 */
#include <gtest/gtest.h>

#include <QString>

#include "extensiontest.h"
#include "fitscale.h"

namespace {

struct ScaleCase {
  // The result is x / y * z, rounded: 600 / 1600 * 1612 = 604.5 gives 604.
  int x, y, z, expected;
  const char* why;
};

TEST(FitScale, RoundsTheExtendedProductHalfToEven) {
  const ScaleCase cases[] = {
      {600, 1600, 1612, 604, "604.5 goes down to the even 604"},
      {600, 1600, 1620, 608, "607.5 goes up to the even 608"},
      {600, 1599, 1600, 600, "600.375 of a square picture counted 1599 high"},
      {1040, 1200, 1600, 1387, "1386.67 of a tall picture in a window 1040 wide"},
      {678, 1000, 1600, 1085, "1084.8"},
      {0, 1600, 1612, 0, "a window of no height"},
  };
  for (const ScaleCase& c : cases) EXPECT_EQ(FitScale(c.x, c.y, c.z), c.expected) << c.why;
}

TEST(FitScale, FormsTheQuotientThenTheProductInExtended) {
  // Exact halves in rational terms whose extended quotient lands off the half: the result
  // differs from exact arithmetic (117 * 703 / 666 = 123.5 would give 124) and from double
  // precision (390 / 740 * 777 gives 409 in double).
  EXPECT_EQ(FitScale(117, 666, 703), 123);
  // Exactly 446.5, which would go to the even 446; 447 shows the product landing above the half.
  EXPECT_EQ(FitScale(423, 666, 703), 447);
  EXPECT_EQ(FitScale(390, 740, 777), 410);
}

// Those two must be "jp" in either case; the last is free and no dot is needed, so "photo.jpeg"
// fails on its "pe".
TEST(ExtensionTest, LooksOnlyAtTheThirdAndSecondCharactersFromTheEnd) {
  const struct {
    const char* name;
    bool passes;
  } cases[] = {
      {"/pictures/photo.jpg", true},
      {"/pictures/PHOTO.JPG", true},
      {"/pictures/Photo.Jpg", true},
      {"/pictures/photo.jpe", true},
      {"/pictures/photo.jp2", true},
      {"/pictures/photojpx", true},
      {"/pictures/photo.jpeg", false},
      {"/pictures/photo.png", false},
      {"/pictures/holiday", false},
      {"/pictures/photo.jgp", false},
      {"/pictures/photo.jp\U0001F600", true},  // one character, two UTF-16 units
      {"jpg", true},
      {"pg", false},
      {"", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(PassesExtensionTest(QString::fromUtf8(c.name)), c.passes) << c.name;
}

}  // namespace
