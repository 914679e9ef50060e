#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

// A growable byte buffer with a size and a position. Reads and writes move the position;
// a write past the end grows the buffer.
class TMemoryStream {
 public:
  std::size_t Size() const { return bytes_.size(); }
  std::size_t Position() const { return position_; }
  // Positions beyond the end are allowed; a read there returns nothing.
  void SetPosition(std::size_t position) { position_ = position; }
  // Makes the stream exactly `size` bytes long (new bytes are zero); the position is kept
  // but never left beyond the end.
  void SetSize(std::size_t size);
  void Clear();

  // Copies up to `count` bytes from the position on; returns how many came.
  std::size_t Read(void* buffer, std::size_t count);
  // Writes all `count` bytes at the position, growing the stream as needed.
  void Write(const void* buffer, std::size_t count);

  // Hands the bytes over to the caller without copying them; the stream is left empty.
  std::vector<std::uint8_t> TakeBytes() {
    position_ = 0;
    return std::exchange(bytes_, {});
  }

  const std::uint8_t* Data() const { return bytes_.data(); }
  std::uint8_t* Data() { return bytes_.data(); }

 private:
  std::vector<std::uint8_t> bytes_;
  std::size_t position_ = 0;
};
