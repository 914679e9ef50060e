#include "bmpwriter.h"

#include <cstdint>
#include <cstring>
#include <new>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <jerror.h>  // after jpeglib.h, which the header above brings

#include "decodemessages.h"

namespace {

struct BMPWriterState;
using ConvertRow = void (*)(const BMPWriterState* writer, JSAMPROW from, JSAMPROW to);

// The stage's own state, behind the module the run sees.
struct BMPWriterState {
  BMPWriter pub;  // first, so the run's pointer is ours
  TMemoryStream* output;
  ConvertRow convert_row;
  JDIMENSION output_width;
  JDIMENSION output_height;
  JDIMENSION data_width;  // output_width * output_components
  JDIMENSION row_width;   // data_width rounded up to a multiple of 4
  JDIMENSION pad_bytes;
  JDIMENSION next_row;      // counted from the top
  bool true_color;          // 24 bits per pixel, no colour table
  std::size_t header_size;  // 54, or 1078 with the colour table
  std::size_t file_size;
};

BMPWriterState* StateOf(BMPWriter* writer) {
  return reinterpret_cast<BMPWriterState*>(writer);
}

constexpr std::size_t kFileHeaderSize = 14;
constexpr std::size_t kInfoHeaderSize = 40;
constexpr std::size_t kColorTableEntries = 256;

void Put16(std::uint8_t* at, unsigned value) {
  at[0] = static_cast<std::uint8_t>(value);
  at[1] = static_cast<std::uint8_t>(value >> 8);
}

void Put32(std::uint8_t* at, std::uint32_t value) {
  Put16(at, value & 0xFFFF);
  Put16(at + 2, value >> 16);
}

void SwapRedBlue(const JSAMPLE* from, JSAMPLE* to, JDIMENSION pixels) {
  for (JDIMENSION x = 0; x < pixels; ++x, from += 3, to += 3) {
    to[0] = from[2];
    to[1] = from[1];
    to[2] = from[0];
  }
}

#if defined(__x86_64__)
// Five pixels per shuffle. Each step loads and stores 16 bytes, so it runs while six pixels
// (18 bytes) remain: the sixteenth byte written is the next step's first.
__attribute__((target("ssse3"))) void SwapRedBlueSSSE3(const JSAMPLE* from, JSAMPLE* to,
                                                       JDIMENSION pixels) {
  const __m128i order = _mm_setr_epi8(2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 14, 13, 12, 15);
  JDIMENSION x = 0;
  for (; x + 6 <= pixels; x += 5, from += 15, to += 15) {
    const __m128i rgb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_shuffle_epi8(rgb, order));
  }
  SwapRedBlue(from, to, pixels - x);
}

const bool kHaveSSSE3 = [] {
  __builtin_cpu_init();  // we may run before libgcc's own constructor
  return __builtin_cpu_supports("ssse3") != 0;
}();
#endif

void ConvertRGBToBGR(const BMPWriterState* writer, JSAMPROW from, JSAMPROW to) {
#if defined(__x86_64__)
  if (kHaveSSSE3)
    SwapRedBlueSSSE3(from, to, writer->output_width);
  else
#endif
    SwapRedBlue(from, to, writer->output_width);
  std::memset(to + writer->data_width, 0, writer->pad_bytes);
}

// Gray levels, or colour-map indexes when quantising.
void CopyRow(const BMPWriterState* writer, JSAMPROW from, JSAMPROW to) {
  std::memcpy(to, from, writer->data_width);
  std::memset(to + writer->data_width, 0, writer->pad_bytes);
}

// Where stored row `row` (0 is the top row) lies in the output stream: the file keeps its rows
// bottom to top, directly after the headers.
std::uint8_t* OutputRow(const BMPWriterState* writer, JDIMENSION row) {
  return writer->output->Data() + writer->header_size +
         static_cast<std::size_t>(writer->row_width) * (writer->output_height - 1 - row);
}

// The stream is sized once to the whole file, and each row goes straight to its place there:
// no second picture-sized store, and no copy at the end. libjpeg's own allocations fail through
// its error manager; a failure here fails the same way, before any row is decoded.
void StartOutput(j_decompress_ptr cinfo, BMPWriter* module) {
  BMPWriterState* writer = StateOf(module);
  bool allocated = true;
  try {
    writer->output->SetSizeForOverwrite(writer->file_size);  // every byte is written
  } catch (const std::bad_alloc&) {
    allocated = false;
  }
  if (!allocated) ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 0);
}

void PutPixelRows(j_decompress_ptr, BMPWriter* module, JDIMENSION rows_supplied) {
  BMPWriterState* writer = StateOf(module);
  if (rows_supplied == 0 || writer->next_row >= writer->output_height) return;
  writer->convert_row(writer, writer->pub.buffer[0], OutputRow(writer, writer->next_row));
  ++writer->next_row;
}

