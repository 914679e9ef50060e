#include "fitscale.h"

#include <cfloat>
#include <cmath>

static_assert(LDBL_MANT_DIG == 64, "the fit rule is pinned to 80-bit extended arithmetic");

int FitScale(int x, int y, int z) {
  const long double quotient = static_cast<long double>(x) / static_cast<long double>(y);
  const long double product = quotient * static_cast<long double>(z);
  // The program never changes the rounding mode, so rint rounds half to even.
  return static_cast<int>(std::llrint(product));
}
