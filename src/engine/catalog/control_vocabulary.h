// The two fixed vocabularies of the control features: the triggers a
// shortcut can be bound to, and the events an activator reports back. The
// editors offer exactly these names in this order; "None" comes first in
// both. Names are ASCII, case-sensitive, without spaces.
#pragma once

#include <string>
#include <vector>

#include "state/vocab/table.h"

namespace brv {

namespace vocab {
const std::vector<std::string>& shortcutKeys();
const std::vector<std::string>& activatorEvents();
}  // namespace vocab

// The 219 shortcut triggers: keyboard keys, surface keys, MIDI messages,
// gamepad buttons, pads and sticks, deck buttons and dials, voice and replay
// keys, then "Modifiers".
inline constexpr Table<std::string> kShortcutKeys{&vocab::shortcutKeys};

// The 161 activator events, "None" first and "ButtonPress" last. Mix numbers
// in the names start at 2 (the main mix carries no number).
inline constexpr Table<std::string> kActivatorEvents{&vocab::activatorEvents};

}  // namespace brv
