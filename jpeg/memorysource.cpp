#include "memorysource.h"

#include <jerror.h>  // after jpeglib.h, which the header above brings

namespace {

struct MemorySource {
  jpeg_source_mgr pub;  // first, so libjpeg's pointer is ours
  TMemoryStream* input;
  JOCTET* buffer;
  boolean start_of_file;
};

MemorySource* SourceOf(j_decompress_ptr cinfo) {
  return reinterpret_cast<MemorySource*>(cinfo->src);
}

void InitSource(j_decompress_ptr cinfo) {
  SourceOf(cinfo)->start_of_file = TRUE;
}

boolean FillInputBuffer(j_decompress_ptr cinfo) {
  MemorySource* src = SourceOf(cinfo);
  std::size_t count = src->input->Read(src->buffer, kInputChunkSize);
  if (count == 0) {
    // Our error manager ends the run here. Should a manager ever return, hand libjpeg an
    // end-of-image marker so that it stops instead of reading the stale buffer again.
    WARNMS(cinfo, JWRN_JPEG_EOF);
    src->buffer[0] = 0xFF;
    src->buffer[1] = JPEG_EOI;
    count = 2;
  }
  src->pub.next_input_byte = src->buffer;
  src->pub.bytes_in_buffer = count;
  src->start_of_file = FALSE;
  return TRUE;
}

void SkipInputData(j_decompress_ptr cinfo, long numBytes) {
  if (numBytes <= 0) return;
  jpeg_source_mgr* src = cinfo->src;
  std::size_t n = static_cast<std::size_t>(numBytes);
  while (n > src->bytes_in_buffer) {
    n -= src->bytes_in_buffer;
    (*src->fill_input_buffer)(cinfo);
  }
  src->next_input_byte += n;
  src->bytes_in_buffer -= n;
}

void TermSource(j_decompress_ptr) {}

// One byte from the source, refilling its buffer when empty (our fill never suspends).
unsigned NextByte(j_decompress_ptr cinfo) {
  jpeg_source_mgr* src = cinfo->src;
  if (src->bytes_in_buffer == 0) (*src->fill_input_buffer)(cinfo);
  --src->bytes_in_buffer;
  return *src->next_input_byte++;
}

}  // namespace

void AttachMemorySource(j_decompress_ptr cinfo, TMemoryStream* input) {
  auto* src = static_cast<MemorySource*>((*cinfo->mem->alloc_small)(
      reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, sizeof(MemorySource)));
  src->buffer = static_cast<JOCTET*>((*cinfo->mem->alloc_small)(
      reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, kInputChunkSize));
  src->input = input;
  src->start_of_file = FALSE;
  src->pub.init_source = InitSource;
  src->pub.fill_input_buffer = FillInputBuffer;
  src->pub.skip_input_data = SkipInputData;
  src->pub.resync_to_restart = jpeg_resync_to_restart;
  src->pub.term_source = TermSource;
  src->pub.next_input_byte = nullptr;
  src->pub.bytes_in_buffer = 0;
  cinfo->src = &src->pub;
}

boolean SkipComment(j_decompress_ptr cinfo) {
  const unsigned high = NextByte(cinfo);
  const long length = static_cast<long>(high * 256 + NextByte(cinfo));
  for (long i = 2; i < length; ++i) NextByte(cinfo);
  return TRUE;
}
