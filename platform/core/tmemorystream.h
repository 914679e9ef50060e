#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

// A byte array that owns its storage, like std::vector<std::uint8_t>, with one addition:
// resize_for_overwrite leaves the new bytes unset, for callers that write them all next.
// Blocks of kLargeBlock bytes and more are mapped on their own, aligned to huge pages and
// marked for them before first touch: a picture-sized buffer then faults a few dozen times
// instead of once per 4 KiB page.
class TByteBuffer {
 public:
  static constexpr std::size_t kLargeBlock = std::size_t{2} << 20;

  TByteBuffer() = default;
  TByteBuffer(const TByteBuffer& other);
  TByteBuffer(TByteBuffer&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)),
        size_(std::exchange(other.size_, 0)),
        capacity_(std::exchange(other.capacity_, 0)) {}
  TByteBuffer& operator=(const TByteBuffer& other);
  TByteBuffer& operator=(TByteBuffer&& other) noexcept;
  ~TByteBuffer() { Free(data_, capacity_); }

  std::size_t size() const { return size_; }
  // The bytes allocated, at least size().
  std::size_t capacity() const { return capacity_; }
  bool empty() const { return size_ == 0; }
  const std::uint8_t* data() const { return data_; }
  std::uint8_t* data() { return data_; }

  // New bytes are zero. Throws std::bad_alloc.
  void resize(std::size_t size);
  // New bytes are unspecified until written. Throws std::bad_alloc.
  void resize_for_overwrite(std::size_t size);
  // Empties the array and gives its storage back.
  void clear();

 private:
  static std::uint8_t* Allocate(std::size_t capacity);
  static void Free(std::uint8_t* data, std::size_t capacity) noexcept;
  void Reserve(std::size_t capacity);

  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// A growable byte buffer with a size and a position. Reads and writes move the position;
// a write past the end grows the buffer.
class TMemoryStream {
 public:
  std::size_t Size() const { return bytes_.size(); }
  std::size_t Capacity() const { return bytes_.capacity(); }
  std::size_t Position() const { return position_; }
  // Positions beyond the end are allowed; a read there returns nothing.
  void SetPosition(std::size_t position) { position_ = position; }
  // Makes the stream exactly `size` bytes long (new bytes are zero); the position is kept
  // but never left beyond the end.
  void SetSize(std::size_t size);
  // As SetSize, but new bytes are unspecified: for a writer that fills every one of them.
  void SetSizeForOverwrite(std::size_t size);
  void Clear();

  // Copies up to `count` bytes from the position on; returns how many came.
  std::size_t Read(void* buffer, std::size_t count);
  // Writes all `count` bytes at the position, growing the stream as needed; a gap between
  // the old end and the position reads as zeros.
  void Write(const void* buffer, std::size_t count);

  // Hands the bytes over to the caller without copying them; the stream is left empty.
  TByteBuffer TakeBytes() {
    position_ = 0;
    return std::exchange(bytes_, {});
  }

  const std::uint8_t* Data() const { return bytes_.data(); }
  std::uint8_t* Data() { return bytes_.data(); }

 private:
  TByteBuffer bytes_;
  std::size_t position_ = 0;
};
