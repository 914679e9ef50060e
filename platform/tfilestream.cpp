#include "tfilestream.h"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <sys/stat.h>

#include "exception.h"

namespace {
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
}  // namespace

void LoadFileInto(const std::string& fileName, TMemoryStream& into) {
  const auto fail = [&] { throw EFOpenError("Cannot open file " + fileName); };
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(fileName.c_str(), "rb"));
  if (!file) fail();
  // A folder opens for reading on Linux but is not a file.
  struct stat st {};
  if (fstat(fileno(file.get()), &st) != 0 || S_ISDIR(st.st_mode)) fail();

  TMemoryStream bytes;
  char chunk[1 << 16];
  for (;;) {
    const std::size_t n = std::fread(chunk, 1, sizeof chunk, file.get());
    if (n > 0) bytes.Write(chunk, n);
    if (n < sizeof chunk) {
      if (std::ferror(file.get())) fail();
      break;
    }
  }
  bytes.SetPosition(0);
  into = std::move(bytes);
}
