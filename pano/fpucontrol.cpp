#include "fpucontrol.h"

#include <immintrin.h>

#include <cstdint>

bool ExtendedControlIsExact() {
  std::uint16_t control = 0;
  asm volatile("fnstcw %0" : "=m"(control));
  // Bits 0-5 the exception masks, 8-9 the precision (11: 64 bits), 10-11 rounding (00).
  return (control & 0x0F3F) == 0x033F;
}

bool SseControlIsExact() {
  // Bits 7-12 the exception masks, 13-14 rounding (00: nearest). Flush-to-zero does not
  // matter: the fast path never meets a subnormal double.
  return (_mm_getcsr() & 0x7F80) == 0x1F80;
}
