// The fixture of the Settings window's tests: a data folder of its own,
// default settings in the store, fake screens, and the window closed after
// each test.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>

#include "app/paths.h"
#include "app/registries/settings_formats.h"
#include "app/registries/settings_tabs.h"
#include "app/store.h"
#include "state/normalise.h"
#include "test_support.h"
#include "ui/settings/settings_window.h"
#include "ui/ui_kit_support.h"

namespace brv::test {

inline std::vector<ScreenInfo> oneScreen() {
  return {{"HDMI-1", QRect(0, 0, 1920, 1080), true}};
}

inline std::vector<ScreenInfo> twoScreens() {
  return {{"HDMI-1", QRect(0, 0, 1920, 1080), true}, {"DP-2", QRect(1920, 0, 1280, 720), false}};
}

// The button of the current page that reads `text`, or null.
inline QPushButton* pageButton(SettingsWindow& window, const QString& text) {
  for (QPushButton* b : window.pages()->currentWidget()->findChildren<QPushButton*>())
    if (b->text() == text) return b;
  return nullptr;
}

class SettingsWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Paths::setDataDirOverride(dir.filePath("data"));
    store.setSettingsSaveDelayMs(0);
    store.production = ProductionState();
    AppSettings settings;
    normalise(settings, Paths::documents().toStdString());
    store.settings = settings;
    SettingsEnvironment::get().screens = [this] { return screens; };
    SettingsTabRegistry::list().clear();
    SettingsFormatRegistry::list().clear();
    clearToasts();
  }
  void TearDown() override {
    if (SettingsWindow* window = settingsWindow()) delete window;
    SettingsTabRegistry::list().clear();
    SettingsFormatRegistry::list().clear();
    clearToasts();
  }
  // Opens the window on a page and returns it.
  SettingsWindow& open(const QString& page = QString()) {
    openSettingsWindow(page);
    return *settingsWindow();
  }
  // The first visible child of the current page whose type is W.
  template <class W>
  QList<W*> onPage(SettingsWindow& window) {
    return window.pages()->currentWidget()->findChildren<W*>();
  }
  QString writeFile(const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    test::writeFile(path, bytes);
    return path;
  }

  QTemporaryDir dir;
  Store& store = Store::get();
  std::vector<ScreenInfo> screens = oneScreen();
};

}  // namespace brv::test
