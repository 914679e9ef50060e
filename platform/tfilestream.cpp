/*
 * Reads a whole file through stdio into a local stream, which replaces the caller's only once
 * reading has succeeded.
 */
#include "tfilestream.h"

#include <sys/stat.h>

#include "exception.h"

void LoadFileInto(const std::string& fileName, TMemoryStream& into) {
  TFileStream(fileName).ReadAllInto(into);
}

TFileStream::TFileStream(const std::string& fileName) : fileName_(fileName) {
  file_ = std::fopen(fileName.c_str(), "rb");
  if (!file_) Fail();
  // A folder opens for reading on Linux but is not a file.
  struct stat st {};
  if (fstat(fileno(file_), &st) != 0 || S_ISDIR(st.st_mode)) {
    // A throwing constructor runs no destructor, so the file is closed here.
    std::fclose(file_);
    Fail();
  }
}

TFileStream::~TFileStream() {
  std::fclose(file_);
}

void TFileStream::Fail() const {
  throw EFOpenError("Cannot open file " + fileName_);
}

void TFileStream::ReadAllInto(TMemoryStream& into) {
  std::rewind(file_);
  TMemoryStream bytes;
  char chunk[1 << 16];
  for (;;) {
    const std::size_t n = std::fread(chunk, 1, sizeof chunk, file_);
    if (n > 0) bytes.Write(chunk, n);
    // A short count means end or error; a file of exactly 65536 bytes needs a second read
    // returning 0.
    if (n < sizeof chunk) {
      if (std::ferror(file_)) Fail();
      break;
    }
  }
  bytes.SetPosition(0);
  into = std::move(bytes);
}
