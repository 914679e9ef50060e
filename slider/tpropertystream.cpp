/*
 * Writes and reads a list of named, typed values in a byte stream. Each record is a length byte,
 * the name, a type byte and the value; a zero length byte ends the list. Integers, sizes and
 * pixels all go through WriteInt32 and ReadInt32, so the byte order is the same on every machine.
 * When reading, ReadPropertyName must come first and leaves the type in type_; then one typed read
 * or SkipValue consumes the value, which puts the stream at the next record.
 */
#include "tpropertystream.h"

#include <QByteArray>
#include <cstring>

#include "core/exception.h"
#include "core/tmemorystream.h"

namespace {
// These numbers are stored in the stream, so changing one makes existing data unreadable. 0 stays
// unused, because Expect sets type_ to it once a value is taken.
enum ValueType : std::uint8_t {
  vaInteger = 1,
  vaBoolean = 2,
  vaString = 3,
  vaBinary = 4,
  vaImage = 5,
};
}  // namespace

void TPropertyWriter::WriteRaw(const void* data, std::size_t size) {
  stream_.Write(data, size);
}

// Lowest byte first: 258 is written as 02 01 00 00, and -1 as four FF bytes.
void TPropertyWriter::WriteInt32(std::int32_t value) {
  const auto u = static_cast<std::uint32_t>(value);
  const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(u), static_cast<std::uint8_t>(u >> 8),
                                 static_cast<std::uint8_t>(u >> 16),
                                 static_cast<std::uint8_t>(u >> 24)};
  WriteRaw(bytes, 4);
}

void TPropertyWriter::WriteName(const std::string& name, std::uint8_t type) {
  // The length must fit one byte, and a length of 0 would read as the end of the list.
  if (name.empty() || name.size() > 255) throw Exception("Invalid property name");
  const auto length = static_cast<std::uint8_t>(name.size());
  WriteRaw(&length, 1);
  WriteRaw(name.data(), name.size());
  WriteRaw(&type, 1);
}

void TPropertyWriter::WriteInteger(const std::string& name, std::int32_t value) {
  WriteName(name, vaInteger);
  WriteInt32(value);
}

void TPropertyWriter::WriteBoolean(const std::string& name, bool value) {
  WriteName(name, vaBoolean);
  const std::uint8_t byte = value ? 1 : 0;
  WriteRaw(&byte, 1);
}

void TPropertyWriter::WriteString(const std::string& name, const QString& value) {
  WriteName(name, vaString);
  const QByteArray utf8 = value.toUtf8();
  // The size counts UTF-8 bytes, not characters: "é" counts as 2.
  WriteInt32(static_cast<std::int32_t>(utf8.size()));
  WriteRaw(utf8.constData(), static_cast<std::size_t>(utf8.size()));
}

void TPropertyWriter::WriteBinary(const std::string& name, const std::vector<std::uint8_t>& data) {
  WriteName(name, vaBinary);
  WriteInt32(static_cast<std::int32_t>(data.size()));
  WriteRaw(data.data(), data.size());
}

