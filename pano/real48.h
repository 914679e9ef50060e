#pragma once

#include <cfloat>
#include <optional>

// The warp's arithmetic is pinned to 80-bit extended: a 64-bit significand.
static_assert(LDBL_MANT_DIG == 64, "long double must be the 80-bit extended format");

// Stores an extended value into a 6-byte real and returns what reading it back gives (exactly
// representable as an extended value). The 6-byte real keeps 40 significant bits: the top 40
// bits of the significand, plus the first dropped bit, so a half rounds away from zero. A
// magnitude below 2^-128 is stored as zero; one of 2^127 or more after rounding overflows,
// and a value that is not a number cannot be stored: both give nothing.
std::optional<long double> StoreReal48(long double value);

// a / b in extended; nothing when b is zero (a division by zero, or 0 / 0).
inline std::optional<long double> DivideExtended(long double a, long double b) {
  if (b == 0.0L) return std::nullopt;
  return a / b;
}

// 1 / 1.01 as the nearest extended value (0.99009900990099009900...); 1.0L / 1.01L would
// divide by an already rounded 1.01.
inline constexpr long double kCurveShrink = 100.0L / 101.0L;
