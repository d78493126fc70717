/*
 * Turns an input's parameters and the device's channel count into the channels to enable and the
 * stereo pair to take. A text under "audioInput" decides first, with the count rounded up to a
 * step and capped by the device; without it the numeric entries are clamped instead. A pair other
 * than -1 ends inside the enabled channels.
 */
#include "sdi/decklink/capture/audio_choice.h"

#include <QString>
#include <algorithm>

namespace brv::dl {

namespace {

int stepUp(int n) {
  for (int step : {2, 8, 16, 32})
    if (n <= step) return step;
  return 64;
}

// The largest supported count the device can give.
int stepDown(int n) {
  if (n <= 7) return 2;
  if (n < 16) return 8;
  if (n < 32) return 16;
  if (n < 64) return 32;
  return 64;
}

int intOf(const nlohmann::json& params, const char* key, int fallback) {
  const auto it = params.find(key);
  if (it == params.end() || !it->is_number()) return fallback;
  const double v = it->get<double>();
  // Converting a double outside the int range is undefined, so such a number takes the fallback.
  if (v < -2147483648.0 || v > 2147483647.0) return fallback;
  return int(v);
}

}  // namespace

AudioChoice chooseAudio(const nlohmann::json& params, int deviceMax) {
  AudioChoice c;
  const int maxStep = deviceMax <= 1 ? 2 : std::min(deviceMax, 64);
  if (params.is_object() && params.contains("audioInput")) {
    const auto& value = params["audioInput"];
    const QString text = value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
    int requested = 0;
    if (text.startsWith("Embedded ")) {
      bool ok = false;
      const int n = text.mid(9).section('/', 0, 0).toInt(&ok);
      // "Embedded 3/4" gives n = 3 and pair 1, which needs 4 channels; stepUp makes that 8 if the
      // device has them.
      requested = ok ? (n - 1) / 2 : 0;
    }
    int needed;
    if (text == "All Channels") {
      c.pair = -1;
      needed = maxStep;
    } else {
      c.pair = std::max(0, requested);
      needed = 2 * c.pair + 2;
    }
    c.channels = std::min(stepUp(needed), stepDown(maxStep));
    if (c.pair >= 0) c.pair = std::min(c.pair, c.channels / 2 - 1);
    return c;
  }
  const nlohmann::json object = params.is_object() ? params : nlohmann::json::object();
  const int wanted = intOf(object, "audioChannels", 2);
  c.channels = wanted >= 2 ? std::min(wanted, deviceMax < 3 ? 2 : deviceMax) : 2;
  c.pair = std::max(0, std::min(intOf(object, "audioPair", 0), c.channels / 2 - 1));
  return c;
}

}  // namespace brv::dl
