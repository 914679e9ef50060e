// Fuzzes the decode pipeline: any bytes, under the options the input's first bytes choose.
// Every run must end in a whole BMP or in EJPEGException (or the notification's own
// StopDecoding) with the output empty, leak nothing and raise no sanitizer report.
#include <cstddef>
#include <cstdint>

#include "core/tmemorystream.h"
#include "ejpegexception.h"
#include "fuzzinput.h"
#include "jpegtobmp.h"

namespace {

// 512 x 512: a run stays well under libFuzzer's one-second limit even at the work limit, where
// zero-filled arithmetic data costs about 2 us a block, eight times over (0.2 s in 4:4:4).
constexpr std::uint64_t kLargestPicture = std::uint64_t{1} << 18;

// A BMP file whose header gives the stream's own size.
bool IsWholeBMP(const TMemoryStream& bmp) {
  const std::uint8_t* b = bmp.Data();
  return bmp.Size() >= 54 && b[0] == 'B' && b[1] == 'M' &&
         (b[2] | b[3] << 8 | b[4] << 16 | std::uint32_t{b[5]} << 24) == bmp.Size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const OneSecondLimit limit;
  FuzzInput input;
  if (!ReadFuzzInput(data, size, input)) return 0;
  if (PassedOver(input.jpeg, input.jpegSize, kLargestPicture)) return 0;

  TMemoryStream in, out;
  in.Write(input.jpeg, input.jpegSize);
  in.SetPosition(0);
  int notifications = 0;
  bool decoded = false;
  try {
    JPEGToBMP(in, out, input.options, input.progressStep, [&] {
      if (++notifications == input.throwingNotification) throw StopDecoding();
    });
    decoded = true;
  } catch (const EJPEGException&) {
  } catch (const StopDecoding&) {
  }
  if (decoded ? !IsWholeBMP(out) : out.Size() != 0) __builtin_trap();
  return 0;
}
