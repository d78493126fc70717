#include "state/production_records.h"

namespace brv {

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

void to_json(json& j, const BusState& r) {
  j = json::object();
  jsonPut(j, "volume", r.volume);
  jsonPut(j, "muted", r.muted);
  jsonPut(j, "solo", r.solo);
  jsonPut(j, "sendToMaster", r.sendToMaster);
  jsonPut(j, "name", r.name);
  jsonPut(j, "collapsed", r.collapsed);
  jsonPut(j, "colour", r.colour);
  jsonPut(j, "delayMs", r.delayMs);
}

void from_json(const json& j, BusState& r) {
  if (!j.is_object()) return;
  jsonGet(j, "volume", r.volume);
  jsonGet(j, "muted", r.muted);
  jsonGet(j, "solo", r.solo);
  jsonGet(j, "sendToMaster", r.sendToMaster);
  jsonGet(j, "name", r.name);
  jsonGet(j, "collapsed", r.collapsed);
  jsonGet(j, "colour", r.colour);
  jsonGet(j, "delayMs", r.delayMs);
}

void to_json(json& j, const FxSettings& r) {
  j = json::object();
  jsonPut(j, "gainDb", r.gainDb);
  jsonPut(j, "agc", r.agc);
  jsonPut(j, "eq", r.eq);
  jsonPut(j, "compressor", r.compressor);
  jsonPut(j, "gate", r.gate);
  jsonPut(j, "plugins", r.plugins);
}

void from_json(const json& j, FxSettings& r) {
  if (!j.is_object()) return;
  jsonGet(j, "gainDb", r.gainDb);
  jsonGet(j, "agc", r.agc);
  jsonGet(j, "eq", r.eq);
  jsonGet(j, "compressor", r.compressor);
  jsonGet(j, "gate", r.gate);
  jsonGet(j, "plugins", r.plugins);
}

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

void to_json(json& j, const PlayListItem& r) {
  j = json::object();
  jsonPut(j, "input", r.input);
  jsonPut(j, "duration", r.duration);
}

void from_json(const json& j, PlayListItem& r) {
  if (!j.is_object()) return;
  jsonGet(j, "input", r.input);
  jsonGet(j, "duration", r.duration);
}

void to_json(json& j, const PlayList& r) {
  j = json::object();
  jsonPut(j, "name", r.name);
  jsonPut(j, "items", r.items);
  jsonPut(j, "loop", r.loop);
  jsonPut(j, "beginFromSelected", r.beginFromSelected);
  jsonPut(j, "clearOverlays", r.clearOverlays);
  jsonPut(j, "manual", r.manual);
  jsonPut(j, "transition", r.transition);
  jsonPut(j, "transitionDuration", r.transitionDuration);
}

void from_json(const json& j, PlayList& r) {
  if (!j.is_object()) return;
  jsonGet(j, "name", r.name);
  jsonGet(j, "items", r.items);
  jsonGet(j, "loop", r.loop);
  jsonGet(j, "beginFromSelected", r.beginFromSelected);
  jsonGet(j, "clearOverlays", r.clearOverlays);
  jsonGet(j, "manual", r.manual);
  jsonGet(j, "transition", r.transition);
  jsonGet(j, "transitionDuration", r.transitionDuration);
}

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

void to_json(json& j, const DataTable& r) {
  j = json::object();
  jsonPut(j, "name", r.name);
  jsonPut(j, "columns", r.columns);
  jsonPut(j, "rows", r.rows);
}

void from_json(const json& j, DataTable& r) {
  if (!j.is_object()) return;
  jsonGet(j, "name", r.name);
  jsonGet(j, "columns", r.columns);
  jsonGet(j, "rows", r.rows);
}

void to_json(json& j, const DataSource& r) {
  j = json::object();
  jsonPut(j, "id", r.id);
  jsonPut(j, "name", r.name);
  jsonPut(j, "type", r.type);
  jsonPut(j, "url", r.url);
  jsonPut(j, "tables", r.tables);
  jsonPut(j, "selectedTable", r.selectedTable);
  jsonPut(j, "selectedRow", r.selectedRow);
  jsonPut(j, "autoNext", r.autoNext);
  jsonPut(j, "autoNextSeconds", r.autoNextSeconds);
  jsonPut(j, "loop", r.loop);
  jsonPut(j, "updateMs", r.updateMs);
  jsonPut(j, "paused", r.paused);
  jsonPut(j, "options", r.options);
}

void from_json(const json& j, DataSource& r) {
  if (!j.is_object()) return;
  jsonGet(j, "id", r.id);
  jsonGet(j, "name", r.name);
  jsonGet(j, "type", r.type);
  jsonGet(j, "url", r.url);
  jsonGet(j, "tables", r.tables);
  jsonGet(j, "selectedTable", r.selectedTable);
  jsonGet(j, "selectedRow", r.selectedRow);
  jsonGet(j, "autoNext", r.autoNext);
  jsonGet(j, "autoNextSeconds", r.autoNextSeconds);
  jsonGet(j, "loop", r.loop);
  jsonGet(j, "updateMs", r.updateMs);
  jsonGet(j, "paused", r.paused);
  jsonGet(j, "options", r.options);
}

}  // namespace brv
