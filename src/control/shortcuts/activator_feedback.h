// What one activator sends to the MIDI outputs for a value of its event:
// a level (fader kinds: the value 0..1 as 0..127; on/off kinds: its own
// level or 127 when on, 0 when off) on every note or controller from
// `noteFrom` to `noteTo`.
//
// Pure functions; any thread.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "state/settings_controls.h"

namespace brv {

// The most numbers one activator lights: the whole 7-bit range.
inline constexpr int kMaxActivatorNotes = 128;

// The level an activator sends for a value text, before clamping to 0..127.
int activatorLevel(const Activator& activator, const std::string& valueText);
// Its messages in order, at most kMaxActivatorNotes.
std::vector<std::array<std::uint8_t, 3>> activatorMessages(const Activator& activator,
                                                           const std::string& valueText);

}  // namespace brv
