/*
 * Scales z by x / y, becoming an integer only at the end.
 */
#include "fitscale.h"

#include "core/roundhalfeven.h"

int FitScale(int x, int y, int z) {
  // Integer division would give 0 here, as x is below y.
  const long double quotient = static_cast<long double>(x) / static_cast<long double>(y);
  const long double product = quotient * static_cast<long double>(z);
  return static_cast<int>(RoundHalfEven(product));
}
