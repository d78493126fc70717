#include "control/shortcuts/activator_feedback.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "control/shortcuts/midi_messages.h"
#include "state/ascii.h"

namespace brv {

namespace {

// The leading decimal number of a text, as strtod reads it; nothing when
// there is none or it is not finite.
std::optional<double> leadingNumber(const std::string& text) {
  const char* begin = text.c_str();
  char* end = nullptr;
  const double number = std::strtod(begin, &end);
  if (end == begin || !std::isfinite(number)) return std::nullopt;
  return number;
}

bool isFaderKind(const std::string& type) {
  return type == "Fader" || type == "Behringer CMD Pitch Meter" ||
         type == "Behringer CMD Encoder Ring";
}

}  // namespace

int activatorLevel(const Activator& activator, const std::string& valueText) {
  const std::optional<double> number = leadingNumber(valueText);
  if (isFaderKind(activator.type)) {
    if (!number) return 0;
    return static_cast<int>(std::lround(std::clamp(*number, -2.0, 2.0) * 127.0));
  }
  const std::string lower = asciiLower(valueText);
  const bool on = lower == "1" || lower == "true" || (number && *number > 0);
  if (!on) return 0;
  if (activator.value > 0) return static_cast<int>(std::min(activator.value, 127.0));
  return 127;
}

std::vector<std::array<std::uint8_t, 3>> activatorMessages(const Activator& activator,
                                                           const std::string& valueText) {
  const int level = activatorLevel(activator, valueText);
  const long long first = activator.noteFrom;
  const long long last = std::max<long long>(activator.noteFrom, activator.noteTo);
  std::vector<std::array<std::uint8_t, 3>> messages;
  for (long long k = first; k <= last && messages.size() < kMaxActivatorNotes; ++k)
    messages.push_back(
        midiMessage(activator.control, activator.channel, static_cast<int>(k & 0x7F), level));
  return messages;
}

}  // namespace brv
