/*
 * Builds JPEG byte streams for tests, and reads and writes files in temporary directories.
 * MakeJpeg encodes a generated picture through libjpeg, while HandMadeProgressive writes markers
 * and entropy bits itself, which keeps scans over huge frames tiny. The other builders cut a
 * finished stream at its markers, then repeat a scan or overwrite the frame size without encoding
 * again. Their results can therefore declare far more pixels or scans than were ever encoded.
 */
#include "jpegfixtures.h"

#include <cstdlib>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>

#include "jpeglibinclude.h"

// Encodes one picture from the fixture's settings. The order of the libjpeg calls matters: the
// colour space comes before the defaults derived from it, the defaults before the fields that
// override them, and all settings before jpeg_start_compress.
std::vector<std::uint8_t> MakeJpeg(const JpegFixture& f) {
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr jerr{};
  // libjpeg's standard handler ends the process on an error, so settings that the library rejects
  // stop the whole test program and do not throw.
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);

  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // Starting from a null buffer makes libjpeg allocate the memory itself. Pointer and size are
  // final only after jpeg_finish_compress.
  jpeg_mem_dest(&cinfo, &buffer, &size);

  cinfo.image_width = static_cast<JDIMENSION>(f.width);
  cinfo.image_height = static_cast<JDIMENSION>(f.height);
  cinfo.input_components = f.components;
  cinfo.in_color_space =
      f.components == 1 ? JCS_GRAYSCALE : (f.components == 4 ? JCS_CMYK : JCS_RGB);
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, f.quality, TRUE);
  // For RGB input the defaults convert to YCbCr, so component 0 is luma; factors of 2 and 2 here
  // halve the chroma in both directions.
  if (f.components == 3) {
    cinfo.comp_info[0].h_samp_factor = f.lumaH;
    cinfo.comp_info[0].v_samp_factor = f.lumaV;
  }
  cinfo.write_JFIF_header = f.jfif ? TRUE : FALSE;
  cinfo.density_unit = static_cast<UINT8>(f.densityUnit);
  cinfo.X_density = static_cast<UINT16>(f.xDensity);
  cinfo.Y_density = static_cast<UINT16>(f.yDensity);
  cinfo.restart_in_rows = f.restartInterval;
  if (f.progressive) jpeg_simple_progression(&cinfo);
  // libjpeg keeps a pointer to this array while it compresses, so it has to live until the end,
  // and its address is taken only once it has stopped growing. A script given here replaces the
  // one from jpeg_simple_progression.
  std::vector<jpeg_scan_info> script;
  for (const JpegScan& scan : f.scans) {
    jpeg_scan_info info{};
    info.comps_in_scan = static_cast<int>(scan.components.size());
    for (std::size_t i = 0; i < scan.components.size(); ++i)
      info.component_index[i] = scan.components[i];
    info.Ss = scan.Ss;
    info.Se = scan.Se;
    info.Ah = scan.Ah;
    info.Al = scan.Al;
    script.push_back(info);
  }
  if (!script.empty()) {
    cinfo.scan_info = script.data();
    cinfo.num_scans = static_cast<int>(script.size());
  }
  cinfo.arith_code = f.arithmetic ? TRUE : FALSE;

  jpeg_start_compress(&cinfo, TRUE);
  // Extra markers are accepted only between the start of compression and the first scan line.
  for (const std::string& c : f.comments)
    jpeg_write_marker(&cinfo, JPEG_COM, reinterpret_cast<const JOCTET*>(c.data()),
                      static_cast<unsigned>(c.size()));

  std::vector<JSAMPLE> row(static_cast<std::size_t>(f.width) * f.components);
  // The fixed seed gives the same noise, and so the same picture, on every run.
  std::minstd_rand noise(1);
  while (cinfo.next_scanline < cinfo.image_height) {
    const int y = static_cast<int>(cinfo.next_scanline);
    for (int x = 0; x < f.width && f.noise; ++x)
      for (int c = 0; c < f.components; ++c)
        row[static_cast<std::size_t>(x) * f.components + c] = static_cast<JSAMPLE>(noise() >> 8);
    for (int x = 0; x < f.width && !f.noise; ++x) {
      for (int c = 0; c < f.components; ++c) {
        // Two ramps, one along each axis, with weights that depend on the component. In the last
        // corner of a 256 by 256 picture component 0 gets 127 + 255 = 382, and the mask below
        // wraps that to 126. The max keeps a picture one pixel wide or high from dividing by zero.
        int v = (x * 255 / std::max(1, f.width - 1)) * (c + 1) / 2 +
                (y * 255 / std::max(1, f.height - 1)) * (3 - c % 3) / 3;
        // Every other 16 by 16 square is raised by 40 * c, which adds hard edges to all components
        // but the first.
        if (((x / 16) + (y / 16)) % 2 == 0) v += 40 * c;
        row[static_cast<std::size_t>(x) * f.components + c] = static_cast<JSAMPLE>(v & 0xFF);
      }
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  // The bytes are copied out before the buffer is freed. jpeg_destroy_compress does not release
  // it, so that is done separately with free, to match the library's malloc.
  std::vector<std::uint8_t> bytes(buffer, buffer + size);
  jpeg_destroy_compress(&cinfo);
  std::free(buffer);
  return bytes;
}

using Bytes = std::vector<std::uint8_t>;

// Returns the offset of the 0xFF, or npos when the pair does not occur. It compares byte pairs
// from the given offset on and does not follow segment lengths.
std::size_t FindMarker(const Bytes& b, std::uint8_t code, std::size_t from) {
  for (std::size_t i = from; i + 1 < b.size(); ++i)
    if (b[i] == 0xFF && b[i + 1] == code) return i;
  return std::string::npos;
}

// Finds the next marker behind the one at the given offset. A stuffed 0xFF 0x00 and the restart
// markers D0 to D7 are passed over, so for a start of scan the result lies behind its
// entropy-coded data. Without a further marker it is the end of the stream.
std::size_t EndOfSegmentAt(const Bytes& b, std::size_t at) {
  for (std::size_t i = at + 2; i + 1 < b.size(); ++i)
    if (b[i] == 0xFF && b[i + 1] != 0x00 && (b[i + 1] < 0xD0 || b[i + 1] > 0xD7)) return i;
  return b.size();
}

// Overwrites the size in the frame header and leaves the coded data alone. Behind the marker come
// two length bytes and the precision, so height is at offsets 5 and 6 and width at 7 and 8, high
// byte first: a height of 300 becomes 0x01 0x2C.
Bytes WithFrameSize(Bytes b, unsigned width, unsigned height) {
  std::size_t sof = std::string::npos;
  for (const std::uint8_t code : {0xC0, 0xC2, 0xC9, 0xCA})
    if (sof == std::string::npos) sof = FindMarker(b, code);
  b.at(sof + 5) = static_cast<std::uint8_t>(height >> 8);
  b.at(sof + 6) = static_cast<std::uint8_t>(height);
  b.at(sof + 7) = static_cast<std::uint8_t>(width >> 8);
  b.at(sof + 8) = static_cast<std::uint8_t>(width);
  return b;
}

Bytes Repeated(const Bytes& piece, std::size_t times) {
  Bytes out;
  out.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) out.insert(out.end(), piece.begin(), piece.end());
  return out;
}

