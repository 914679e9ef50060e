#include "jpegtobmp.h"

#include "ejpegexception.h"

void JPEGToBMP(TMemoryStream&, TMemoryStream&, const JPEGDecodeOptions&, TDelta,
               const std::function<void()>&) {
  throw EJPEGException("not built yet");
}
