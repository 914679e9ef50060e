#include <gtest/gtest.h>
#include <QApplication>

// Widget suites need one application object for the whole run. Test discovery runs the
// program at build time without the tests' environment, so headless is the default here too.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
