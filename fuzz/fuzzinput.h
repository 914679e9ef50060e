#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

#include "jpegoptions.h"

// A fuzz input: three bytes that choose how to decode, then the bytes of the JPEG file.
//   byte 0: NumOfColors, DCTMethod and Dither, as the digits of a number in base 3;
//   byte 1: bits 0 to 3 FastProcessing, GrayScale, NoSmooth, OnePass; bits 4 to 7 the number of
//           the progress notification that throws StopDecoding (0 for none);
//   byte 2: the progress step, 0 to 100.
struct FuzzInput {
  JPEGDecodeOptions options;
  TDelta progressStep = 10;
  int throwingNotification = 0;
  const std::uint8_t* jpeg = nullptr;
  std::size_t jpegSize = 0;
};

inline constexpr std::size_t kFuzzPrefixSize = 3;

// False when the input is too short to hold the three bytes.
bool ReadFuzzInput(const std::uint8_t* data, std::size_t size, FuzzInput& input);

// The prefix that ReadFuzzInput reads back as these choices, for the seed corpus.
void WriteFuzzPrefix(const JPEGDecodeOptions& options, TDelta progressStep,
                     int throwingNotification, std::uint8_t prefix[kFuzzPrefixSize]);

// What a progress notification throws to end a run from outside; the run must let it pass and
// release everything.
struct StopDecoding {};

// The pixels of the picture whose header libjpeg reads from `jpeg`, or 0 when none reads.
std::uint64_t DeclaredPixels(const std::uint8_t* jpeg, std::size_t size);

// True for inputs the targets pass over: a header of more than `largest` pixels up to the pixel
// limit. Such a legitimately large picture is slow to decode by nature, and libFuzzer would
// report it as a slow input; the limits on large and costly files are the decode tests' matter.
// A header above the pixel limit is kept, as it is refused before any row is allocated, and so
// is an input whose header does not read.
bool PassedOver(const std::uint8_t* jpeg, std::size_t size, std::uint64_t largest);

// Watches one input: aborts, which libFuzzer reports as a crash and saves the input, when the
// input took more than a second. libFuzzer's own -timeout looks at whole seconds on an alarm of
// a second, so on its own it lets inputs of up to two seconds pass.
class OneSecondLimit {
 public:
  OneSecondLimit() = default;
  ~OneSecondLimit();
  OneSecondLimit(const OneSecondLimit&) = delete;
  OneSecondLimit& operator=(const OneSecondLimit&) = delete;

 private:
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};
