#include "state/audio_strip.h"

#include <algorithm>
#include <array>

namespace brv {

namespace {

// Band frequencies of the older ten-band graphic equaliser, in Hz.
constexpr std::array<double, 10> kGraphicFrequencies{31,   62,   125,  250,  500,
                                                     1000, 2000, 4000, 8000, 16000};

// Appends the non-zero gains of the graphic form as bands. get<double>()
// raises the library's type error on an element that is not a number.
void readGraphicBands(const json& gains, std::vector<EqBand>& bands) {
  const size_t n = std::min(gains.size(), kGraphicFrequencies.size());
  for (size_t i = 0; i < n; ++i) {
    const double gain = gains[i].get<double>();
    if (gain == 0.0) continue;
    EqBand band;
    band.enabled = true;
    band.type = i == 0 ? "LowShelf" : i == kGraphicFrequencies.size() - 1 ? "HighShelf" : "Bell";
    band.freq = kGraphicFrequencies[i];
    band.gain = gain;
    band.q = 1.1;
    band.slope = 12;
    bands.push_back(std::move(band));
  }
}

}  // namespace

void to_json(json& j, const StripBuses& r) {
  j = json::object();
  jsonPut(j, "M", r.M);
  jsonPut(j, "A", r.A);
  jsonPut(j, "B", r.B);
  jsonPut(j, "C", r.C);
  jsonPut(j, "D", r.D);
  jsonPut(j, "E", r.E);
  jsonPut(j, "F", r.F);
  jsonPut(j, "G", r.G);
}

void from_json(const json& j, StripBuses& r) {
  if (!j.is_object()) return;
  jsonGet(j, "M", r.M);
  jsonGet(j, "A", r.A);
  jsonGet(j, "B", r.B);
  jsonGet(j, "C", r.C);
  jsonGet(j, "D", r.D);
  jsonGet(j, "E", r.E);
  jsonGet(j, "F", r.F);
  jsonGet(j, "G", r.G);
}

void to_json(json& j, const EqBand& r) {
  j = json::object();
  jsonPut(j, "enabled", r.enabled);
  jsonPut(j, "type", r.type);
  jsonPut(j, "freq", r.freq);
  jsonPut(j, "gain", r.gain);
  jsonPut(j, "q", r.q);
  jsonPut(j, "slope", r.slope);
}

void from_json(const json& j, EqBand& r) {
  if (!j.is_object()) return;
  jsonGet(j, "enabled", r.enabled);
  jsonGet(j, "type", r.type);
  jsonGet(j, "freq", r.freq);
  jsonGet(j, "gain", r.gain);
  jsonGet(j, "q", r.q);
  jsonGet(j, "slope", r.slope);
}

void to_json(json& j, const EqSettings& r) {
  j = json::object();
  jsonPut(j, "enabled", r.enabled);
  jsonPut(j, "bands", r.bands);
  jsonPut(j, "outputGain", r.outputGain);
}

void from_json(const json& j, EqSettings& r) {
  r = EqSettings{};
  if (!j.is_object()) return;
  // A null value counts as missing: a gain that was not finite is written as
  // null, and it must not stop the bands after it from being read.
  if (const json* v = jsonMember(j, "enabled")) r.enabled = v->get<bool>();
  if (const json* v = jsonMember(j, "outputGain")) r.outputGain = v->get<double>();
  const json* bands = jsonMember(j, "bands");
  if (!bands || !bands->is_array() || bands->empty()) return;
  if (bands->front().is_number())
    readGraphicBands(*bands, r.bands);
  else
    jsonConvert(*bands, r.bands);
}

bool jsonConvert(const json& v, EqSettings& out) {
  try {
    from_json(v, out);
  } catch (const json::type_error&) {
    // The members read before the error keep their values.
  }
  return true;
}

void to_json(json& j, const CompressorSettings& r) {
  j = json::object();
  jsonPut(j, "enabled", r.enabled);
  jsonPut(j, "threshold", r.threshold);
  jsonPut(j, "ratio", r.ratio);
  jsonPut(j, "knee", r.knee);
  jsonPut(j, "attack", r.attack);
  jsonPut(j, "release", r.release);
  jsonPut(j, "makeup", r.makeup);
  jsonPut(j, "lookahead", r.lookahead);
  jsonPut(j, "range", r.range);
  jsonPut(j, "mix", r.mix);
  jsonPut(j, "autoMakeup", r.autoMakeup);
  jsonPut(j, "style", r.style);
}

void from_json(const json& j, CompressorSettings& r) {
  if (!j.is_object()) return;
  jsonGet(j, "enabled", r.enabled);
  jsonGet(j, "threshold", r.threshold);
  jsonGet(j, "ratio", r.ratio);
  jsonGet(j, "knee", r.knee);
  jsonGet(j, "attack", r.attack);
  jsonGet(j, "release", r.release);
  jsonGet(j, "makeup", r.makeup);
  jsonGet(j, "lookahead", r.lookahead);
  jsonGet(j, "range", r.range);
  jsonGet(j, "mix", r.mix);
  jsonGet(j, "autoMakeup", r.autoMakeup);
  jsonGet(j, "style", r.style);
}

void to_json(json& j, const GateSettings& r) {
  j = json::object();
  jsonPut(j, "enabled", r.enabled);
  jsonPut(j, "threshold", r.threshold);
  jsonPut(j, "range", r.range);
  jsonPut(j, "attack", r.attack);
  jsonPut(j, "hold", r.hold);
  jsonPut(j, "release", r.release);
}

void from_json(const json& j, GateSettings& r) {
  if (!j.is_object()) return;
  jsonGet(j, "enabled", r.enabled);
  jsonGet(j, "threshold", r.threshold);
  jsonGet(j, "range", r.range);
  jsonGet(j, "attack", r.attack);
  jsonGet(j, "hold", r.hold);
  jsonGet(j, "release", r.release);
}

void to_json(json& j, const PluginSlot& r) {
  j = json::object();
  jsonPut(j, "id", r.id);
  jsonPut(j, "path", r.path);
  jsonPut(j, "name", r.name);
  jsonPut(j, "uid", r.uid);
  jsonPut(j, "enabled", r.enabled);
  jsonPut(j, "state", r.state);
}

void from_json(const json& j, PluginSlot& r) {
  if (!j.is_object()) return;
  jsonGet(j, "id", r.id);
  jsonGet(j, "path", r.path);
  jsonGet(j, "name", r.name);
  jsonGet(j, "uid", r.uid);
  jsonGet(j, "enabled", r.enabled);
  jsonGet(j, "state", r.state);
}

void to_json(json& j, const StripSettings& r) {
  j = json::object();
  jsonPut(j, "volume", r.volume);
  jsonPut(j, "balance", r.balance);
  jsonPut(j, "muted", r.muted);
  jsonPut(j, "solo", r.solo);
  jsonPut(j, "buses", r.buses);
  jsonPut(j, "gainDb", r.gainDb);
  jsonPut(j, "gainChannel1", r.gainChannel1);
  jsonPut(j, "gainChannel2", r.gainChannel2);
  jsonPut(j, "autoMix", r.autoMix);
  jsonPut(j, "delayMs", r.delayMs);
  jsonPut(j, "eq", r.eq);
  jsonPut(j, "compressor", r.compressor);
  jsonPut(j, "gate", r.gate);
  jsonPut(j, "agc", r.agc);
  jsonPut(j, "headphones", r.headphones);
  jsonPut(j, "headphonesVolume", r.headphonesVolume);
  jsonPut(j, "channelMode", r.channelMode);
  jsonPut(j, "volumeChannel1", r.volumeChannel1);
  jsonPut(j, "volumeChannel2", r.volumeChannel2);
  jsonPut(j, "pad20", r.pad20);
  jsonPut(j, "visibleInMixer", r.visibleInMixer);
  jsonPut(j, "soloPfl", r.soloPfl);
  jsonPut(j, "stripCollapsed", r.stripCollapsed);
  jsonPut(j, "plugins", r.plugins);
  jsonPut(j, "channelMixer", r.channelMixer);
  jsonPut(j, "matrix", r.matrix);
  jsonPut(j, "matrixPreset", r.matrixPreset);
  jsonPut(j, "busVolume", r.busVolume);
  jsonPut(j, "denoise", r.denoise);
  jsonPut(j, "dereverb", r.dereverb);
}

void from_json(const json& j, StripSettings& r) {
  if (!j.is_object()) return;
  jsonGet(j, "volume", r.volume);
  jsonGet(j, "balance", r.balance);
  jsonGet(j, "muted", r.muted);
  jsonGet(j, "solo", r.solo);
  jsonGet(j, "buses", r.buses);
  jsonGet(j, "gainDb", r.gainDb);
  jsonGet(j, "gainChannel1", r.gainChannel1);
  jsonGet(j, "gainChannel2", r.gainChannel2);
  jsonGet(j, "autoMix", r.autoMix);
  jsonGet(j, "delayMs", r.delayMs);
  jsonGet(j, "eq", r.eq);
  jsonGet(j, "compressor", r.compressor);
  jsonGet(j, "gate", r.gate);
  jsonGet(j, "agc", r.agc);
  jsonGet(j, "headphones", r.headphones);
  jsonGet(j, "headphonesVolume", r.headphonesVolume);
  jsonGet(j, "channelMode", r.channelMode);
  jsonGet(j, "volumeChannel1", r.volumeChannel1);
  jsonGet(j, "volumeChannel2", r.volumeChannel2);
  jsonGet(j, "pad20", r.pad20);
  jsonGet(j, "visibleInMixer", r.visibleInMixer);
  jsonGet(j, "soloPfl", r.soloPfl);
  jsonGet(j, "stripCollapsed", r.stripCollapsed);
  jsonGet(j, "plugins", r.plugins);
  jsonGet(j, "channelMixer", r.channelMixer);
  jsonGet(j, "matrix", r.matrix);
  jsonGet(j, "matrixPreset", r.matrixPreset);
  jsonGet(j, "busVolume", r.busVolume);
  jsonGet(j, "denoise", r.denoise);
  jsonGet(j, "dereverb", r.dereverb);
}

}  // namespace brv
