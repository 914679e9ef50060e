#include <gtest/gtest.h>

#include "widgets/tapplication.h"

// The window suites run under the program's own application object, so that an exception
// leaving a handler meets the same error display as in the program.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Test discovery runs the program at build time without the tests' environment.
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  TApplication app(argc, argv);
  TApplication::setTitle(QStringLiteral("Korvita"));
  return RUN_ALL_TESTS();
}
