// The Shortcuts and Activators pages' Find Control and MIDI Devices
// buttons: the control the dialog found selects the row bound to it.
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

#include "app/registries/ui_catalog.h"
#include "settings_support.h"

namespace brv::test {
namespace {

using FindControlButtons = SettingsWindowTest;

// The Find Control slot answers with one control and records the mode.
struct FakeFind {
  // The key, modifiers and MIDI event are what the next opening reports; a test sets them before
  // each click.
  std::string key;
  std::vector<std::string> modifiers;
  std::optional<CapturedMidi> midi;
  // One entry per opening, holding the midiOnly flag the page passed.
  std::vector<bool> asked;
  FakeFind() {
    // Calls back before it returns, so a test can check the selected row right after click(). The
    // lambda holds this, so the object must outlive each use of the slot.
    UiCatalog::openFindControl() = [this](bool midiOnly, CapturedControlCallback callback) {
      asked.push_back(midiOnly);
      // A MIDI control is reported without modifiers and with a pointer to the event; any other
      // control gets a null pointer.
      callback(key, midi ? std::vector<std::string>{} : modifiers, midi ? &*midi : nullptr);
    };
    UiCatalog::openMidiDevices() = [this] { ++devices; };
  }
  ~FakeFind() {
    // Both slots outlive this object and would keep calling into it if they were not emptied.
    UiCatalog::openFindControl() = nullptr;
    UiCatalog::openMidiDevices() = nullptr;
  }
  int devices = 0;
};

Shortcut keyShortcut(const char* id, const char* key, std::vector<std::string> modifiers) {
  Shortcut s;
  s.id = id;
  s.key = key;
  s.modifiers = std::move(modifiers);
  s.fn = "Cut";
  return s;
}

TEST_F(FindControlButtons, AFoundControlSelectsItsShortcut) {
  Shortcut midi = keyShortcut("m", "MIDINoteOn", {});
  midi.midi = ShortcutMidi{0, 60, "Note"};  // any channel
  // Rows follow the order of this list. "K" is bound twice, so the key alone cannot decide. The
  // modifiers of "b" are stored in the other order than the dialog reports them, and must still
  // match.
  store.settings.shortcuts = {keyShortcut("a", "K", {"Ctrl"}), keyShortcut("b", "K", {"Shift", "Ctrl"}),
                              midi, keyShortcut("c", "F1", {})};
  SettingsWindow& window = open("shortcuts");
  auto* table = window.findChild<QTableWidget*>("shortcutsTable");
  ASSERT_TRUE(table && pageButton(window, "Find Control") && pageButton(window, "MIDI Devices"));
  FakeFind find;
  struct Case {
    const char* key;
    std::vector<std::string> modifiers;
    std::optional<CapturedMidi> midi;
    int row;
  };
  // Each case moves the selection to a different row, so a click that did nothing would fail. The
  // MIDI event comes on channel 5 and matches the binding with channel 0. Row 2 comes last and is
  // the selection expected after the unbound key.
  for (const Case& c : {Case{"K", {"Ctrl", "Shift"}, {}, 1}, Case{"F1", {}, {}, 3}, Case{"K", {"Ctrl"}, {}, 0},
                        Case{"MIDINoteOn", {}, CapturedMidi{"Note", 5, 60, 100, true}, 2}}) {
    find.key = c.key;
    find.modifiers = c.modifiers;
    find.midi = c.midi;
    pageButton(window, "Find Control")->click();
    EXPECT_EQ(table->currentRow(), c.row) << c.key;
  }
  // A control nothing is bound to keeps the selection and says so.
  find.key = "F2";
  find.modifiers = {};
  find.midi.reset();
  pageButton(window, "Find Control")->click();
  EXPECT_EQ(table->currentRow(), 2);
  bool said = false;
  // The toast is a top-level widget, so it is looked up by object name among all windows. The list
  // is a copy, which allows deleting the toast inside the loop.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* toast = qobject_cast<QLabel*>(w); toast && toast->objectName() == "brvToast" &&
                                                toast->text() == "No shortcut uses this control") {
      // Over the Settings window, where the operator looks.
      said = toast->isVisible() && window.geometry().contains(toast->geometry().center());
      delete toast;
    }
  EXPECT_TRUE(said);
  // Four cases and the unbound key, each opened for keys as well as MIDI.
  EXPECT_EQ(find.asked, std::vector<bool>(5, false));
  pageButton(window, "MIDI Devices")->click();
  EXPECT_EQ(find.devices, 1);
}

TEST_F(FindControlButtons, AFoundMidiControlSelectsItsActivator) {
  Activator a;
  a.id = "a";
  a.event = "Input";
  a.control = "Note";
  a.channel = 1;
  a.noteFrom = 10;
  a.noteTo = 20;
  // The copies differ from "a" in one field each, the channel or the control type, so each field
  // has to be compared to find the right row.
  Activator b = a;
  b.id = "b";
  b.channel = 2;
  Activator c = a;
  c.id = "c";
  c.control = "ControlChange";
  store.settings.activators = {a, b, c};
  SettingsWindow& window = open("activators");
  auto* table = window.findChild<QTableWidget*>("activatorsTable");
  ASSERT_TRUE(table && pageButton(window, "Find Control") && pageButton(window, "MIDI Devices"));
  FakeFind find;
  // Note 15 lies inside the range 10 to 20; 20 and 10 are its ends and both belong to it.
  for (const auto& [midi, row] : std::vector<std::pair<CapturedMidi, int>>{
           {{"Note", 2, 15, 1, true}, 1}, {{"ControlChange", 1, 20, 64, true}, 2}, {{"Note", 1, 10, 1, true}, 0}}) {
    find.midi = midi;
    pageButton(window, "Find Control")->click();
    EXPECT_EQ(table->currentRow(), row) << midi.type << " " << midi.channel << " " << midi.note;
  }
  // Activators react to MIDI only, so this page asks for a MIDI-only search.
  EXPECT_EQ(find.asked, std::vector<bool>(3, true));
}

// A shortcut, activator or script another window stores (the editor's OK
// after Add) shows in the Settings list at once.
TEST_F(FindControlButtons, WhatAnEditorStoresShowsInTheListAtOnce) {
  SettingsWindow& window = open("shortcuts");
  auto* table = window.findChild<QTableWidget*>("shortcutsTable");
  ASSERT_TRUE(table && pageButton(window, "Add"));
  ASSERT_EQ(table->rowCount(), 0);
  // Stands in for the editor: it stores the shortcut through the Store, not through the Settings
  // window, which must notice the change by itself.
  UiCatalog::openShortcutEditor() = [](const std::string&) {
    Store::get().updateSettings(
        [](AppSettings& s) { s.shortcuts.push_back(keyShortcut("n", "F5", {})); });
  };
  pageButton(window, "Add")->click();
  UiCatalog::openShortcutEditor() = nullptr;
  ASSERT_EQ(table->rowCount(), 1);
  EXPECT_EQ(table->item(0, 1)->text(), "F5");

  window.select("Activators");
  processPending();
  auto* activators = window.findChild<QTableWidget*>("activatorsTable");
  ASSERT_NE(activators, nullptr);
  // Compared with the count before, so that the check does not depend on what the page already
  // listed.
  const int before = activators->rowCount();
  Store::get().updateSettings([](AppSettings& s) {
    Activator a;
    a.event = "Input";
    s.activators.push_back(a);
  });
  EXPECT_EQ(activators->rowCount(), before + 1);
}

}  // namespace
}  // namespace brv::test
