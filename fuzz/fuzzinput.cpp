/*
 * Splits a fuzz input into decode options and JPEG bytes, builds matching prefixes for seeds, and
 * filters and times the runs. A target parses its input first, then lets PassedOver read the
 * declared size through a short-lived libjpeg object, and decodes only what that keeps. The parsed
 * input points into the caller's bytes, so they must outlive it.
 */
#include "fuzzinput.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include "decodemessages.h"
#include "jpeglibinclude.h"

bool ReadFuzzInput(const std::uint8_t* data, std::size_t size, FuzzInput& input) {
  if (size < kFuzzPrefixSize) return false;
  // The lowest digit comes first: byte 47 gives 47 % 27 = 20, which splits into 2, 0 and 2 for
  // NumOfColors, DCTMethod and Dither.
  const unsigned choice = data[0] % 27u;
  input.options.NumOfColors = static_cast<TNumOfColors>(choice % 3);
  input.options.DCTMethod = static_cast<TDCTMethod>(choice / 3 % 3);
  input.options.Dither = static_cast<TDither>(choice / 9);
  input.options.FastProcessing = (data[1] & 1) != 0;
  input.options.GrayScale = (data[1] & 2) != 0;
  input.options.NoSmooth = (data[1] & 4) != 0;
  input.options.OnePass = (data[1] & 8) != 0;
  input.throwingNotification = data[1] >> 4;
  input.progressStep = static_cast<TDelta>(data[2] % 101);
  input.jpeg = data + kFuzzPrefixSize;
  input.jpegSize = size - kFuzzPrefixSize;
  return true;
}

// Only steps of 0 to 100 and notification numbers of 0 to 15 read back unchanged: 16 is masked to
// 0, which means none.
void WriteFuzzPrefix(const JPEGDecodeOptions& options, TDelta progressStep,
                     int throwingNotification, std::uint8_t prefix[kFuzzPrefixSize]) {
  prefix[0] = static_cast<std::uint8_t>(static_cast<int>(options.NumOfColors) +
                                        3 * static_cast<int>(options.DCTMethod) +
                                        9 * static_cast<int>(options.Dither));
  prefix[1] = static_cast<std::uint8_t>(options.FastProcessing | options.GrayScale << 1 |
                                        options.NoSmooth << 2 | options.OnePass << 3 |
                                        (throwingNotification & 15) << 4);
  prefix[2] = progressStep;
}

namespace {

struct HeaderErrors {
  jpeg_error_mgr pub;  // first, so libjpeg's pointer is ours
  std::jmp_buf escape;
};

// libjpeg requires that error_exit does not return, so this jumps back to the setjmp in
// DeclaredPixels, which then answers 0.
[[noreturn]] void LeaveHeader(j_common_ptr cinfo) {
  std::longjmp(reinterpret_cast<HeaderErrors*>(cinfo->err)->escape, 1);
}

void IgnoreMessage(j_common_ptr, int) {}

}  // namespace

// Nothing with a destructor lives in this frame, so the longjmp out of libjpeg skips none.
std::uint64_t DeclaredPixels(const std::uint8_t* jpeg, std::size_t size) {
  jpeg_decompress_struct cinfo{};  // zeroed, so that a failing create leaves nothing to free
  HeaderErrors err{};
  cinfo.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = LeaveHeader;
  err.pub.emit_message = IgnoreMessage;
  // Set before the create call, because that call can already fail through error_exit.
  if (setjmp(err.escape)) {
    jpeg_destroy_decompress(&cinfo);
    return 0;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, jpeg, static_cast<unsigned long>(size));
  jpeg_read_header(&cinfo, TRUE);
  const std::uint64_t pixels = std::uint64_t{cinfo.image_width} * cinfo.image_height;
  jpeg_destroy_decompress(&cinfo);
  return pixels;
}

bool PassedOver(const std::uint8_t* jpeg, std::size_t size, std::uint64_t largest) {
  const std::uint64_t pixels = DeclaredPixels(jpeg, size);
  // With a `largest` of 2^18, a 1024 x 1024 header is passed over, while 20000 x 20000 exceeds the
  // pixel limit and is kept, as is the 0 of an unreadable header.
  return pixels > largest && pixels <= kMaxDecodedPixels;
}

// The cast drops fractions, so 1000.9 ms still passes. Declared first in a target, the object is
// destroyed last and also times the release of the others.
OneSecondLimit::~OneSecondLimit() {
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - start_);
  if (took <= std::chrono::seconds(1)) return;
  std::fprintf(stderr, "korvita fuzz: the input took %lld ms, over the 1000 ms limit\n",
               static_cast<long long>(took.count()));
  std::abort();
}
