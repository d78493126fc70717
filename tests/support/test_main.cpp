// Entry of every test executable: a QApplication on the offscreen platform,
// so tests can use timers, signals and widgets without a display, and the
// test environment (BRV_TEST) for every test, run by ctest or by hand.
#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  if (qEnvironmentVariableIsEmpty("BRV_TEST")) qputenv("BRV_TEST", "1");
  testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
