#include <gtest/gtest.h>

#include "exception.h"
#include "jpegfixtures.h"
#include "tfilestream.h"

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
  for (const std::string& name : {(dir / "missing.jpg").string(), dir.path().string()}) {
    try {
      TFileStream file(name);
      FAIL() << name;
    } catch (const EFOpenError& e) {
      EXPECT_EQ(std::string(e.what()), "Cannot open file " + name);
    }
  }
}

}  // namespace
