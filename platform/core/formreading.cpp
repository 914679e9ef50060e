#include "core/formreading.h"

namespace {
int readingDepth = 0;  // everything runs on the user-interface thread
}

bool IsReadingForm() {
  return readingDepth > 0;
}
FormReadingScope::FormReadingScope() {
  ++readingDepth;
}
FormReadingScope::~FormReadingScope() {
  --readingDepth;
}
