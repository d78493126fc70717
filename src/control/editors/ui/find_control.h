// The Find Control dialog: waits for a key press, a gamepad control or a
// MIDI note or controller and names it, through the one-shot capture hooks
// of the shortcut service (re-armed after every control, emptied when the
// dialog closes). While the keyboard is armed every named key is captured,
// Escape and Return too: the dialog is then worked with the mouse.
#pragma once

#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "control/shortcuts/midi_messages.h"
#include "state/settings_controls.h"

class QWidget;

namespace brv {

// One captured control.
struct FoundControl {
  std::string key;                     // the control name
  std::vector<std::string> modifiers;  // empty for gamepad and MIDI controls
  std::optional<ShortcutMidi> midi;    // MIDI controls: channel, note, type
  std::optional<int> button;           // gamepad buttons
  QString label;                       // what the dialog shows
  MidiEventInfo event;                 // the MIDI event as received (defaults otherwise)
  bool fromMidi = false;
};

// A key or gamepad control as the key hook names it ("JoystickButtonDown:4"
// is a gamepad button with its number).
FoundControl foundKey(const std::string& name, const std::vector<std::string>& modifiers);
// A MIDI event; a note-off is named like a note-on, "MIDINoteOn".
FoundControl foundMidi(const MidiEventInfo& event);

// Runs the dialog over `parent`; the control shown when OK was pressed.
// With `midiOnly` only MIDI controls are captured.
std::optional<FoundControl> findControl(QWidget* parent, bool midiOnly);

using FoundControlCallback = std::function<void(
    const std::string& key, const std::vector<std::string>& modifiers, const MidiEventInfo* event)>;
// The dialog over the active window; once it closed with a control, calls
// `callback` with the key and, for MIDI, the event (valid during the call
// only; the modifiers are then empty). A gamepad button arrives without
// its number.
void openFindControl(bool midiOnly, const FoundControlCallback& callback);

// The MIDI Devices window: the open MIDI ports and a rescan.
void openMidiDevices();
void openMidiDevices(QWidget* parent);

}  // namespace brv
