#pragma once

// Whether the processor's arithmetic is set up the way the warp's roundings assume. Both are
// read from the control registers of the calling thread.

// x87: 64-bit significand precision, round to nearest even, every exception masked (so a
// failure is a value the code tests, never a trap).
bool ExtendedControlIsExact();

// SSE: round to nearest even, every exception masked.
bool SseControlIsExact();
