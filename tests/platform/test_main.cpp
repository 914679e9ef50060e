#include <gtest/gtest.h>

#include "widgets/tapplication.h"

// The widget suites run inside the program's own application object.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // The build lists the tests without a display or the test environment: no application then.
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
  TApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
