// The main window's tests: a fresh production and settings, layout
// preferences in a temporary configuration folder, and inputs.
#pragma once

#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>

#include "app/paths.h"
#include "app/store.h"

namespace brv::test {

// Shows a window without a native one: its widgets are laid out and count
// as visible, and nothing is composed (the offscreen platform has no
// OpenGL for the monitor views).
inline void showUnseen(QWidget& window) {
  window.setAttribute(Qt::WA_DontShowOnScreen);
  window.show();
}

class MainWindowFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // Layout and application preferences live in the data folder: each test
    // keeps its own, so tests running side by side do not share one file.
    qputenv("XDG_CONFIG_HOME", config_.path().toUtf8());
    qputenv("XDG_DATA_HOME", config_.path().toUtf8());
    // A data folder an earlier test of this process named would hold them instead.
    Paths::setDataDirOverride(QString());
    Store::get().production = ProductionState();
    Store::get().settings = AppSettings();
  }

  static InputState& addTypedInput(const std::string& key, const std::string& type,
                                   const std::string& title) {
    InputState in;
    in.key = key;
    in.type = type;
    in.title = title;
    auto& inputs = Store::get().production.inputs;
    in.number = int(inputs.size()) + 1;
    inputs.push_back(in);
    return inputs.back();
  }

 private:
  QTemporaryDir config_;
};

}  // namespace brv::test
