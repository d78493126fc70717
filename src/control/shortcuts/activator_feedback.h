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

#include "control/shortcuts/midi_messages.h"
#include "state/settings_controls.h"

namespace brv {

// The most numbers one activator lights: the whole 7-bit range.
inline constexpr int kMaxActivatorNotes = 128;

// A value text read once for every activator it goes to.
struct ActivatorValue {
  explicit ActivatorValue(const std::string& text);
  bool numeric = false;
  double number = 0;
  bool on = false;  // "1", "true" in any case, or a number above 0
};

// The level an activator sends for a value, before clamping to 0..127.
int activatorLevel(const Activator& activator, const ActivatorValue& value);
int activatorLevel(const Activator& activator, const std::string& valueText);
// Calls send(bytes) for each of its messages at that level, in order.
template <class Send>
void sendActivatorMessages(const Activator& activator, int level, Send&& send);
// Its messages in order, at most kMaxActivatorNotes.
std::vector<std::array<std::uint8_t, 3>> activatorMessages(const Activator& activator,
                                                           const std::string& valueText);

template <class Send>
void sendActivatorMessages(const Activator& activator, int level, Send&& send) {
  const long long last = activator.noteTo > activator.noteFrom ? activator.noteTo : activator.noteFrom;
  int count = 0;
  for (long long k = activator.noteFrom; k <= last && count < kMaxActivatorNotes; ++k, ++count)
    send(midiMessage(activator.control, activator.channel, static_cast<int>(k & 0x7F), level));
}

}  // namespace brv
