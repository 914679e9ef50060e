#pragma once

#include <cfloat>
#include <cstdint>
#include <optional>

// The rules that round are pinned to 80-bit extended arithmetic: a 64-bit significand.
static_assert(LDBL_MANT_DIG == 64, "long double must be the 80-bit extended format");

// The nearest integer to an extended value, an exact half going to the even neighbour, still as
// an extended value (exact: every integer of that size is representable). frndint rounds by the
// x87 control word, which the program leaves at round to nearest; nearbyintl would do the same
// but saves and restores the whole x87 environment on every call, which the panorama's
// hundreds of thousands of roundings a tick cannot afford.
inline long double RoundHalfEven(long double value) {
  long double rounded;
  asm("frndint" : "=t"(rounded) : "0"(value));
  return rounded;
}

// The same into the signed 32-bit range; empty for a result outside it or a value that is not a
// number (an invalid operation).
inline std::optional<std::int32_t> RoundToInt32(long double value) {
  const long double rounded = RoundHalfEven(value);
  if (!(rounded >= -2147483648.0L && rounded <= 2147483647.0L)) return std::nullopt;
  std::int32_t integer;
  asm("fistpl %0" : "=m"(integer) : "t"(rounded) : "st");
  return integer;
}
