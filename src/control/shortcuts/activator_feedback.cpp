/*
 * Works out the level an activator sends for an event's value text and collects the MIDI messages
 * that carry it. The text is first read into an ActivatorValue, which can serve several
 * activators; the activator's type then decides whether the number or just the on/off state
 * counts.
 */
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
  // Trailing text is ignored, so "12abc" gives 12, but "inf", "nan" and overflowing numbers are
  // refused.
  if (end == begin || !std::isfinite(number)) return std::nullopt;
  return number;
}

bool isFaderKind(const std::string& type) {
  return type == "Fader" || type == "Behringer CMD Pitch Meter" ||
         type == "Behringer CMD Encoder Ring";
}

}  // namespace

ActivatorValue::ActivatorValue(const std::string& text) {
  const std::optional<double> parsed = leadingNumber(text);
  numeric = parsed.has_value();
  number = parsed.value_or(0);
  const std::string lower = asciiLower(text);
  // "0.5" and "True" are on; "-1" and "yes" are off.
  on = lower == "1" || lower == "true" || (numeric && number > 0);
}

int activatorLevel(const Activator& activator, const ActivatorValue& value) {
  if (isFaderKind(activator.type)) {
    if (!value.numeric) return 0;
    // Clamping first keeps lround() within -254..254; 0.5 gives 63.5, rounded to 64.
    return static_cast<int>(std::lround(std::clamp(value.number, -2.0, 2.0) * 127.0));
  }
  if (!value.on) return 0;
  // The fraction is dropped, so 100.9 sends 100; a level of 0 or below falls through to 127.
  if (activator.value > 0) return static_cast<int>(std::min(activator.value, 127.0));
  return 127;
}

int activatorLevel(const Activator& activator, const std::string& valueText) {
  return activatorLevel(activator, ActivatorValue(valueText));
}

std::vector<std::array<std::uint8_t, 3>> activatorMessages(const Activator& activator,
                                                           const std::string& valueText) {
  std::vector<std::array<std::uint8_t, 3>> messages;
  sendActivatorMessages(activator, activatorLevel(activator, valueText),
                        [&](const std::array<std::uint8_t, 3>& m) { messages.push_back(m); });
  return messages;
}

}  // namespace brv
