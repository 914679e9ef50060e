/*
 * Implements an owning byte array and, on top of it, a stream with a position. Stream writes and
 * size changes reach Reserve, which moves the bytes to a larger block when the capacity is short;
 * shrinking only lowers the size and keeps the block. Allocate and Free each choose between heap
 * and mapping by comparing the capacity with kLargeBlock, so Free must get the same capacity that
 * Allocate got.
 */
#include "core/tmemorystream.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace {

constexpr std::size_t kHugePage = TByteBuffer::kLargeBlock;

std::size_t RoundUp(std::size_t n, std::size_t to) {
  return (n + to - 1) / to * to;
}

}  // namespace

std::uint8_t* TByteBuffer::Allocate(std::size_t capacity) {
  if (capacity < kLargeBlock) return static_cast<std::uint8_t*>(::operator new(capacity));
  // Map one huge page more than needed and trim both ends, so that the block starts on a
  // huge-page boundary and the kernel may back all of it with huge pages.
  const std::size_t length = RoundUp(capacity, kHugePage);
  // Near SIZE_MAX the rounding wraps to a small length, and adding the spare page can wrap too;
  // either would map less than was asked.
  if (length < capacity || length + kHugePage < length) throw std::bad_alloc();
  void* map =
      mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (map == MAP_FAILED) throw std::bad_alloc();
  auto* const start = static_cast<std::uint8_t*>(map);
  auto* const aligned =
      reinterpret_cast<std::uint8_t*>(RoundUp(reinterpret_cast<std::uintptr_t>(start), kHugePage));
  if (aligned != start) munmap(start, static_cast<std::size_t>(aligned - start));
  // With 3 MiB asked and a map starting at 3 MiB, length is 4 MiB and aligned is 4 MiB: 1 MiB goes
  // at the front and 1 MiB here.
  const std::size_t tail = static_cast<std::size_t>(start + length + kHugePage - aligned) - length;
  if (tail != 0) munmap(aligned + length, tail);
  // Only a hint: where huge pages are off or unknown the block works as it is.
  madvise(aligned, length, MADV_HUGEPAGE);
  return aligned;
}

void TByteBuffer::Free(std::uint8_t* data, std::size_t capacity) noexcept {
  if (data == nullptr) return;
  // The capacity is kept unrounded, so the mapped length is worked out again as in Allocate.
  if (capacity < kLargeBlock)
    ::operator delete(data);
  else
    munmap(data, RoundUp(capacity, kHugePage));
}

TByteBuffer::TByteBuffer(const TByteBuffer& other) {
  if (other.size_ == 0) return;
  data_ = Allocate(other.size_);
  capacity_ = size_ = other.size_;
  std::memcpy(data_, other.data_, size_);
}

TByteBuffer& TByteBuffer::operator=(const TByteBuffer& other) {
  // The copy is complete before the old block is freed, so a failed allocation leaves this array
  // unchanged.
  if (this != &other) *this = TByteBuffer(other);
  return *this;
}

TByteBuffer& TByteBuffer::operator=(TByteBuffer&& other) noexcept {
  if (this != &other) {
    Free(data_, capacity_);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
  }
  return *this;
}

void TByteBuffer::Reserve(std::size_t capacity) {
  if (capacity <= capacity_) return;
  // Growing by appends doubles, so that a stream written piece by piece copies little.
  capacity = std::max(capacity, capacity_ > SIZE_MAX / 2 ? SIZE_MAX : 2 * capacity_);
  // Allocating before freeing keeps the array intact if this throws. A capacity of 100 asked for
  // 101 becomes 200, while an empty array gets exactly what was asked.
  std::uint8_t* const grown = Allocate(capacity);
  if (size_ != 0) std::memcpy(grown, data_, size_);
  Free(data_, capacity_);
  data_ = grown;
  capacity_ = capacity;
}

void TByteBuffer::resize(std::size_t size) {
  const std::size_t old = size_;
  resize_for_overwrite(size);
  // Clears bytes left over from an earlier shrink as well as fresh ones.
  if (size > old) std::memset(data_ + old, 0, size - old);
}

void TByteBuffer::resize_for_overwrite(std::size_t size) {
  Reserve(size);
  size_ = size;
}

void TByteBuffer::clear() {
  Free(data_, capacity_);
  data_ = nullptr;
  size_ = capacity_ = 0;
}

void TMemoryStream::SetSize(std::size_t size) {
  bytes_.resize(size);
  position_ = std::min(position_, size);
}

void TMemoryStream::SetSizeForOverwrite(std::size_t size) {
  bytes_.resize_for_overwrite(size);
  position_ = std::min(position_, size);
}

void TMemoryStream::Clear() {
  bytes_.clear();
  position_ = 0;
}

std::size_t TMemoryStream::Read(void* buffer, std::size_t count) {
  if (position_ >= bytes_.size()) return 0;
  const std::size_t n = std::min(count, bytes_.size() - position_);
  std::memcpy(buffer, bytes_.data() + position_, n);
  position_ += n;
  return n;
}

void TMemoryStream::Write(const void* buffer, std::size_t count) {
  if (count == 0) return;
  if (position_ + count > bytes_.size()) {
    // Only the gap needs zeros, as the copy fills the rest: size 4, position 10 and 3 bytes zero
    // bytes 4 to 9 and end at size 13.
    if (position_ > bytes_.size()) bytes_.resize(position_);
    bytes_.resize_for_overwrite(position_ + count);
  }
  std::memcpy(bytes_.data() + position_, buffer, count);
  position_ += count;
}
