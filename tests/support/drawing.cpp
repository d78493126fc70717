#include "drawing.h"

#include <gtest/gtest.h>
#include <QGuiApplication>

namespace brv::test {
namespace {

bool& draws() {
  static bool value = false;
  return value;
}

// Skips each test, with the reason, as it starts: a test found skipped
// once its fixture is made runs neither its SetUp nor its body, so nothing
// tries to draw.
class NoScreen : public ::testing::EmptyTestEventListener {
 public:
  explicit NoScreen(std::string reason) : reason_(std::move(reason)) {}
  void OnTestStart(const ::testing::TestInfo&) override { skip(); }

 private:
  void skip() { GTEST_SKIP() << reason_; }
  std::string reason_;
};

}  // namespace

void markProgramDraws() { draws() = true; }
bool programDraws() { return draws(); }

std::string whyNoScreen() {
  const QString platform = QGuiApplication::platformName();
  if (platform == QLatin1String("xcb")) return {};
  const std::string program = QCoreApplication::applicationName().toStdString();
  if (qEnvironmentVariableIsEmpty("DISPLAY"))
    return "These tests draw on a screen and no X display is set (DISPLAY). Run them on one, e.g. "
           "`xvfb-run -a -s \"-screen 0 1920x1080x24 -noreset\" ./" +
           program + "`, or through `make test`.";
  return "These tests draw on a screen and run on the " + platform.toStdString() +
         " platform, which has none. Run them with QT_QPA_PLATFORM=xcb (or unset) on the X "
         "display, "
         "e.g. `QT_QPA_PLATFORM=xcb ./" +
         program + "`.";
}

void skipTestsWithoutScreen() {
  if (!programDraws()) return;
  std::string reason = whyNoScreen();
  if (!reason.empty())
    ::testing::UnitTest::GetInstance()->listeners().Append(new NoScreen(std::move(reason)));
}

}  // namespace brv::test
