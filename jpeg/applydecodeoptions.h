#pragma once

#include "jpeglibinclude.h"
#include "jpegoptions.h"

// Maps the control's options onto libjpeg's decompression parameters, step by step, a later
// step overriding an earlier one. Call it after jpeg_read_header, which resets them all.
void ApplyDecodeOptions(j_decompress_ptr cinfo, const JPEGDecodeOptions& options);
