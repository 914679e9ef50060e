#pragma once

#include <cstdio>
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

  // Reads the file from its start into `into`, as LoadFileInto does.
  void ReadAllInto(TMemoryStream& into);

 private:
  [[noreturn]] void Fail() const;

  std::string fileName_;
  std::FILE* file_ = nullptr;
};
