#pragma once

#include <string>
#include <vector>

class QMimeData;

// The names a drop carries, one entry per URL in the drop's order: the full path of a local
// file or folder as the file system spells it (the bytes of the URL's percent-decoded path, so
// that a name that is not UTF-8 survives), or an empty string for anything that is not a local
// file (a remote URL).
std::vector<std::string> DroppedNames(const QMimeData& data);
