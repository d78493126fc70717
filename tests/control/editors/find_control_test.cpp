// The Find Control dialog and the MIDI Devices window, with controls
// coming through the shortcut service's capture hooks.
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include "control/editors/ui/find_control.h"
#include "editors_fixture.h"

namespace brv::test {
namespace {

using FindControlTest = EditorsTest;

// The lambda runs while findControl has its dialog open, so it stores what it sees and the checks
// follow after the call returns. Controls arrive in turn from keyboard, gamepad and MIDI, and each
// replaces the one shown before.
TEST_F(FindControlTest, NamesKeysGamepadAndMidiAndConsumesEscape) {
  std::vector<QString> shown;
  bool okWasDisabled = false;
  bool escapeKept = false;
  ModalAnswers answers({[&](QWidget& dialog) {
    auto* display = child<QLabel>(dialog, "captureDisplay");
    QAbstractButton* ok = buttonText(dialog, "OK");
    // Until a control has been caught there is nothing to return, so OK must be disabled.
    okWasDisabled = !ok->isEnabled() && display->text() == "Waiting...";
    // Escape is a control while the keyboard is armed: the dialog stays.
    keyIn(&dialog, Qt::Key_Escape);
    escapeKept = dialog.isVisible();
    shown.push_back(display->text());
    processPending();  // the keyboard is armed again on the next turn
    keyIn(&dialog, Qt::Key_Shift, Qt::ShiftModifier);  // a bare modifier is no control
    keyIn(&dialog, Qt::Key_A, Qt::ShiftModifier | Qt::ControlModifier);
    shown.push_back(display->text());
    processPending();
    // The press goes straight into the service, because the fixture's gamepad source reports no
    // pads when polled.
    Shortcuts::get().gamepadButton(4, true);
    shown.push_back(display->text());
    // The low half of the status byte is the channel counted from 0, while the dialog counts from
    // 1: 0xB2 is a control change on channel 3, and 0x84 below is a note-off on channel 5.
    midiIn({0xB2, 7, 64});
    shown.push_back(display->text());
    midiIn({0x84, 36, 20});  // a note-off
    shown.push_back(display->text());
    ok->click();
  }});
  const auto found = findControl(nullptr, false);
  EXPECT_TRUE(okWasDisabled);
  EXPECT_TRUE(escapeKept);
  EXPECT_EQ(shown, (std::vector<QString>{"Esc", "Ctrl+Shift+A", "Joystick Button 4",
                                         "MIDI ControlChange 7 (Channel 3, value 64)",
                                         "MIDI Note 36 (Channel 5)"}));
  ASSERT_TRUE(found);
  // A note-off is still bound under the key MIDINoteOn. What marks it as a release is the event,
  // with on false and the value 0, although the message carried 20.
  EXPECT_EQ(found->key, "MIDINoteOn");
  EXPECT_TRUE(found->fromMidi);
  ASSERT_TRUE(found->midi);
  EXPECT_EQ(*found->midi, (ShortcutMidi{5, 36, "Note"}));
  EXPECT_EQ(found->event.value, 0);
  EXPECT_FALSE(found->event.on);
  // Both hooks must be cleared once the dialog is gone, or later input would still be captured
  // instead of reaching its shortcuts.
  EXPECT_FALSE(keyHookArmed());
  EXPECT_FALSE(midiHookArmed());
}

// The same press is read in two ways: findControl returns the number in its own field, while the
// callback of openFindControl receives the key name without it.
TEST_F(FindControlTest, GamepadButtonsCarryTheirNumberExceptThroughTheCallback) {
  {
    ModalAnswers answers({[&](QWidget& dialog) {
      Shortcuts::get().gamepadButton(9, true);
      buttonText(dialog, "OK")->click();
    }});
    const auto found = findControl(nullptr, false);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->key, "JoystickButtonDown");
    EXPECT_EQ(found->button, 9);
    EXPECT_TRUE(found->modifiers.empty());
  }
  {
    ModalAnswers answers({[&](QWidget& dialog) {
      Shortcuts::get().gamepadButton(9, true);
      buttonText(dialog, "OK")->click();
    }});
    std::vector<std::string> calls;
    openFindControl(false, [&](const std::string& key, const std::vector<std::string>& mods,
                               const MidiEventInfo* event) {
      // Modifiers and a MIDI event would each add a suffix, so the bare name expected below also
      // proves that both were absent.
      calls.push_back(key + (mods.empty() ? "" : "+mods") + (event ? " midi" : ""));
    });
    EXPECT_EQ(calls, (std::vector<std::string>{"JoystickButtonDown"}));
  }
  // The number after the colon is too large for an int, and the button must then stay empty rather
  // than hold a wrong number.
  EXPECT_EQ(foundKey("JoystickButtonDown:99999999999999", {}).button, std::nullopt);
}

TEST_F(FindControlTest, MidiOnlyLeavesTheKeyboardAloneAndCancelFindsNothing) {
  bool keyTaken = true;
  QString display;
  ModalAnswers answers({[&](QWidget& dialog) {
    EXPECT_FALSE(keyHookArmed());
    EXPECT_TRUE(midiHookArmed());
    // keyIn returns whether the key was accepted. In MIDI-only mode it must not be, and the
    // gamepad press that follows must leave the label at "Waiting..." too.
    keyTaken = keyIn(&dialog, Qt::Key_A);
    Shortcuts::get().gamepadButton(1, true);
    display = child<QLabel>(dialog, "captureDisplay")->text();
    // A control is caught before Cancel, so the zero calls show that cancelling discards it.
    midiIn({0x90, 60, 100});
    buttonText(dialog, "Cancel")->click();
  }});
  int calls = 0;
  openFindControl(true, [&](const std::string&, const std::vector<std::string>&,
                            const MidiEventInfo*) { ++calls; });
  EXPECT_EQ(display, "Waiting...");
  EXPECT_EQ(calls, 0);
  EXPECT_FALSE(midiHookArmed());
  EXPECT_FALSE(keyTaken);
}

TEST_F(FindControlTest, MidiEventsAfterTheDialogClosedAreDropped) {
  Shortcuts::MidiCapture stale;
  ModalAnswers answers({[&](QWidget& dialog) {
    {
      std::lock_guard lock(Shortcuts::get().captureMutex);
      // The copy outlives the dialog, which clears the service's own hook when it closes. It is
      // taken under the lock that guards the hook.
      stale = Shortcuts::get().midiCapture;
    }
    buttonText(dialog, "Cancel")->click();
  }});
  EXPECT_FALSE(findControl(nullptr, false));
  ASSERT_TRUE(stale);
  // The call must neither reach the closed dialog nor arm the hook again. Pending events are
  // processed afterwards so that anything it queued also runs inside the test.
  stale(MidiEventInfo{"Note", 1, 60, 100, true});  // as a late delivery would
  processPending();
  EXPECT_FALSE(midiHookArmed());
}

TEST_F(FindControlTest, MidiDevicesListsThePortsAndFollowsRescans) {
  QStringList seen;
  ModalAnswers answers({[&](QWidget& window) {
    auto* inputs = child<QListWidget>(window, "inputsList");
    auto* outputs = child<QListWidget>(window, "outputsList");
    seen << inputs->item(0)->text() << outputs->item(0)->text();
    // The label exists whether or not there are ports, so the test asks for its visibility within
    // the window rather than for its presence.
    for (QLabel* l : window.findChildren<QLabel*>())
      if (l->text() == "No MIDI devices detected.")
        seen << (l->isVisibleTo(&window) ? "empty" : "ports");
    buttonText(window, "Rescan")->click();
    // A rescan must replace the rows; if it appended them, this would count 2.
    seen << QString::number(inputs->count());
    buttonText(window, "Close")->click();
  }});
  openMidiDevices(nullptr);
  EXPECT_EQ(seen, (QStringList{"Loopback In", "Loopback Out", "ports", "1"}));

  // Restarting shuts the service down and sets it up again with the back end that has no ports, so
  // the window now has to show its empty notice.
  start(false);
  QString state;
  ModalAnswers none({[&](QWidget& window) {
    for (QLabel* l : window.findChildren<QLabel*>())
      if (l->text() == "No MIDI devices detected.")
        state = l->isVisibleTo(&window) ? "empty" : "ports";
    window.close();
  }});
  openMidiDevices(nullptr);
  EXPECT_EQ(state, "empty");
}

}  // namespace
}  // namespace brv::test
