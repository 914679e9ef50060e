#pragma once

#include "core/exception.h"

// Every decoding failure: libjpeg's formatted message, or the BMP stage's own.
class EJPEGException : public Exception {
 public:
  using Exception::Exception;
};
