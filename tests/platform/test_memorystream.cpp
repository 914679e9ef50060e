/*
 * Checks that the memory stream and its byte buffer keep, zero and hand over bytes correctly at
 * sizes on both sides of the large-block limit. The tests fill storage with a marker value, then
 * shrink, grow, seek, take or copy it, and compare whole ranges, so a stale or lost byte anywhere
 * shows.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/tmemorystream.h"

namespace {

// Below and above the size from which blocks are mapped on their own.
constexpr std::size_t kSizes[] = {100, TByteBuffer::kLargeBlock + 4097};

bool AllEqual(const std::uint8_t* from, std::size_t count, std::uint8_t value) {
  return std::all_of(from, from + count, [value](std::uint8_t b) { return b == value; });
}

TEST(MemoryStream, BytesThatSetSizeOrAGapAddReadAsZeroEvenInReusedStorage) {
  for (const std::size_t size : kSizes) {
    SCOPED_TRACE(size);
    TMemoryStream s;
    s.SetSizeForOverwrite(size);
    std::fill(s.Data(), s.Data() + size, 0xAB);
    s.SetSize(10);  // the storage keeps the old bytes behind the end
    EXPECT_EQ(s.Position(), 0u);
    s.SetSize(size);
    EXPECT_TRUE(AllEqual(s.Data(), 10, 0xAB));
    EXPECT_TRUE(AllEqual(s.Data() + 10, size - 10, 0));

    std::fill(s.Data(), s.Data() + size, 0xAB);
    s.SetSize(10);
    // The position may lie past the end. The write then grows the stream from 10 to size bytes,
    // and the size - 11 bytes between the old end and the written one must not show the old 0xAB.
    s.SetPosition(size - 1);
    const std::uint8_t last = 7;
    s.Write(&last, 1);
    ASSERT_EQ(s.Size(), size);
    EXPECT_TRUE(AllEqual(s.Data() + 10, size - 11, 0));
    EXPECT_EQ(s.Data()[size - 1], 7);
  }
}

TEST(MemoryStream, WritesKeepEveryByteAcrossGrowthIntoLargeBlocks) {
  std::vector<std::uint8_t> chunk(65536);
  TMemoryStream s;
  // The division rounds down, so the extra chunk takes the total past three large blocks.
  const std::size_t chunks = 3 * TByteBuffer::kLargeBlock / chunk.size() + 1;
  for (std::size_t i = 0; i < chunks; ++i) {
    std::fill(chunk.begin(), chunk.end(), static_cast<std::uint8_t>(i));
    s.Write(chunk.data(), chunk.size());
  }
  ASSERT_EQ(s.Size(), chunks * chunk.size());
  for (std::size_t i = 0; i < chunks; ++i)
    ASSERT_TRUE(AllEqual(s.Data() + i * chunk.size(), chunk.size(), static_cast<std::uint8_t>(i)))
        << i;
  std::uint8_t back[3] = {};
  // Only two bytes are left here, so a request for three returns 2 and the last chunk's value
  // lands in back[1].
  s.SetPosition(s.Size() - 2);
  EXPECT_EQ(s.Read(back, 3), 2u);
  EXPECT_EQ(back[1], static_cast<std::uint8_t>(chunks - 1));
}

TEST(MemoryStream, TakenBytesOutliveTheStreamAndCopiesAreIndependent) {
  for (const std::size_t size : kSizes) {
    SCOPED_TRACE(size);
    TByteBuffer taken;
    {
      TMemoryStream s;
      s.SetSizeForOverwrite(size);
      std::fill(s.Data(), s.Data() + size, 0x5A);
      // Taking the bytes ignores the position: all of them come out, including the three before
      // it.
      s.SetPosition(3);
      taken = s.TakeBytes();
      EXPECT_EQ(s.Size(), 0u);
      EXPECT_EQ(s.Position(), 0u);
    }
    ASSERT_EQ(taken.size(), size);
    TByteBuffer copy = taken;
    copy.data()[0] = 1;
    EXPECT_TRUE(AllEqual(taken.data(), size, 0x5A));
    EXPECT_TRUE(AllEqual(copy.data() + 1, size - 1, 0x5A));
    // The move must leave its source empty, not sharing storage with the new owner.
    TByteBuffer moved = std::move(copy);
    EXPECT_TRUE(copy.empty());
    EXPECT_EQ(moved.data()[0], 1);
    moved.clear();
    EXPECT_EQ(moved.size(), 0u);
  }
}

}  // namespace