void TPropertyWriter::WriteImage(const std::string& name, const QImage& image) {
  WriteName(name, vaImage);
  // One fixed format means each pixel is a 32-bit QRgb, whatever the source. A null image is
  // written as 0 x 0.
  const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
  WriteInt32(rgb.width());
  WriteInt32(rgb.height());
  for (int y = 0; y < rgb.height(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
    for (int x = 0; x < rgb.width(); ++x) WriteInt32(static_cast<std::int32_t>(row[x]));
  }
}

void TPropertyWriter::WriteListEnd() {
  const std::uint8_t zero = 0;
  WriteRaw(&zero, 1);
}

void TPropertyReader::ReadRaw(void* data, std::size_t size) {
  // A short read is an error, so callers never work with partly filled data.
  if (stream_.Read(data, size) != size) throw Exception("Stream read error");
}

std::int32_t TPropertyReader::ReadInt32() {
  std::uint8_t b[4];
  ReadRaw(b, 4);
  return static_cast<std::int32_t>(
      static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
      static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24);
}

// A count of `unitBytes`-sized items that must still lie inside the stream.
std::uint32_t TPropertyReader::ReadSize(std::size_t unitBytes) {
  const std::int32_t count = ReadInt32();
  const std::size_t left =
      stream_.Position() < stream_.Size() ? stream_.Size() - stream_.Position() : 0;
  // Rejects a bad count before the caller allocates memory for it. Dividing the bytes left,
  // instead of multiplying the count, cannot overflow.
  if (count < 0 || static_cast<std::size_t>(count) > left / unitBytes)
    throw Exception("Stream read error");
  return static_cast<std::uint32_t>(count);
}

void TPropertyReader::Expect(std::uint8_t type) {
  // On a mismatch type_ is kept, so the value can still be read as its real type or skipped. After
  // a match it is cleared, and a second read without a new name throws.
  if (type_ != type) throw Exception("Invalid property value");
  type_ = 0;
}

bool TPropertyReader::ReadPropertyName(std::string& name) {
  std::uint8_t length = 0;
  ReadRaw(&length, 1);
  // At the end of the list `name` keeps its former content.
  if (length == 0) return false;
  name.assign(length, '\0');
  ReadRaw(name.data(), length);
  ReadRaw(&type_, 1);
  return true;
}

std::int32_t TPropertyReader::ReadInteger() {
  Expect(vaInteger);
  return ReadInt32();
}

bool TPropertyReader::ReadBoolean() {
  Expect(vaBoolean);
  std::uint8_t byte = 0;
  ReadRaw(&byte, 1);
  return byte != 0;
}

QString TPropertyReader::ReadString() {
  Expect(vaString);
  QByteArray utf8(static_cast<qsizetype>(ReadSize(1)), '\0');
  ReadRaw(utf8.data(), static_cast<std::size_t>(utf8.size()));
  return QString::fromUtf8(utf8);
}

std::vector<std::uint8_t> TPropertyReader::ReadBinary() {
  Expect(vaBinary);
  std::vector<std::uint8_t> data(ReadSize(1));
  ReadRaw(data.data(), data.size());
  return data;
}

QImage TPropertyReader::ReadImage() {
  Expect(vaImage);
  const std::int32_t width = ReadInt32();
  const std::int32_t height = ReadInt32();
  // Four bytes a pixel: 10 x 5 needs 200 bytes, and 200 / 4 / 10 allows 5 rows, while 199 bytes
  // allow only 4.
  const std::size_t left =
      stream_.Position() < stream_.Size() ? stream_.Size() - stream_.Position() : 0;
  // Checked before allocating: the pixels must all be in the stream.
  if (width < 0 || height < 0 ||
      (width > 0 && static_cast<std::size_t>(height) > left / 4 / static_cast<std::size_t>(width)))
    throw Exception("Stream read error");
  // No pixels follow an empty image, so the stream already stands at the next record.
  if (width == 0 || height == 0) return QImage();
  QImage image(width, height, QImage::Format_RGB32);
  if (image.isNull()) throw Exception("Stream read error");
  for (int y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    // Format_RGB32 expects an alpha byte of 0xFF, so the stored one is overridden.
    for (int x = 0; x < width; ++x) row[x] = 0xFF000000u | static_cast<QRgb>(ReadInt32());
  }
  return image;
}

// Skips by reading and discarding, so a skipped value passes the same size checks as a used one.
// An unknown type has no known length and cannot be stepped over, so it throws.
void TPropertyReader::SkipValue() {
  switch (type_) {
    case vaInteger:
      ReadInteger();
      break;
    case vaBoolean:
      ReadBoolean();
      break;
    case vaString:
      ReadString();
      break;
    case vaBinary:
      ReadBinary();
      break;
    case vaImage:
      ReadImage();
      break;
    default:
      throw Exception("Invalid property value");
  }
}
