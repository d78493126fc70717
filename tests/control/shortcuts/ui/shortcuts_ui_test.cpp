#include <gtest/gtest.h>

#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QWidget>
#include <QWindow>

#include "../shortcuts_fixture.h"
#include "control/shortcuts/ui/shortcut_key_filter.h"
#include "control/shortcuts/ui/shortcuts_ui_module.h"
#include "engine/module.h"

namespace brv::test {
namespace {

QKeyEvent keyPress(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, bool repeat = false) {
  return QKeyEvent(QEvent::KeyPress, key, modifiers, QString(), repeat);
}

// The service with the key filter on the application, as the windows'
// module installs it.
class ShortcutKeyFilterTest : public ShortcutsTest {
 protected:
  void SetUp() override {
    ShortcutsTest::SetUp();
    qApp->installEventFilter(&filter);
  }
  void TearDown() override {
    qApp->removeEventFilter(&filter);
    ShortcutsTest::TearDown();
  }

  ShortcutKeyFilter filter{service};
};

TEST_F(ShortcutKeyFilterTest, KeyFilterRunsOnlyInWindowsThatTakeShortcuts) {
  bindings() = {keyBinding("F5", "ProbeCut")};
  QWidget tool;
  QWidget* child = new QWidget(&tool);
  QKeyEvent press = keyPress(Qt::Key_F5);
  QApplication::sendEvent(child, &press);
  EXPECT_TRUE(probeCalls().empty());
  tool.setProperty("brvShortcuts", true);
  QKeyEvent again = keyPress(Qt::Key_F5);
  QApplication::sendEvent(child, &again);
  EXPECT_EQ(probeCalls().size(), 1u);
  // A plain window (a fullscreen output) opts in with the same property.
  QWindow plain;
  QKeyEvent onWindow = keyPress(Qt::Key_F5);
  QApplication::sendEvent(&plain, &onWindow);
  EXPECT_EQ(probeCalls().size(), 1u);
  plain.setProperty("brvShortcuts", true);
  QKeyEvent onOptedWindow = keyPress(Qt::Key_F5);
  QApplication::sendEvent(&plain, &onOptedWindow);
  EXPECT_EQ(probeCalls().size(), 2u);
}

TEST_F(ShortcutKeyFilterTest, GuardsKeepPressesFromBindings) {
  bindings() = {keyBinding("F5", "ProbeCut")};
  QKeyEvent repeat = keyPress(Qt::Key_F5, Qt::NoModifier, true);
  EXPECT_FALSE(filter.handleKey(&repeat, true));
  QKeyEvent press = keyPress(Qt::Key_F5);
  EXPECT_FALSE(filter.handleKey(&press, false));
  QKeyEvent unnamed = keyPress(Qt::Key_F30);
  EXPECT_FALSE(filter.handleKey(&unnamed, true));
  EXPECT_TRUE(probeCalls().empty());
  EXPECT_TRUE(filter.handleKey(&press, true));
  EXPECT_EQ(probeCalls().size(), 1u);
}

TEST_F(ShortcutKeyFilterTest, TextFieldKeepsItsKeys) {
  bindings() = {keyBinding("A", "ProbeCut")};
  QWidget window;
  window.setProperty("brvShortcuts", true);
  auto* field = new QLineEdit(&window);
  window.show();
  QApplication::setActiveWindow(&window);
  field->setFocus();
  ASSERT_TRUE(waitFor([&] { return QApplication::focusWidget() == field; }));
  QKeyEvent press = keyPress('A');
  EXPECT_FALSE(filter.handleKey(&press, true));
  EXPECT_TRUE(probeCalls().empty());
}

TEST_F(ShortcutKeyFilterTest, KeyCaptureTakesTheNextNamedPressOnce) {
  bindings() = {keyBinding("K", "ProbeCut", {"Ctrl"})};
  std::vector<std::string> seen;
  service.keyCapture = [&](const std::string& name, const std::vector<std::string>& mods) {
    seen.push_back(name + (mods.empty() ? "" : "+" + mods.front()));
  };
  QWidget window;
  window.setProperty("brvShortcuts", true);
  QKeyEvent shift = keyPress(Qt::Key_Shift, Qt::ShiftModifier);
  EXPECT_FALSE(filter.eventFilter(&window, &shift));
  EXPECT_TRUE(seen.empty());
  QKeyEvent k = keyPress('K', Qt::ControlModifier);
  EXPECT_TRUE(filter.eventFilter(&window, &k));
  EXPECT_EQ(seen, (std::vector<std::string>{"K+Ctrl"}));
  EXPECT_FALSE(service.keyCapture);
  EXPECT_TRUE(probeCalls().empty());
  EXPECT_TRUE(filter.eventFilter(&window, &k));
  EXPECT_EQ(probeCalls().size(), 1u);
}

TEST(ShortcutsUiModule, ControllerBindingsWaitWhileADialogIsModal) {
  resetProduction();
  registerProbes();
  probeCalls().clear();
  Engine engine;
  auto midi = std::make_unique<LoopbackMidi>();
  LoopbackMidi* loopback = midi.get();
  Shortcuts::Devices devices;
  devices.midi = std::move(midi);
  devices.gamepads = std::make_unique<FedGamepads>();
  devices.timers = false;
  Shortcuts& shared = Shortcuts::get();
  shared.init(engine, Store::get(), std::move(devices));
  ModuleContext context{Store::get(), engine, engine.sourceTypes()};
  shortcuts::initUi(context);
  Store::get().settings.shortcuts = {midiBinding("Note", 0, 36, "ProbeCut")};

  QDialog dialog;
  dialog.setModal(true);
  dialog.show();
  ASSERT_TRUE(waitFor([&] { return QApplication::activeModalWidget() == &dialog; }));
  loopback->inject({0x90, 36, 100});
  processPending();
  EXPECT_TRUE(probeCalls().empty());
  dialog.hide();
  ASSERT_TRUE(waitFor([] { return QApplication::activeModalWidget() == nullptr; }));
  loopback->inject({0x90, 36, 100});
  processPending();
  EXPECT_EQ(probeCalls().size(), 1u);

  shortcuts::shutdownUi();
  shared.shutdown();
}

}  // namespace
}  // namespace brv::test
