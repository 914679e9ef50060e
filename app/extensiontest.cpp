#include "extensiontest.h"

#include <QList>

bool PassesExtensionTest(const QString& name) {
  // Counted in characters, not UTF-16 units: a name ending in a character outside the basic
  // plane still has its "jp" where a reader sees it, and the length limit counts the same way.
  const QList<uint> chars = name.toUcs4();
  const qsizetype n = chars.size();
  if (n < 3) return false;
  const uint third = chars.at(n - 3);
  const uint second = chars.at(n - 2);
  return (third == 'j' || third == 'J') && (second == 'p' || second == 'P');
}
