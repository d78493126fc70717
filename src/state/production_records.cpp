#include "state/production_records.h"

#include "state/settings_fields.h"

namespace brv {

using settings_detail::readFields;
using settings_detail::writeFields;


std::string busEffectsKey(char letter) {
  std::string key = "bus:";
  key += letter;
  return key;
}

// ---------------------------------------------------------------------------
// Mixer

BusState* MixerState::bus(char letter) {
  const auto i = kBusLetters.find(letter);
  return i == std::string_view::npos ? nullptr : &buses[i];
}

const BusState* MixerState::bus(char letter) const {
  const auto i = kBusLetters.find(letter);
  return i == std::string_view::npos ? nullptr : &buses[i];
}

constexpr auto kBusStateFields = [](auto& r, auto&& f) {
  f("volume", r.volume);
  f("muted", r.muted);
  f("solo", r.solo);
  f("sendToMaster", r.sendToMaster);
  f("name", r.name);
  f("collapsed", r.collapsed);
  f("colour", r.colour);
  f("delayMs", r.delayMs);
};

void to_json(json& j, const BusState& r) { writeFields(j, r, kBusStateFields); }

void from_json(const json& j, BusState& r) { readFields(j, r, kBusStateFields); }

constexpr auto kFxSettingsFields = [](auto& r, auto&& f) {
  f("gainDb", r.gainDb);
  f("agc", r.agc);
  f("eq", r.eq);
  f("compressor", r.compressor);
  f("gate", r.gate);
  f("plugins", r.plugins);
};

void to_json(json& j, const FxSettings& r) { writeFields(j, r, kFxSettingsFields); }

void from_json(const json& j, FxSettings& r) { readFields(j, r, kFxSettingsFields); }

void to_json(json& j, const MixerState& r) {
  j = json::object();
  jsonPut(j, "master", r.master);
  json buses = json::object();
  for (size_t i = 0; i < r.buses.size(); ++i) buses[std::string(1, kBusLetters[i])] = r.buses[i];
  j["buses"] = std::move(buses);
  jsonPut(j, "headphonesVolume", r.headphonesVolume);
  jsonPut(j, "showBuses", r.showBuses);
  jsonPut(j, "fx", r.fx);
  jsonPut(j, "headphonesMuted", r.headphonesMuted);
}

void from_json(const json& j, MixerState& r) {
  if (!j.is_object()) return;
  jsonGet(j, "master", r.master);
  // Buses are read letter by letter over their current values; members
  // other than "A" to "G" are ignored.
  if (const json* buses = jsonMember(j, "buses")) {
    for (size_t i = 0; i < r.buses.size(); ++i) {
      const char letter[2] = {kBusLetters[i], '\0'};
      jsonGet(*buses, letter, r.buses[i]);
    }
  }
  jsonGet(j, "headphonesVolume", r.headphonesVolume);
  jsonGet(j, "showBuses", r.showBuses);
  jsonGet(j, "fx", r.fx);
  jsonGet(j, "headphonesMuted", r.headphonesMuted);
}

// ---------------------------------------------------------------------------
// Playlists

constexpr auto kPlayListItemFields = [](auto& r, auto&& f) {
  f("input", r.input);
  f("duration", r.duration);
};

void to_json(json& j, const PlayListItem& r) { writeFields(j, r, kPlayListItemFields); }

void from_json(const json& j, PlayListItem& r) { readFields(j, r, kPlayListItemFields); }

constexpr auto kPlayListFields = [](auto& r, auto&& f) {
  f("name", r.name);
  f("items", r.items);
  f("loop", r.loop);
  f("beginFromSelected", r.beginFromSelected);
  f("clearOverlays", r.clearOverlays);
  f("manual", r.manual);
  f("transition", r.transition);
  f("transitionDuration", r.transitionDuration);
};

void to_json(json& j, const PlayList& r) { writeFields(j, r, kPlayListFields); }

void from_json(const json& j, PlayList& r) { readFields(j, r, kPlayListFields); }

// ---------------------------------------------------------------------------
// Streaming destinations

void to_json(json& j, const StreamDestination& r) {
  j = json::object();
  jsonPut(j, "destination", r.destination);
  jsonPut(j, "url", r.url);
  jsonPut(j, "key", r.key);
  jsonPut(j, "username", r.username);
  jsonPut(j, "password", r.password);
  jsonPutIfSet(j, "keyRef", r.keyRef);
  jsonPutIfSet(j, "passwordRef", r.passwordRef);
  jsonPut(j, "userAgent", r.userAgent);
  jsonPut(j, "useStream1Quality", r.useStream1Quality);
  jsonPut(j, "quality", r.quality);
  jsonPut(j, "application", r.application);
  jsonPut(j, "hwEncoder", r.hwEncoder);
}

void from_json(const json& j, StreamDestination& r) {
  if (!j.is_object()) return;
  jsonGet(j, "destination", r.destination);
  jsonGet(j, "url", r.url);
  jsonGet(j, "key", r.key);
  jsonGet(j, "username", r.username);
  jsonGet(j, "password", r.password);
  jsonGet(j, "keyRef", r.keyRef);
  jsonGet(j, "passwordRef", r.passwordRef);
  jsonGet(j, "userAgent", r.userAgent);
  jsonGet(j, "useStream1Quality", r.useStream1Quality);
  jsonGet(j, "quality", r.quality);
  jsonGet(j, "application", r.application);
  jsonGet(j, "hwEncoder", r.hwEncoder);
}

// ---------------------------------------------------------------------------
// Data sources

DataSource::DataSource()
    : type("Text"),
      selectedTable(0),
      selectedRow(0),
      autoNext(false),
      autoNextSeconds(5.0),
      loop(true),
      updateMs(1000.0),
      paused(false),
      options(json::object()) {}

constexpr auto kDataTableFields = [](auto& r, auto&& f) {
  f("name", r.name);
  f("columns", r.columns);
  f("rows", r.rows);
};

void to_json(json& j, const DataTable& r) { writeFields(j, r, kDataTableFields); }

void from_json(const json& j, DataTable& r) { readFields(j, r, kDataTableFields); }

constexpr auto kDataSourceFields = [](auto& r, auto&& f) {
  f("id", r.id);
  f("name", r.name);
  f("type", r.type);
  f("url", r.url);
  f("tables", r.tables);
  f("selectedTable", r.selectedTable);
  f("selectedRow", r.selectedRow);
  f("autoNext", r.autoNext);
  f("autoNextSeconds", r.autoNextSeconds);
  f("loop", r.loop);
  f("updateMs", r.updateMs);
  f("paused", r.paused);
  f("options", r.options);
};

void to_json(json& j, const DataSource& r) { writeFields(j, r, kDataSourceFields); }

void from_json(const json& j, DataSource& r) { readFields(j, r, kDataSourceFields); }

}  // namespace brv
