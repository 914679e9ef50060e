#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>

#include "core/exception.h"
#include "core/tfilestream.h"
#include "jpegfixtures.h"

namespace {

TEST(FileStream, ReadsTheWholeFileAndStaysReadableWhileOpen) {
  TempDir dir;
  WriteBytes(dir / "a.bin", {1, 2, 3});
  TFileStream file((dir / "a.bin").string());
  std::filesystem::remove(dir / "a.bin");  // the open file keeps its bytes
  TMemoryStream into;
  file.ReadAllInto(into);
  ASSERT_EQ(into.Size(), 3u);
  EXPECT_EQ(into.Data()[2], 3);
  EXPECT_EQ(into.Position(), 0u);
}

// A growing buffer would end with up to twice the file's size allocated, and copy on the way.
TEST(FileStream, ReadsInOneAllocationOfTheFileSize) {
  TempDir dir;
  const std::size_t size = 2 * TByteBuffer::kLargeBlock + 12345;
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 4096);
  WriteBytes(dir / "a.bin", bytes);
  TMemoryStream into;
  ASSERT_TRUE(TFileStream((dir / "a.bin").string()).ReadAllInto(into));
  ASSERT_EQ(into.Size(), size);
  EXPECT_EQ(into.Capacity(), size);
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), into.Data()));
}

TEST(FileStream, FileOverTheLimitIsRefusedBeforeItIsRead) {
  TempDir dir;
  WriteBytes(dir / "ten.bin", std::vector<std::uint8_t>(10, 1));
  // Sparse: three gigabytes that take no disk and, refused, no memory.
  WriteBytes(dir / "huge.bin", {0xFF, 0xD8});
  std::filesystem::resize_file(dir / "huge.bin", std::uint64_t{3} << 30);
  struct Case {
    const char* file;
    std::uint64_t limit;
    bool read;
  } const cases[] = {{"ten.bin", 10, true}, {"ten.bin", 9, false}, {"huge.bin", 1u << 30, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " limit " + std::to_string(c.limit));
    TMemoryStream into;
    into.Write("kept", 4);
    TFileStream file((dir / c.file).string());
    EXPECT_EQ(file.ReadAllInto(into, c.limit), c.read);
    EXPECT_EQ(file.Size(), std::filesystem::file_size(dir / c.file));
    EXPECT_EQ(into.Size(), c.read ? 10u : 4u);
  }
}

// Files of the proc file system report no size and still have bytes; the limit holds there too.
TEST(FileStream, FileWithoutASizeIsReadToItsEnd) {
  TMemoryStream into;
  ASSERT_TRUE(TFileStream("/proc/self/status").ReadAllInto(into));
  const std::string text(reinterpret_cast<const char*>(into.Data()), into.Size());
  EXPECT_NE(text.find("VmRSS"), std::string::npos);
  TMemoryStream limited;
  TFileStream file("/proc/self/status");
  EXPECT_FALSE(file.ReadAllInto(limited, 10));
  EXPECT_GT(file.Size(), 10u);
  EXPECT_EQ(limited.Size(), 0u);
}

TEST(FileStream, UnopenableNamesFailWithTheName) {
  TempDir dir;
  // A named pipe would block a plain open until some writer came; a device never ends.
  ASSERT_EQ(mkfifo((dir / "pipe.jpg").c_str(), 0600), 0);
  for (const std::string& name : {(dir / "missing.jpg").string(), dir.path().string(),
                                  (dir / "pipe.jpg").string(), std::string("/dev/zero")}) {
    try {
      TFileStream file(name);
      FAIL() << name;
    } catch (const EFOpenError& e) {
      EXPECT_EQ(std::string(e.what()), "Cannot open file " + name);
    }
  }
}

}  // namespace
