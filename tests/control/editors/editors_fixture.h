// The process-wide shortcut service on a loopback MIDI back end (or one
// without ports) and a fed gamepad source, with its key filter, as the
// control editors use it,
// with dialogs answered in order and helpers to find their widgets.
#pragma once

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>

#include <memory>

#include "app/store.h"
#include "control/shortcuts/loopback_midi.h"
#include "control/shortcuts/shortcuts.h"
#include "control/shortcuts/ui/shortcuts_ui_module.h"
#include "engine/engine.h"
#include "engine/engine_test_support.h"
#include "engine/module.h"
#include "test_support.h"
#include "ui/ui_kit_support.h"

namespace brv::test {

struct EditorPads : gamepad::Source {
  std::vector<gamepad::State> poll() override { return {}; }
};

// A MIDI system that reports no ports at all.
struct PortlessMidi : MidiBackend {
  QStringList inputNames() override { return {}; }
  QStringList outputNames() override { return {}; }
  QStringList openOutputs(std::string*) override { return {}; }
  QStringList openInputs(const Receiver&, std::string*) override { return {}; }
  void closeInputs() override {}
  void closeOutputs() override {}
  void send(const std::uint8_t*, std::size_t) override {}
};

class EditorsTest : public ::testing::Test {
 protected:
  void SetUp() override { start(true); }
  void TearDown() override { stop(); }

  void stop() {
    shortcuts::shutdownUi();
    Shortcuts::get().shutdown();
  }
  void start(bool withPorts) {
    stop();
    resetProduction();
    Shortcuts::Devices devices;
    if (withPorts) {
      auto midi = std::make_unique<LoopbackMidi>();
      loopback = midi.get();
      devices.midi = std::move(midi);
    } else {
      loopback = nullptr;
      devices.midi = std::make_unique<PortlessMidi>();
    }
    devices.gamepads = std::make_unique<EditorPads>();
    devices.timers = false;
    Shortcuts::get().init(engine, Store::get(), std::move(devices));
    ModuleContext context{Store::get(), engine, engine.sourceTypes()};
    shortcuts::initUi(context);
    if (loopback) loopback->takeSent();
  }

  // A message from the controller, handled as far as the dialog's label.
  void midiIn(std::vector<std::uint8_t> bytes) {
    ASSERT_TRUE(loopback && loopback->inject(bytes));
    for (int i = 0; i < 4; ++i) processPending();
  }
  // A key press in a widget, through the application's event filters.
  static bool keyIn(QWidget* target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    press.setAccepted(false);
    QApplication::sendEvent(target, &press);
    return press.isAccepted();
  }
  bool keyHookArmed() { return static_cast<bool>(Shortcuts::get().keyCapture); }
  bool midiHookArmed() {
    std::lock_guard lock(Shortcuts::get().captureMutex);
    return static_cast<bool>(Shortcuts::get().midiCapture);
  }

  Engine engine;
  LoopbackMidi* loopback = nullptr;
};

template <class T>
T* child(QWidget& window, const char* name) {
  T* found = window.findChild<T*>(name);
  if (!found) ADD_FAILURE() << "no widget " << name << " in " << window.windowTitle().toStdString();
  return found;
}

inline QAbstractButton* buttonText(QWidget& window, const QString& text) {
  for (QAbstractButton* b : window.findChildren<QAbstractButton*>())
    if (b->text() == text) return b;
  ADD_FAILURE() << "no button " << text.toStdString();
  return nullptr;
}

}  // namespace brv::test
