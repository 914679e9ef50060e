/*
 * Loads a picture file into memory, turning a refused read into an exception.
 */
#include "picturefile.h"

#include <string>

#include "core/exception.h"

void ReadPictureFile(TFileStream& file, TMemoryStream& into) {
  // False is reported as too large, so it must mean nothing else.
  if (!file.ReadAllInto(into, kMaxPictureFileBytes))
    throw EFOpenError("File too large to be a picture: " + std::to_string(file.Size()) +
                      " bytes (the limit is " + std::to_string(kMaxPictureFileBytes) + ")");
}
