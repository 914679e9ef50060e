#include <gtest/gtest.h>

#include "tapplication.h"

// The window suites run under the program's own application object, so that an exception
// leaving a handler meets the same error display as in the program.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  TApplication app(argc, argv);
  TApplication::setTitle(QStringLiteral("Korvita"));
  return RUN_ALL_TESTS();
}
