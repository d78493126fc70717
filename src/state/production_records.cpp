/*
 * Gives the production's records their JSON form, and finds a mixer bus by its letter. Each record
 * has one field list, a generic lambda that its to_json hands to writeFields and its from_json to
 * readFields, so both directions use the same names. DataSource adds steps of its own after the
 * shared ones, for who set its address and for a remote origin.
 */
#include "state/production_records.h"

#include "state/settings_fields.h"

namespace brv {

using settings_detail::readFields;
using settings_detail::writeFields;

// The letter is taken as it comes, without a look in kBusLetters: 'A' gives "bus:A" and 'a' gives
// "bus:a".
std::string busEffectsKey(char letter) {
  std::string key = "bus:";
  key += letter;
  return key;
}

// ---------------------------------------------------------------------------
// Mixer

BusState* MixerState::bus(char letter) {
  // The place of the letter in kBusLetters is the index into buses, so the two must keep the same
  // order: 'C' in "A" to "G" is at 2 and gives buses[2]. A letter not in the list gives null,
  // which callers have to check for.
  const auto i = kBusLetters.find(letter);
  return i == std::string_view::npos ? nullptr : &buses[i];
}

const BusState* MixerState::bus(char letter) const {
  const auto i = kBusLetters.find(letter);
  return i == std::string_view::npos ? nullptr : &buses[i];
}

// r is a const record when writing and a mutable one when reading, hence auto&. A member missing
// from this list is neither saved nor loaded, and a changed name no longer matches documents
// already saved.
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

// Buses are written as an object keyed by letter ("A" to "G") and read
// letter by letter over their current values; other members are ignored.
constexpr auto kMixerStateFields = [](auto& r, auto&& f) {
  f("master", r.master);
  f("buses", letterKeyed(r.buses, kBusLetters));
  f("headphonesVolume", r.headphonesVolume);
  f("showBuses", r.showBuses);
  f("fx", r.fx);
  f("headphonesMuted", r.headphonesMuted);
};

void to_json(json& j, const MixerState& r) { writeFields(j, r, kMixerStateFields); }

void from_json(const json& j, MixerState& r) { readFields(j, r, kMixerStateFields); }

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

constexpr auto kStreamDestinationFields = [](auto& r, auto&& f) {
  f("destination", r.destination);
  f("url", r.url);
  f("key", r.key);
  f("username", r.username);
  f("password", r.password);
  // The wrapped members are left out of the JSON while they are empty, so a destination that uses
  // none of them is written without their names.
  f("keyRef", omittedWhenEmpty(r.keyRef));
  f("passwordRef", omittedWhenEmpty(r.passwordRef));
  f("urlSecret", omittedWhenEmpty(r.urlSecret));
  f("urlSecretRef", omittedWhenEmpty(r.urlSecretRef));
  f("userAgent", r.userAgent);
  f("useStream1Quality", r.useStream1Quality);
  f("quality", r.quality);
  f("application", r.application);
  f("hwEncoder", r.hwEncoder);
};

void to_json(json& j, const StreamDestination& r) { writeFields(j, r, kStreamDestinationFields); }

void from_json(const json& j, StreamDestination& r) { readFields(j, r, kStreamDestinationFields); }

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
  f("origin", r.origin);
};

// Documents of the builds before origins were kept mark a remote caller's
// source in its options; the mark is written there too, so that those builds
// keep reading it.
constexpr const char* kDataSourceRemoteOption = "remoteOrigin";

// Written only for a remote caller's choice, so a source whose address
// the operator set reads as it did before.
constexpr const char* kDataSourceAddressBy = "addressBy";

void to_json(json& j, const DataSource& r) {
  // This comes first because the code below adds to the "options" member it writes.
  writeFields(j, r, kDataSourceFields);
  if (!r.addressBy.empty()) j[kDataSourceAddressBy] = r.addressBy;
  // For any other origin the options are written just as they are held.
  if (!r.origin.remote()) return;
  json& options = j["options"];
  // Options may hold any JSON value, and the library throws when an array, string or number is
  // indexed by a name. Options of [1, 2] on a remote source are therefore written as
  // {"remoteOrigin": true}. Only the document changes, not r.
  if (!options.is_object()) options = json::object();
  options[kDataSourceRemoteOption] = true;
}

void from_json(const json& j, DataSource& r) {
  readFields(j, r, kDataSourceFields);
  // A missing or non-string member leaves r.addressBy as it was; without the type check, get would
  // throw on a number.
  if (const auto by = j.find(kDataSourceAddressBy); by != j.end() && by->is_string())
    r.addressBy = by->get<std::string>();
  // This runs after readFields because it tests the origin and options just read. The mark can
  // only turn an origin into Remote: a document with no origin but {"remoteOrigin": true} in its
  // options becomes remote, while a false mark never takes a remote origin back.
  if (!r.origin.remote() && r.options.is_object()) {
    const auto mark = r.options.find(kDataSourceRemoteOption);
    // Only a boolean true counts. A 1 or "true" is passed over, where get<bool> alone would throw
    // on the string.
    if (mark != r.options.end() && mark->is_boolean() && mark->get<bool>())
      r.origin = CallOrigin::Remote;
  }
}

}  // namespace brv