// Takes from up to but not including to. Neither is checked, so both must lie within the bytes and
// in order.
Bytes Slice(const Bytes& b, std::size_t from, std::size_t to) {
  return Bytes(b.begin() + static_cast<std::ptrdiff_t>(from),
               b.begin() + static_cast<std::ptrdiff_t>(to));
}

Bytes Joined(Bytes head, const Bytes& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

// Eleven bit positions times 64 coefficients make 704 scans. The first pass has Ah 0 and Al 10,
// and each later one refines by one bit, such as Ah 10 and Al 9. Coefficient 0 leads each pass, so
// DC is sent before the AC coefficients.
std::vector<JpegScan> EveryScanOfAGrayProgression() {
  std::vector<JpegScan> scans;
  for (int al = 10; al >= 0; --al)
    for (int k = 0; k < 64; ++k) scans.push_back({{0}, k, k, al == 10 ? 0 : al + 1, al});
  return scans;
}

// Searches on from behind each start of scan until no further one is found. The part up to the end
// of that last scan already holds it once, so the result has it copies + 1 times. Whatever
// followed it, such as the end marker, stays at the end.
Bytes ScanRepeated(const Bytes& jpeg, std::size_t copies) {
  std::size_t last = FindMarker(jpeg, 0xDA);
  for (std::size_t next; (next = FindMarker(jpeg, 0xDA, last + 2)) != std::string::npos;)
    last = next;
  const std::size_t end = EndOfSegmentAt(jpeg, last);
  return Joined(Joined(Slice(jpeg, 0, end), Repeated(Slice(jpeg, last, end), copies)),
                Slice(jpeg, end, jpeg.size()));
}

// Puts coefficient 63 of component 0 into a scan of its own at the end. With nothing in it to
// code, that scan is very short, so many copies add few bytes. The partial bands make libjpeg
// write a progressive file whatever f.progressive says.
Bytes OneScanRepeated(JpegFixture f, std::size_t copies) {
  f.quality = 50;  // no block keeps coefficient 63
  f.scans.clear();
  for (int c = 0; c < f.components; ++c) {
    f.scans.push_back({{c}, 0, 0, 0, 0});
    f.scans.push_back({{c}, 1, 62, 0, 0});
  }
  f.scans.push_back({{0}, 63, 63, 0, 0});
  return ScanRepeated(MakeJpeg(f), copies);
}

namespace {

// Bits into entropy-coded bytes: a 0xFF byte is followed by a stuffed zero, and the last byte is
// padded with ones.
class ScanBits {
 public:
  explicit ScanBits(Bytes& out) : out_(out) {}
  // Writes the lowest count bits, highest first.
  void Put(unsigned bits, int count) {
    for (int i = count - 1; i >= 0; --i) {
      byte_ = static_cast<std::uint8_t>(byte_ << 1 | (bits >> i & 1));
      if (++filled_ == 8) Emit();
    }
  }
  // Completes the last byte: after 3 bits it adds 5 ones. With no bits pending it writes nothing.
  ~ScanBits() {
    if (filled_ > 0) Put(0xFF, 8 - filled_);
  }
  // A copy would hold the same pending bits and write them a second time when destroyed.
  ScanBits(const ScanBits&) = delete;
  ScanBits& operator=(const ScanBits&) = delete;

 private:
  void Emit() {
    out_.push_back(byte_);
    if (byte_ == 0xFF) out_.push_back(0x00);
    byte_ = 0;
    filled_ = 0;
  }
  Bytes& out_;
  std::uint8_t byte_ = 0;
  int filled_ = 0;
};

void PutSegment(Bytes& out, std::uint8_t marker, const Bytes& body) {
  // The length field counts its own two bytes, so a body of 65 bytes is stored as 67. It has 16
  // bits, which limits a body to 65533 bytes.
  const std::size_t length = body.size() + 2;
  out.insert(out.end(), {0xFF, marker, static_cast<std::uint8_t>(length >> 8),
                         static_cast<std::uint8_t>(length)});
  out.insert(out.end(), body.begin(), body.end());
}

std::uint8_t Byte(unsigned value) {
  return static_cast<std::uint8_t>(value);
}

}  // namespace

// Every block is coded as having no change in DC and no AC coefficients, so the data depends only
// on the number of blocks. All components use 1 by 1 sampling and the same tables.
Bytes HandMadeProgressive(unsigned width, unsigned height, int components,
                          const std::vector<JpegScan>& scans) {
  Bytes out = {0xFF, 0xD8};
  // One byte for the table number, then 64 divisors of 1.
  Bytes dqt(65, 1);
  dqt[0] = 0;
  PutSegment(out, 0xDB, dqt);
  Bytes sof = {8,
               Byte(height >> 8),
               Byte(height),
               Byte(width >> 8),
               Byte(width),
               Byte(static_cast<unsigned>(components))};
  for (int c = 0; c < components; ++c) sof.insert(sof.end(), {Byte(c + 1u), 0x11, 0});
  PutSegment(out, 0xC2, sof);
  // One symbol a table, coded as the single bit 0: DC category 0, and AC EOB14.
  for (const std::uint8_t table : {0x00, 0x10}) {
    // One byte for class and number, 16 counts of codes by length, and one symbol. The count at
    // index 1 is for codes one bit long.
    Bytes dht(18, 0);
    dht[0] = table;
    dht[1] = 1;
    dht[17] = table == 0x00 ? 0x00 : 0xE0;
    PutSegment(out, 0xC4, dht);
  }
  // Sizes are rounded up to whole blocks, so a width of 17 takes 3. The product is formed in 64
  // bits.
  const std::uint64_t planeBlocks = std::uint64_t{(width + 7) / 8} * ((height + 7) / 8);
  for (const JpegScan& scan : scans) {
    Bytes sos = {Byte(static_cast<unsigned>(scan.components.size()))};
    for (const int c : scan.components) sos.insert(sos.end(), {Byte(c + 1u), 0x00});
    sos.insert(sos.end(),
               {Byte(static_cast<unsigned>(scan.Ss)), Byte(static_cast<unsigned>(scan.Se)),
                Byte(static_cast<unsigned>(scan.Ah << 4 | scan.Al))});
    PutSegment(out, 0xDA, sos);
    const std::uint64_t blocks = planeBlocks * scan.components.size();
    // Destroyed at the end of each pass through the loop, which pads the last byte before the next
    // marker is written.
    ScanBits bits(out);
    if (scan.Ss == 0) {
      for (std::uint64_t b = 0; b < blocks; ++b) bits.Put(0, 1);
    } else {
      // The symbol EOB14 stands for 16384 blocks plus its 14 extra bits, here 16383, so 15 bits
      // cover 32767 blocks. For 100000 blocks the loop writes 4 such codes, and the last may reach
      // past the final block.
      for (std::uint64_t b = 0; b < blocks; b += 32767) bits.Put(0x3FFF, 15);  // 0, then 14 ones
    }
  }
  out.insert(out.end(), {0xFF, 0xD9});
  return out;
}

// Encodes just 8 rows, one full row of blocks, and then declares the requested height. An
// arithmetic decoder is fed zeros once the data ends, so it can go on decoding the rows that were
// never encoded.
Bytes ZeroFilledArithmetic(int width, int height) {
  JpegFixture f;
  f.width = width;
  f.height = 8;
  f.lumaH = f.lumaV = 1;
  f.quality = 100;
  f.noise = true;
  f.arithmetic = true;
  return WithFrameSize(MakeJpeg(f), static_cast<unsigned>(width), static_cast<unsigned>(height));
}

// The grey, progressive form: a DC scan, then an AC scan that is present copies + 1 times. The
// size is changed last, in the single frame header that all the scans share.
Bytes ZeroFilledArithmeticScans(int width, int height, std::size_t copies) {
  JpegFixture f;
  f.width = width;
  f.height = 8;
  f.components = 1;
  f.quality = 100;
  f.noise = true;
  f.arithmetic = true;
  f.scans = {{{0}, 0, 0, 0, 0}, {{0}, 1, 63, 0, 0}};
  return WithFrameSize(ScanRepeated(MakeJpeg(f), copies), static_cast<unsigned>(width),
                       static_cast<unsigned>(height));
}

void WriteBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  // A file that could not be opened also leaves the stream failed, so this one check covers
  // opening and writing.
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  // The stream buffer iterators take the bytes unformatted, so whitespace is kept. An empty file
  // gives an empty vector.
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

TempDir::TempDir() {
  std::random_device rd;
  for (;;) {
    path_ = std::filesystem::temp_directory_path() / ("korvita-test-" + std::to_string(rd()));
    // create_directory returns false for a directory that already exists, so another number is
    // tried and two tests do not share one. Other errors throw, which ends the loop.
    if (std::filesystem::create_directory(path_)) break;
  }
}

TempDir::~TempDir() {
  // With an error code remove_all reports a failure without throwing, as a destructor must not let
  // an exception out. What could not be removed stays behind.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}
