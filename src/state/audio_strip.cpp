#include "state/audio_strip.h"

#include "state/settings_fields.h"

#include <algorithm>
#include <array>
#include <utility>

namespace brv {

using settings_detail::readFields;
using settings_detail::writeFields;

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

constexpr auto kStripBusesFields = [](auto& r, auto&& f) {
  f("M", r.M);
  f("A", r.A);
  f("B", r.B);
  f("C", r.C);
  f("D", r.D);
  f("E", r.E);
  f("F", r.F);
  f("G", r.G);
};

void to_json(json& j, const StripBuses& r) { writeFields(j, r, kStripBusesFields); }

void from_json(const json& j, StripBuses& r) { readFields(j, r, kStripBusesFields); }

constexpr auto kEqBandFields = [](auto& r, auto&& f) {
  f("enabled", r.enabled);
  f("type", r.type);
  f("freq", r.freq);
  f("gain", r.gain);
  f("q", r.q);
  f("slope", r.slope);
};

void to_json(json& j, const EqBand& r) { writeFields(j, r, kEqBandFields); }

void from_json(const json& j, EqBand& r) { readFields(j, r, kEqBandFields); }

namespace {

// The equaliser's bands as a field: band records, or the older graphic form
// (a list of gains) when read.
template <class V>
struct EqBandsField {
  V& bands;
};
template <class V>
EqBandsField<V> eqBands(V& bands) {
  return {bands};
}

void jsonPut(json& j, const char* key, const EqBandsField<const std::vector<EqBand>>& field) {
  brv::jsonPut(j, key, field.bands);
}

// The equaliser's reader is strict: a value of the wrong type raises the
// library's type error (jsonConvert below keeps what was read before it).
void readStrict(const json& v, bool& out) { out = v.get<bool>(); }
void readStrict(const json& v, double& out) { out = v.get<double>(); }
void readStrict(const json& v, EqBandsField<std::vector<EqBand>>&& field) {
  if (!v.is_array() || v.empty()) return;
  if (v.front().is_number())
    readGraphicBands(v, field.bands);
  else
    jsonConvert(v, field.bands);
}

}  // namespace

// Read in this order, so that a mistyped member stops the ones after it.
constexpr auto kEqSettingsFields = [](auto& r, auto&& f) {
  f("enabled", r.enabled);
  f("outputGain", r.outputGain);
  f("bands", eqBands(r.bands));
};

void to_json(json& j, const EqSettings& r) { writeFields(j, r, kEqSettingsFields); }

void from_json(const json& j, EqSettings& r) {
  r = EqSettings{};
  if (!j.is_object()) return;
  // A null value counts as missing: a gain that was not finite is written as
  // null, and it must not stop the bands after it from being read.
  kEqSettingsFields(r, [&j](const char* key, auto&& member) {
    if (const json* v = jsonMember(j, key)) readStrict(*v, std::forward<decltype(member)>(member));
  });
}

bool jsonConvert(const json& v, EqSettings& out) {
  try {
    from_json(v, out);
  } catch (const json::type_error&) {
    // The members read before the error keep their values.
  }
  return true;
}

constexpr auto kCompressorSettingsFields = [](auto& r, auto&& f) {
  f("enabled", r.enabled);
  f("threshold", r.threshold);
  f("ratio", r.ratio);
  f("knee", r.knee);
  f("attack", r.attack);
  f("release", r.release);
  f("makeup", r.makeup);
  f("lookahead", r.lookahead);
  f("range", r.range);
  f("mix", r.mix);
  f("autoMakeup", r.autoMakeup);
  f("style", r.style);
};

void to_json(json& j, const CompressorSettings& r) { writeFields(j, r, kCompressorSettingsFields); }

void from_json(const json& j, CompressorSettings& r) { readFields(j, r, kCompressorSettingsFields); }

constexpr auto kGateSettingsFields = [](auto& r, auto&& f) {
  f("enabled", r.enabled);
  f("threshold", r.threshold);
  f("range", r.range);
  f("attack", r.attack);
  f("hold", r.hold);
  f("release", r.release);
};

void to_json(json& j, const GateSettings& r) { writeFields(j, r, kGateSettingsFields); }

void from_json(const json& j, GateSettings& r) { readFields(j, r, kGateSettingsFields); }

constexpr auto kPluginSlotFields = [](auto& r, auto&& f) {
  f("id", r.id);
  f("path", r.path);
  f("name", r.name);
  f("uid", r.uid);
  f("enabled", r.enabled);
  f("state", r.state);
};

void to_json(json& j, const PluginSlot& r) { writeFields(j, r, kPluginSlotFields); }

void from_json(const json& j, PluginSlot& r) { readFields(j, r, kPluginSlotFields); }

constexpr auto kStripSettingsFields = [](auto& r, auto&& f) {
  f("volume", r.volume);
  f("balance", r.balance);
  f("muted", r.muted);
  f("solo", r.solo);
  f("buses", r.buses);
  f("gainDb", r.gainDb);
  f("gainChannel1", r.gainChannel1);
  f("gainChannel2", r.gainChannel2);
  f("autoMix", r.autoMix);
  f("delayMs", r.delayMs);
  f("eq", r.eq);
  f("compressor", r.compressor);
  f("gate", r.gate);
  f("agc", r.agc);
  f("headphones", r.headphones);
  f("headphonesVolume", r.headphonesVolume);
  f("channelMode", r.channelMode);
  f("volumeChannel1", r.volumeChannel1);
  f("volumeChannel2", r.volumeChannel2);
  f("pad20", r.pad20);
  f("visibleInMixer", r.visibleInMixer);
  f("soloPfl", r.soloPfl);
  f("stripCollapsed", r.stripCollapsed);
  f("plugins", r.plugins);
  f("channelMixer", r.channelMixer);
  f("matrix", r.matrix);
  f("matrixPreset", r.matrixPreset);
  f("busVolume", r.busVolume);
  f("denoise", r.denoise);
  f("dereverb", r.dereverb);
};

void to_json(json& j, const StripSettings& r) { writeFields(j, r, kStripSettingsFields); }

void from_json(const json& j, StripSettings& r) { readFields(j, r, kStripSettingsFields); }

}  // namespace brv
