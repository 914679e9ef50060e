#pragma once

#include <cfloat>
#include <cstdint>
#include <cstring>
#include <optional>

#include "core/roundhalfeven.h"

namespace real48_detail {

// The x87 extended layout: a 64-bit significand with its leading bit explicit, then the sign
// and a 15-bit exponent biased by 16383.
struct Extended {
  std::uint64_t significand;
  std::uint16_t signAndExponent;
};

inline constexpr int kBias = 16383;

inline Extended Unpack(long double value) {
  Extended e;
  std::memcpy(&e.significand, &value, 8);
  std::memcpy(&e.signAndExponent, reinterpret_cast<const char*>(&value) + 8, 2);
  return e;
}

inline long double Pack(Extended e) {
  long double value = 0.0L;
  std::memcpy(&value, &e.significand, 8);
  std::memcpy(reinterpret_cast<char*>(&value) + 8, &e.signAndExponent, 2);
  return value;
}

}  // namespace real48_detail

// Stores an extended value into a 6-byte real and returns what reading it back gives (exactly
// representable as an extended value). The 6-byte real keeps 40 significant bits: the top 40
// bits of the significand, plus the first dropped bit, so a half rounds away from zero. A
// magnitude below 2^-128 is stored as zero; one of 2^127 or more after rounding overflows,
// and a value that is not a number cannot be stored: both give nothing.
inline std::optional<long double> StoreReal48(long double value) {
  using namespace real48_detail;
  Extended e = Unpack(value);
  const std::uint16_t sign = e.signAndExponent & 0x8000u;
  int exponent = e.signAndExponent & 0x7FFF;
  if (exponent == 0x7FFF) return std::nullopt;  // infinite or not a number
  // A normal value lies in [2^(exponent - bias), 2^(exponent - bias + 1)); zero and the
  // extended format's own denormals have exponent 0 and are far below 2^-128 as well.
  if (exponent - kBias < -128) return sign ? -0.0L : 0.0L;

  constexpr std::uint64_t kFirstDropped = std::uint64_t{1} << 23;  // bit 24 from the top
  constexpr std::uint64_t kDropped = (std::uint64_t{1} << 24) - 1;
  if (e.significand >= ~std::uint64_t{0} - kFirstDropped + 1) {
    // Rounding up carries out of the significand: the next power of two.
    e.significand = std::uint64_t{1} << 63;
    ++exponent;
  } else {
    e.significand = (e.significand + kFirstDropped) & ~kDropped;
  }
  if (exponent - kBias >= 127) return std::nullopt;  // 2^127 or more: overflow
  e.signAndExponent = static_cast<std::uint16_t>(sign | exponent);
  return Pack(e);
}

// a / b in extended; nothing when b is zero (a division by zero, or 0 / 0).
inline std::optional<long double> DivideExtended(long double a, long double b) {
  if (b == 0.0L) return std::nullopt;
  return a / b;
}

// 1 / 1.01 as the nearest extended value (0.99009900990099009900...); 1.0L / 1.01L would
// divide by an already rounded 1.01.
inline constexpr long double kCurveShrink = 100.0L / 101.0L;
