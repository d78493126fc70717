// The working copy of the shortcut editor: how a stored shortcut is opened
// for editing (its input resolved to a key, the gamepad button and the
// MIDI binding held apart) and what OK writes back.
#pragma once

#include <string>
#include <vector>

#include "state/settings_controls.h"

namespace brv {

class Store;

bool isMidiKey(const std::string& key);           // MIDINoteOn, MIDINoteOff, MIDIControlChange
bool isGamepadButtonKey(const std::string& key);  // JoystickButtonDown, JoystickButtonUp
// "", "Output" and "Dynamic1" to "Dynamic4": inputs OK never looks up.
bool isInputSpecial(const std::string& input);
// A non-empty run of the digits 0 to 9 (a gamepad button, an input number).
bool isDigitsOnly(const std::string& text);

struct ShortcutDraft {
  Shortcut record;
  bool found = false;   // an existing record (the title says "Edit")
  int midiChannel = 0;  // 0: any channel
  int midiNote = 0;
  std::string midiType = "Note";
  int gamepadButton = 0;
};

// The first record with the id (the one saving replaces too), else a new
// record for key "A" with a fresh id and a duration of 1000.
ShortcutDraft openShortcutDraft(const std::vector<Shortcut>& list, const std::string& id,
                                Store& store);
// A stored input as the editor shows it: the specials in their own
// spelling ("preview", "0", "active", "dynamic3" ...), else the key of the
// input it names, else the text as stored.
std::string editorInput(const std::string& stored, Store& store);
// The modifier names in the order Ctrl, Shift, Alt, Meta; others after.
std::vector<std::string> orderedModifiers(std::vector<std::string> modifiers);
// The record OK stores (Mix, modifiers, input, extra keys and MIDI fixed).
Shortcut savedShortcut(const ShortcutDraft& draft, Store& store);
// Replaces the first record with the same id in place, or appends.
void storeShortcut(const Shortcut& record, Store& store);

}  // namespace brv
