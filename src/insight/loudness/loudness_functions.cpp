/*
 * Turns the text of a function call into a change of the loudness settings, throwing ApiError
 * before anything is changed when the text is not understood. A source is switched in the running
 * service and then stored; a target is only stored, and readers pick it up with their next
 * loudnessConfig().
 */
#include "insight/loudness/loudness_functions.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

#include "insight/loudness/loudness_config.h"
#include "insight/loudness/loudness_service.h"
#include "state/api_error.h"

namespace brv::insight {

namespace {

std::string lower(std::string s, bool dropSpaces) {
  std::string out;
  for (const char c : s) {
    if (dropSpaces && c == ' ') continue;
    out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return out;
}

// A plain decimal number in the C locale, the whole text (blanks around
// it allowed); false for anything else, infinities and NaN included.
bool parseNumber(const std::string& text, double& out) {
  std::size_t a = 0, b = text.size();
  while (a < b && std::isspace(static_cast<unsigned char>(text[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(text[b - 1]))) --b;
  if (a == b) return false;
  const char* first = text.data() + a;
  const char* last = text.data() + b;
  // std::from_chars takes no plus sign, nor the leading blanks trimmed above.
  if (*first == '+') ++first;
  const auto [end, ec] = std::from_chars(first, last, out);
  // Requiring the parse to end at the last character refuses text such as "-23 LUFS".
  return ec == std::errc() && end == last && std::isfinite(out);
}

}  // namespace

void setLoudnessSource(LoudnessService& service, const std::string& value) {
  const std::string canonical = loudnessSourceSpec(value);
  if (canonical.empty())
    throw ApiError("Unknown loudness source '" + value + "' (Master, BusA .. BusG)");
  service.setSource(canonical);
  // Reads the whole blob again so that the other settings survive the write.
  LoudnessConfig c = loudnessConfig();
  c.source = canonical;
  setLoudnessConfig(c);
}

void setLoudnessTarget(const std::string& value) {
  LoudnessConfig c = loudnessConfig();
  for (const LoudnessPreset& p : loudnessPresets()) {
    if (p.name == "Custom") continue;
    // The comparison without spaces lets "ebur128" or "podcast/apple" find its preset.
    if (lower(p.name, false) == lower(value, false) || lower(p.name, true) == lower(value, true)) {
      c.preset = p.name;
      c.target = p.target;
      c.tpLimit = p.tpLimit;
      setLoudnessConfig(c);
      return;
    }
  }
  double number = 0;
  if (!parseNumber(value, number) || number < -40 || number > 0)
    throw ApiError("Value must be a target preset or a loudness between -40 and 0 LUFS");
  // tpLimit stays as the previous preset left it: after Netflix, a typed -20 keeps -2.
  c.preset = "Custom";
  c.target = number;
  setLoudnessConfig(c);
}

}  // namespace brv::insight
