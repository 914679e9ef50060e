#pragma once

#include <cstdint>
#include <functional>

#include "core/tmemorystream.h"
#include "jpegoptions.h"

// Decodes the JPEG bytes of `input` (positioned at its first byte) into a complete BMP file
// written into `output` (empty). `progress` is called between rows, by the rule of the
// progress step. Throws EJPEGException with libjpeg's message on any error or warning, or with
// our own when the picture is too large or needs more scan work or time than decodemessages.h
// allows; `output` then holds nothing usable.
void JPEGToBMP(TMemoryStream& input, TMemoryStream& output, const JPEGDecodeOptions& options,
               TDelta progressStep, const std::function<void()>& progress);

// The same run, handing each notification the percentage it announces:
// percent = output_scanline * 100 div output_height, notified when it differs from the last
// one notified and is a multiple of `progressStep` (so never 0, and 100 only when the step
// divides 100). A step of 0 notifies nothing. An empty `progress` is not called. An exception
// thrown by `progress` ends the run, which releases everything and lets it pass unchanged.
// On every failure `output` is left empty.
void JPEGToBMPWithPercent(TMemoryStream& input, TMemoryStream& output,
                          const JPEGDecodeOptions& options, TDelta progressStep,
                          const std::function<void(std::int32_t percent)>& progress);

struct DecodeTimeBudget;  // decodemessages.h

// The same run under another time budget than the viewer's.
void JPEGToBMPWithPercent(TMemoryStream& input, TMemoryStream& output,
                          const JPEGDecodeOptions& options, TDelta progressStep,
                          const std::function<void(std::int32_t percent)>& progress,
                          const DecodeTimeBudget& budget);
