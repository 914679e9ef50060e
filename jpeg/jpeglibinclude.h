#pragma once

// jpeglib.h uses FILE and size_t without declaring them: <cstdio> must come first. Every file
// that speaks to libjpeg includes it through here, so that no include sorting can break that.
// clang-format off
#include <cstdio>
#include <jpeglib.h>
// clang-format on
