#pragma once

#include <QImage>
#include <QString>
#include <cstdint>
#include <string>
#include <vector>

class TMemoryStream;

// A small stream of named, typed property values. Each property is its name (one length
// byte, then the bytes), a type byte and the value; a zero length byte ends the list.
// Integers are 32-bit little-endian; strings, binary data and images carry their size first.
class TPropertyWriter {
 public:
  explicit TPropertyWriter(TMemoryStream& stream) : stream_(stream) {}

  void WriteInteger(const std::string& name, std::int32_t value);
  void WriteBoolean(const std::string& name, bool value);
  void WriteString(const std::string& name, const QString& value);
  void WriteBinary(const std::string& name, const std::vector<std::uint8_t>& data);
  // The image's pixels as RGB32 rows, top row first.
  void WriteImage(const std::string& name, const QImage& image);
  void WriteListEnd();

 private:
  void WriteName(const std::string& name, std::uint8_t type);
  void WriteRaw(const void* data, std::size_t size);
  void WriteInt32(std::int32_t value);

  TMemoryStream& stream_;
};

// Reads what TPropertyWriter wrote. A short stream, a value of another type than asked for
// or a size beyond the stream's end raises Exception; nothing is read outside the stream.
class TPropertyReader {
 public:
  explicit TPropertyReader(TMemoryStream& stream) : stream_(stream) {}

  // The next property's name; false at the end of the list.
  bool ReadPropertyName(std::string& name);
  std::int32_t ReadInteger();
  bool ReadBoolean();
  QString ReadString();
  std::vector<std::uint8_t> ReadBinary();
  QImage ReadImage();
  // Skips the value of the property whose name was just read.
  void SkipValue();

 private:
  void ReadRaw(void* data, std::size_t size);
  std::int32_t ReadInt32();
  std::uint32_t ReadSize(std::size_t unitBytes);
  void Expect(std::uint8_t type);

  TMemoryStream& stream_;
  std::uint8_t type_ = 0;
};
