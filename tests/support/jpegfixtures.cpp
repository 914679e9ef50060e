#include "jpegfixtures.h"

#include <cstdlib>
#include <fstream>
#include <random>
#include <stdexcept>

#include "jpeglibinclude.h"

std::vector<std::uint8_t> MakeJpeg(const JpegFixture& f) {
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr jerr{};
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);

  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &buffer, &size);

  cinfo.image_width = static_cast<JDIMENSION>(f.width);
  cinfo.image_height = static_cast<JDIMENSION>(f.height);
  cinfo.input_components = f.components;
  cinfo.in_color_space =
      f.components == 1 ? JCS_GRAYSCALE : (f.components == 4 ? JCS_CMYK : JCS_RGB);
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, f.quality, TRUE);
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
  for (const std::string& c : f.comments)
    jpeg_write_marker(&cinfo, JPEG_COM, reinterpret_cast<const JOCTET*>(c.data()),
                      static_cast<unsigned>(c.size()));

  std::vector<JSAMPLE> row(static_cast<std::size_t>(f.width) * f.components);
  std::minstd_rand noise(1);
  while (cinfo.next_scanline < cinfo.image_height) {
    const int y = static_cast<int>(cinfo.next_scanline);
    for (int x = 0; x < f.width && f.noise; ++x)
      for (int c = 0; c < f.components; ++c)
        row[static_cast<std::size_t>(x) * f.components + c] = static_cast<JSAMPLE>(noise() >> 8);
    for (int x = 0; x < f.width && !f.noise; ++x) {
      for (int c = 0; c < f.components; ++c) {
        int v = (x * 255 / std::max(1, f.width - 1)) * (c + 1) / 2 +
                (y * 255 / std::max(1, f.height - 1)) * (3 - c % 3) / 3;
        if (((x / 16) + (y / 16)) % 2 == 0) v += 40 * c;
        row[static_cast<std::size_t>(x) * f.components + c] = static_cast<JSAMPLE>(v & 0xFF);
      }
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  std::vector<std::uint8_t> bytes(buffer, buffer + size);
  jpeg_destroy_compress(&cinfo);
  std::free(buffer);
  return bytes;
}

void WriteBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

TempDir::TempDir() {
  std::random_device rd;
  for (;;) {
    path_ = std::filesystem::temp_directory_path() / ("korvita-test-" + std::to_string(rd()));
    if (std::filesystem::create_directory(path_)) break;
  }
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}