bool IsTrueColor(j_decompress_ptr cinfo) {
  return cinfo->out_color_space == JCS_RGB && !cinfo->quantize_colors;
}

// 256 entries of blue, green, red, 0; the tail beyond the colours in use stays zero.
void WriteColorTable(j_decompress_ptr cinfo, std::uint8_t* table) {
  std::memset(table, 0, 4 * kColorTableEntries);
  if (cinfo->colormap == nullptr) {
    for (std::size_t i = 0; i < kColorTableEntries; ++i)
      std::memset(table + 4 * i, static_cast<int>(i), 3);
    return;
  }
  const int colors = cinfo->actual_number_of_colors;
  for (int i = 0; i < colors && i < static_cast<int>(kColorTableEntries); ++i) {
    std::uint8_t* entry = table + 4 * i;
    if (cinfo->out_color_components == 3) {
      entry[0] = cinfo->colormap[2][i];
      entry[1] = cinfo->colormap[1][i];
      entry[2] = cinfo->colormap[0][i];
    } else {
      std::memset(entry, cinfo->colormap[0][i], 3);
    }
  }
}

// The rows are in place already: only the headers and the colour table are left.
void FinishOutput(j_decompress_ptr cinfo, BMPWriter* module) {
  const BMPWriterState* writer = StateOf(module);
  const bool trueColor = writer->true_color;
  const std::size_t entries = trueColor ? 0 : kColorTableEntries;
  std::uint8_t* header = writer->output->Data();
  std::memset(header, 0, writer->header_size);
  header[0] = 'B';
  header[1] = 'M';
  Put32(header + 2, static_cast<std::uint32_t>(writer->file_size));
  Put32(header + 10, static_cast<std::uint32_t>(writer->header_size));
  std::uint8_t* info = header + kFileHeaderSize;
  Put32(info + 0, kInfoHeaderSize);
  Put32(info + 4, cinfo->output_width);
  Put32(info + 8, cinfo->output_height);
  Put16(info + 12, 1);
  Put16(info + 14, trueColor ? 24 : 8);
  if (cinfo->density_unit == 2) {  // dots per centimetre
    Put32(info + 24, cinfo->X_density * 100u);
    Put32(info + 28, cinfo->Y_density * 100u);
  }
  Put32(info + 32, static_cast<std::uint32_t>(entries));
  if (entries != 0) WriteColorTable(cinfo, header + kFileHeaderSize + kInfoHeaderSize);
  writer->output->SetPosition(writer->file_size);
}

}  // namespace

BMPWriter* CreateBMPWriter(j_decompress_ptr cinfo, TMemoryStream* output) {
  const j_common_ptr common = reinterpret_cast<j_common_ptr>(cinfo);
  auto* writer = static_cast<BMPWriterState*>(
      (*cinfo->mem->alloc_small)(common, JPOOL_IMAGE, sizeof(BMPWriterState)));
  writer->pub.start_output = StartOutput;
  writer->pub.put_pixel_rows = PutPixelRows;
  writer->pub.finish_output = FinishOutput;
  writer->output = output;

  if (cinfo->out_color_space == JCS_GRAYSCALE)
    writer->convert_row = CopyRow;
  else if (cinfo->out_color_space == JCS_RGB)
    writer->convert_row = cinfo->quantize_colors ? CopyRow : ConvertRGBToBGR;
  else
    ERREXIT(cinfo, KERR_BMP_COLORSPACE);

  jpeg_calc_output_dimensions(cinfo);
  if (static_cast<std::uint64_t>(cinfo->output_width) * cinfo->output_height > kMaxDecodedPixels)
    ERREXIT2(cinfo, KERR_IMAGE_TOO_LARGE, static_cast<int>(cinfo->output_width),
             static_cast<int>(cinfo->output_height));

  writer->output_width = cinfo->output_width;
  writer->output_height = cinfo->output_height;
  writer->data_width = cinfo->output_width * cinfo->output_components;
  writer->row_width = (writer->data_width + 3) & ~JDIMENSION{3};
  writer->pad_bytes = writer->row_width - writer->data_width;
  writer->next_row = 0;
  writer->true_color = IsTrueColor(cinfo);
  writer->header_size =
      kFileHeaderSize + kInfoHeaderSize + (writer->true_color ? 0 : 4 * kColorTableEntries);
  // Below 2^32: at most kMaxDecodedPixels pixels of 3 bytes plus padding and headers.
  writer->file_size = writer->header_size + std::size_t{writer->row_width} * cinfo->output_height;

  writer->pub.buffer = (*cinfo->mem->alloc_sarray)(common, JPOOL_IMAGE, writer->row_width, 1);
  writer->pub.buffer_height = 1;
  return &writer->pub;
}
