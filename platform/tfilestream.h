#pragma once

#include <string>

#include "tmemorystream.h"

// Reads the whole named file into `into`, replacing what it held, and leaves the position at 0.
// Throws EFOpenError "Cannot open file <name>" when the file cannot be opened for reading;
// `into` is then unchanged.
void LoadFileInto(const std::string& fileName, TMemoryStream& into);
