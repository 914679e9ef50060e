#pragma once

#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>

#include "core/tmemorystream.h"

// Reads the whole named file into `into`, replacing what it held, and leaves the position at 0.
// Throws EFOpenError "Cannot open file <name>" when the file cannot be opened for reading;
// `into` is then unchanged.
void LoadFileInto(const std::string& fileName, TMemoryStream& into);

// A file opened for reading, closed with the object, for callers that keep it open while they
// work on its bytes. Throws EFOpenError "Cannot open file <name>" as LoadFileInto does.
class TFileStream {
 public:
  explicit TFileStream(const std::string& fileName);
  ~TFileStream();
  TFileStream(const TFileStream&) = delete;
  TFileStream& operator=(const TFileStream&) = delete;

  // The file's size in bytes, as last seen: at the open, or the count a refused read reached.
  std::uint64_t Size() const { return size_; }

  // Reads the file from its start into `into`, as LoadFileInto does, in one allocation of the
  // size it has now; only a file that grows meanwhile, or reports no size, takes more. Returns
  // false, with `into` unchanged, when the file holds more than `limit` bytes; Size() then
  // tells at least how many.
  bool ReadAllInto(TMemoryStream& into,
                   std::uint64_t limit = std::numeric_limits<std::uint64_t>::max());

 private:
  [[noreturn]] void Fail() const;
  std::uint64_t CurrentSize() const;

  std::string fileName_;
  std::FILE* file_ = nullptr;
  std::uint64_t size_ = 0;
};
