#pragma once

#include <functional>

#include "jpegoptions.h"
#include "tmemorystream.h"

// Decodes the JPEG bytes of `input` (positioned at its first byte) into a complete BMP file
// written into `output` (empty). `progress` is called between rows, by the rule of the
// progress step. Throws EJPEGException with libjpeg's message on any error or warning;
// `output` then holds nothing usable.
void JPEGToBMP(TMemoryStream& input, TMemoryStream& output, const JPEGDecodeOptions& options,
               TDelta progressStep, const std::function<void()>& progress);
