#include "jpegtobmp.h"

#include <chrono>
#include <csetjmp>
#include <cstring>
#include <exception>

#include "applydecodeoptions.h"
#include "bmpwriter.h"
#include "decodemessages.h"
#include "ejpegexception.h"
#include "jpeglibinclude.h"
#include "memorysource.h"

#include <jerror.h>  // after jpeglib.h

namespace {

// libjpeg is C: its errors leave it by longjmp back into RunDecoder, never by a throw.
struct ErrorManager {
  jpeg_error_mgr pub;  // first, so libjpeg's pointer is ours
  std::jmp_buf escape;
  char message[JMSG_LENGTH_MAX];
};

// libjpeg calls its progress monitor before each step of input (an iMCU row or the markers up to
// the next scan) and between output rows; this one counts each scan's blocks once, when the
// scan's header has arrived and before its data is decoded, and watches the run's clock.
struct WorkMonitor {
  jpeg_progress_mgr pub;  // first, so libjpeg's pointer is ours
  int counted_scans;
  std::uint64_t blocks;
  std::uint64_t limit;  // DecodingWorkLimit of the picture's blocks
  const DecodeTimeBudget* budget;
  std::chrono::steady_clock::time_point deadline;
  std::uint64_t budget_ms;  // of the picture's pixels
};

// The picture's own blocks, summed over its components; known once the header is read.
std::uint64_t PictureBlocks(j_decompress_ptr cinfo) {
  std::uint64_t blocks = 0;
  for (int c = 0; c < cinfo->num_components; ++c)
    blocks +=
        std::uint64_t{cinfo->comp_info[c].width_in_blocks} * cinfo->comp_info[c].height_in_blocks;
  return blocks;
}

// Ends the run, through the error manager, before it decodes a scan that takes the work past
// its limit, and at the first step after the run's time is spent.
void WatchWork(j_common_ptr common) {
  auto* cinfo = reinterpret_cast<j_decompress_ptr>(common);
  auto* work = reinterpret_cast<WorkMonitor*>(cinfo->progress);
  if (std::chrono::steady_clock::now() > work->deadline) {
    // Every figure below 2^31: at most 65500 x 65500 pixels at the viewer's rate.
    int* parameters = cinfo->err->msg_parm.i;
    parameters[0] = static_cast<int>(work->budget_ms);
    parameters[1] = static_cast<int>(cinfo->image_width);
    parameters[2] = static_cast<int>(cinfo->image_height);
    parameters[3] = static_cast<int>(work->budget->nanosecondsPerPixel);
    parameters[4] = static_cast<int>(work->budget->minMilliseconds);
    cinfo->err->msg_code = KERR_TOO_SLOW;
    (*cinfo->err->error_exit)(common);
  }
  if (cinfo->input_scan_number == work->counted_scans) return;
  work->counted_scans = cinfo->input_scan_number;
  for (int i = 0; i < cinfo->comps_in_scan; ++i) {
    const jpeg_component_info* component = cinfo->cur_comp_info[i];
    work->blocks += std::uint64_t{component->width_in_blocks} * component->height_in_blocks;
  }
  // Below 2^31 when it fails: the total before this scan was within a limit of at most 2^26,
  // and one scan covers at most four components of at most 2^22 blocks each (plus edge blocks).
  if (work->blocks > work->limit)
    ERREXIT4(cinfo, KERR_TOO_MUCH_WORK, cinfo->input_scan_number, static_cast<int>(work->blocks),
             static_cast<int>(work->limit), static_cast<int>(PictureBlocks(cinfo)));
}

// Sets the run's bounds from its header; the clock runs from `start`.
void SetWorkBounds(j_decompress_ptr cinfo, WorkMonitor* work,
                   std::chrono::steady_clock::time_point start) {
  work->limit = DecodingWorkLimit(PictureBlocks(cinfo));
  // The pixel limit is checked only later, with the output stage: the budget of a larger
  // header is never spent.
  work->budget_ms =
      work->budget->Milliseconds(std::uint64_t{cinfo->image_width} * cinfo->image_height);
  work->deadline = start + std::chrono::milliseconds(work->budget_ms);
}

// Everything a run shares between the C side and the C++ side. It lives in JPEGToBMP's frame;
// RunDecoder only holds a pointer to it, so nothing with a destructor sits between its setjmp
// and a longjmp.
struct DecodeRun {
  jpeg_decompress_struct cinfo;
  ErrorManager err;
  WorkMonitor work;
  TMemoryStream* input;
  TMemoryStream* output;
  const JPEGDecodeOptions* options;
  TDelta progressStep;
  const std::function<void(std::int32_t)>* progress;
  std::exception_ptr pending;  // thrown by the notification or the BMP stage
};

[[noreturn]] void LeaveLibjpeg(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, err->message);
  std::longjmp(err->escape, 1);
}

