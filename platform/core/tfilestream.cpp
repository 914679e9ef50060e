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
  size_ = static_cast<std::uint64_t>(st.st_size);
}

TFileStream::~TFileStream() {
  std::fclose(file_);
}

void TFileStream::Fail() const {
  throw EFOpenError("Cannot open file " + fileName_);
}

std::uint64_t TFileStream::CurrentSize() const {
  struct stat st {};
  if (fstat(fileno(file_), &st) != 0) Fail();
  return static_cast<std::uint64_t>(st.st_size);
}

bool TFileStream::ReadAllInto(TMemoryStream& into, std::uint64_t limit) {
  size_ = CurrentSize();
  if (size_ > limit) return false;
  std::rewind(file_);
  TMemoryStream bytes;
  bytes.SetSizeForOverwrite(static_cast<std::size_t>(size_));
  std::size_t count = 0;
  while (count < bytes.Size()) {
    const std::size_t n = std::fread(bytes.Data() + count, 1, bytes.Size() - count, file_);
    if (n == 0) break;
    count += n;
  }
  if (std::ferror(file_)) Fail();
  bytes.SetSize(count);  // a file cut short meanwhile
  // Bytes beyond the size seen: a file still being written, or one that reports no size.
  char chunk[1 << 16];
  while (!std::feof(file_)) {
    const std::size_t n = std::fread(chunk, 1, sizeof chunk, file_);
    if (std::ferror(file_)) Fail();
    if (n == 0) break;
    if (bytes.Size() + n > limit) {
      size_ = bytes.Size() + n;
      return false;
    }
    bytes.SetPosition(bytes.Size());
    bytes.Write(chunk, n);
  }
  bytes.SetPosition(0);
  into = std::move(bytes);
  return true;
}
