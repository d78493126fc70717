/*
 * Reads a slide show's timing and effect from an input's optional JSON parameters, replacing
 * unusable numbers so that callers get finite-or-larger, non-negative times.
 */
#include "state/slide_show_settings.h"

#include <algorithm>
#include <cmath>

#include "state/input_state.h"

namespace brv {

namespace {

// Integers and floating-point numbers both count, but a number held as text, such as "5", gives
// the fallback.
double numberOr(const json& params, const char* key, double fallback) {
  auto it = params.find(key);
  if (it == params.end() || !it->is_number()) return fallback;
  return it->get<double>();
}

}  // namespace

SlideShow SlideShow::of(const InputState& state) {
  SlideShow s;
  // Set before the early return, so an input without parameters also gets the default for its
  // type.
  if (state.type != "Photos") s.slideEffect = "Cut";
  const std::optional<json>& params = state.source.params;
  if (!params || !params->is_object()) return s;
  double seconds = numberOr(*params, "slideSeconds", s.slideSeconds);
  // NaN needs its own test because std::max would return it unchanged; -3 becomes 0.
  s.slideSeconds = std::isnan(seconds) ? 0 : std::max(seconds, 0.0);
  // The text is taken as it is, without comparing it to effects().
  if (auto it = params->find("slideEffect"); it != params->end() && it->is_string())
    s.slideEffect = it->get<std::string>();
  const double ms = numberOr(*params, "slideEffectMs", s.slideEffectMs);
  // 25000 becomes 10000; std::clamp would let NaN through.
  s.slideEffectMs = std::isnan(ms) ? 0 : std::clamp(ms, 0.0, 10000.0);
  return s;
}

const std::vector<std::string>& SlideShow::effects() {
  static const std::vector<std::string> names = {
      "Cut",   "Fade",         "Zoom",         "CrossZoom",           "Slide",
      "SlideReverse", "VerticalSlide", "VerticalSlideReverse", "Wipe", "WipeReverse",
      "VerticalWipe", "Fly",   "BarnDoor"};
  return names;
}

}  // namespace brv
