#include <gtest/gtest.h>
#include <sys/stat.h>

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