void ErrorExit(j_common_ptr cinfo) {
  LeaveLibjpeg(cinfo);
}

// Warnings end the run like errors; trace messages are dropped.
void EmitMessage(j_common_ptr cinfo, int msgLevel) {
  if (msgLevel < 0) LeaveLibjpeg(cinfo);
}

// The calls into C++ that may throw, each kept out of RunDecoder's frame. The time a
// notification takes is the caller's, not the file's: the run's clock stops meanwhile.
bool Notify(DecodeRun* run, std::int32_t percent) noexcept {
  const auto before = std::chrono::steady_clock::now();
  try {
    (*run->progress)(percent);
    run->work.deadline += std::chrono::steady_clock::now() - before;
    return true;
  } catch (...) {
    run->pending = std::current_exception();
    return false;
  }
}

bool FinishBMP(DecodeRun* run, BMPWriter* writer) noexcept {
  try {
    (*writer->finish_output)(&run->cinfo, writer);
    return true;
  } catch (...) {
    run->pending = std::current_exception();
    return false;
  }
}

// True when the BMP is complete; false after destroying the object, with the reason in
// run->err.message or run->pending.
bool RunDecoder(DecodeRun* run) {
  const auto start = std::chrono::steady_clock::now();
  j_decompress_ptr cinfo = &run->cinfo;
  cinfo->err = jpeg_std_error(&run->err.pub);
  run->err.pub.error_exit = ErrorExit;
  run->err.pub.emit_message = EmitMessage;
  AddKorvitaMessages(&run->err.pub);
  if (setjmp(run->err.escape)) {
    jpeg_destroy(reinterpret_cast<j_common_ptr>(cinfo));
    return false;
  }

  jpeg_create_decompress(cinfo);
  run->work.pub.progress_monitor = WatchWork;
  cinfo->progress = &run->work.pub;  // after the create, which clears the object
  jpeg_set_marker_processor(cinfo, JPEG_COM, SkipComment);
  AttachMemorySource(cinfo, run->input);
  jpeg_read_header(cinfo, TRUE);
  SetWorkBounds(cinfo, &run->work, start);
  ApplyDecodeOptions(cinfo, *run->options);
  BMPWriter* writer = CreateBMPWriter(cinfo, run->output);
  jpeg_start_decompress(cinfo);
  (*writer->start_output)(cinfo, writer);

  const bool notifying = run->progressStep != 0 && *run->progress;
  std::int32_t lastNotified = 0;
  while (cinfo->output_scanline < cinfo->output_height) {
    const JDIMENSION rows = jpeg_read_scanlines(cinfo, writer->buffer, 1);
    (*writer->put_pixel_rows)(cinfo, writer, rows);
    const std::int32_t percent = static_cast<std::int32_t>(cinfo->output_scanline) * 100 /
                                 static_cast<std::int32_t>(cinfo->output_height);
    if (notifying && percent != lastNotified && percent % run->progressStep == 0) {
      lastNotified = percent;
      if (!Notify(run, percent)) {
        jpeg_destroy_decompress(cinfo);
        return false;
      }
    }
  }

  if (!FinishBMP(run, writer)) {
    jpeg_destroy_decompress(cinfo);
    return false;
  }
  jpeg_finish_decompress(cinfo);
  jpeg_destroy_decompress(cinfo);
  return true;
}

}  // namespace

void JPEGToBMPWithPercent(TMemoryStream& input, TMemoryStream& output,
                          const JPEGDecodeOptions& options, TDelta progressStep,
                          const std::function<void(std::int32_t percent)>& progress) {
  JPEGToBMPWithPercent(input, output, options, progressStep, progress, DecodeTimeBudget{});
}

void JPEGToBMPWithPercent(TMemoryStream& input, TMemoryStream& output,
                          const JPEGDecodeOptions& options, TDelta progressStep,
                          const std::function<void(std::int32_t percent)>& progress,
                          const DecodeTimeBudget& budget) {
  DecodeRun run{};
  run.work.budget = &budget;
  run.input = &input;
  run.output = &output;
  run.options = &options;
  run.progressStep = progressStep;
  run.progress = &progress;
  run.work.limit = kMaxDecodingWork;  // until the header gives the picture's own bounds
  run.work.deadline = std::chrono::steady_clock::time_point::max();
  if (RunDecoder(&run)) return;

  output.Clear();
  if (run.pending) std::rethrow_exception(run.pending);
  throw EJPEGException(run.err.message);
}

void JPEGToBMP(TMemoryStream& input, TMemoryStream& output, const JPEGDecodeOptions& options,
               TDelta progressStep, const std::function<void()>& progress) {
  std::function<void(std::int32_t)> notify;
  if (progress) notify = [&progress](std::int32_t) { progress(); };
  JPEGToBMPWithPercent(input, output, options, progressStep, notify);
}
