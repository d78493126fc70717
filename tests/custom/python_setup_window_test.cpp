/*
 * Opens the real set-up window, finds it among the application's top-level widgets by its title
 * and works its field and button as the operator would. The install uses the machine's own Python,
 * so that needs numpy and Pillow.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>

#include "app/module_ext.h"
#include "custom_test_support.h"
#include "sources/custom/ui/python_setup_window.h"

namespace brv {
namespace {

// Only a visible window counts, so one closed by an earlier test is not found. Gives null when
// there is none.
QWidget* setupWindow() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && w->windowTitle() == "Set up Python for Custom inputs") return w;
  return nullptr;
}

TEST(CustomPythonSetupWindow, ShowsTheMergedPackagesAndNothingToInstallWhenPresent) {
  test::freshProduction();
  setSettingsExt("custom", {{"packages", "scipy, opencv-python-headless"}});
  custom::openPythonSetup("scipy numpy");
  QWidget* window = setupWindow();
  ASSERT_NE(window, nullptr);
  QLineEdit* extras = window->findChild<QLineEdit*>();
  ASSERT_NE(extras, nullptr);
  EXPECT_EQ(extras->text(), "scipy opencv-python-headless numpy");
  // /usr/bin/python3 has numpy and Pillow: with no extras nothing runs and
  // the (empty) list is kept.
  extras->clear();
  QPushButton* install = nullptr;
  for (QPushButton* b : window->findChildren<QPushButton*>())
    if (b->text() == "Install") install = b;
  ASSERT_NE(install, nullptr);
  ASSERT_TRUE(install->isEnabled());
  install->click();
  // The fallback "x" is not empty, so a missing packages entry does not pass; the empty list must
  // really be stored.
  EXPECT_TRUE(test::waitFor([&] { return settingsExt("custom").value("packages", "x").empty(); }, 60000));
  EXPECT_TRUE(test::waitFor([&] { return install->isEnabled(); }));
  window->close();
}

}  // namespace
}  // namespace brv
