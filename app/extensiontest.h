#pragma once

#include <QString>

// A dropped name is taken for a JPEG when its third character from the end is "j" or "J" and
// its second from the end "p" or "P"; nothing else is looked at. Names shorter than three
// characters never pass.
bool PassesExtensionTest(const QString& name);
