#include "extensiontest.h"

bool PassesExtensionTest(const QString& name) {
  const qsizetype n = name.size();
  if (n < 3) return false;
  const QChar third = name.at(n - 3);
  const QChar second = name.at(n - 2);
  return (third == u'j' || third == u'J') && (second == u'p' || second == u'P');
}
