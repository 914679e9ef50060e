// Fuzzes the picture control as the viewer drives it: the file's bytes held through FileName,
// then every decode option switched once, each switch decoding the held bytes again. The
// starting options and the progress step come from the input's first bytes. Every failure must
// leave the setter as EJPEGException (or the handler's own StopDecoding).
#include <sys/mman.h>
#include <unistd.h>

#include <QApplication>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "ejpegexception.h"
#include "fuzzinput.h"
#include "tcustomjpegimage.h"

namespace {

// 256 x 128: eight decodes an input stay well under libFuzzer's one-second limit even at the
// work limit, where zero-filled arithmetic data costs about 2 us a block, eight times over.
constexpr std::uint64_t kLargestPicture = std::uint64_t{1} << 15;

// The file the control reads: a memory file, rewritten for every input.
int heldFile = -1;
std::string heldName;

template <typename T>
T Next(T value) {
  return static_cast<T>((static_cast<int>(value) + 1) % 3);
}

// One setter call; its expected failures end only that call.
void Try(const std::function<void()>& set) {
  try {
    set();
  } catch (const EJPEGException&) {
  } catch (const StopDecoding&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  static int argc = 1;
  static char name[] = "korvita_fuzz_jpegimage";
  static char* argv[] = {name, nullptr};
  new QApplication(argc, argv);  // for the whole process
  heldFile = memfd_create("korvita-fuzz-input", 0);
  if (heldFile < 0) std::abort();
  heldName = "/proc/self/fd/" + std::to_string(heldFile);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const OneSecondLimit limit;
  FuzzInput input;
  if (!ReadFuzzInput(data, size, input)) return 0;
  if (PassedOver(input.jpeg, input.jpegSize, kLargestPicture)) return 0;
  if (ftruncate(heldFile, 0) != 0 ||
      pwrite(heldFile, input.jpeg, input.jpegSize, 0) != static_cast<ssize_t>(input.jpegSize))
    std::abort();

  auto control = std::make_unique<TJPEGImage>();
  control->setAutoSize(true);
  // Nothing is held yet: these only store the options (and empty the picture).
  const JPEGDecodeOptions& o = input.options;
  control->setNumOfColors(o.NumOfColors);
  control->setDCTMethod(o.DCTMethod);
  control->setDither(o.Dither);
  control->setFastProcessing(o.FastProcessing);
  control->setGrayScale(o.GrayScale);
  control->setNoSmooth(o.NoSmooth);
  control->setOnePass(o.OnePass);
  control->setProgressStep(static_cast<TDelta>(1 + input.progressStep % 100));
  int notifications = 0;
  control->setOnProgress([&](QObject*) {
    if (++notifications == input.throwingNotification) throw StopDecoding();
  });

  TJPEGImage& c = *control;
  Try([&] { c.setFileName(heldName); });
  Try([&] { c.setNumOfColors(Next(o.NumOfColors)); });
  Try([&] { c.setDCTMethod(Next(o.DCTMethod)); });
  Try([&] { c.setDither(Next(o.Dither)); });
  Try([&] { c.setFastProcessing(!o.FastProcessing); });
  Try([&] { c.setGrayScale(!o.GrayScale); });
  Try([&] { c.setNoSmooth(!o.NoSmooth); });
  Try([&] { c.setOnePass(!o.OnePass); });
  control->grab();  // paints whatever picture the last good decode left
  return 0;
}
