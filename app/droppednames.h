#pragma once

#include <QString>
#include <vector>

class QMimeData;

// The names a drop carries, one entry per URL in the drop's order: the full path of a local
// file or folder, or an empty string for anything that is not a local file (a remote URL).
std::vector<QString> DroppedNames(const QMimeData& data);
