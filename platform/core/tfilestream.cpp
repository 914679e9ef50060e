#include "core/tfilestream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/exception.h"

void LoadFileInto(const std::string& fileName, TMemoryStream& into) {
  TFileStream(fileName).ReadAllInto(into);
}

TFileStream::TFileStream(const std::string& fileName) : fileName_(fileName) {
  // Only regular files are pictures. Opening without blocking keeps a named pipe from stalling
  // the viewer until a writer appears; folders, pipes and devices are then refused.
  const int fd = ::open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) Fail();
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || fcntl(fd, F_SETFL, 0) != 0 ||
      !(file_ = fdopen(fd, "rb"))) {
    ::close(fd);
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
    if (n < sizeof chunk) {
      if (std::ferror(file_)) Fail();
      break;
    }
  }
  bytes.SetPosition(0);
  into = std::move(bytes);
}
