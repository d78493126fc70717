// Per-module JSON blobs: each feature keeps its own data under its own key
// in the production's "ext" (saved in every preset) and in the settings'
// "ext" (saved in the settings file).
//
// The setters replace the whole blob under the key; they never merge. A
// module that changes one member reads its blob, changes the copy and
// writes it back, or changes the blob in place with editPresetExt. Each
// write moves the key's revision (presetExtStamp). GUI thread only, like
// the store.
#pragma once

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>

namespace brv {

// A copy of the production blob under `key`; null when the production's ext
// is not an object or has no such member.
nlohmann::json presetExt(const std::string& key);

// Stores a copy of `value` under `key` through one store update (an ext that
// is not an object becomes an empty object first). With `markUnsaved` the
// production is marked unsaved.
void setPresetExt(const std::string& key, const nlohmann::json& value, bool markUnsaved);
// As above, moving `value` in (a large blob is not copied).
void setPresetExt(const std::string& key, nlohmann::json&& value, bool markUnsaved);
// Changes the production blob under `key` where it lies (null when there is
// none) through one store update, as the setters do: for a module whose blob
// is long and whose writes change little of it.
void editPresetExt(const std::string& key, const std::function<void(nlohmann::json&)>& change,
                   bool markUnsaved);

// What tells one value of a production blob from another without comparing
// them: the blob's revision (state/production_blobs.h), which every write
// of the key moves, through the setters or any change of the production. A
// follower that keeps the stamp of the blob it last read or wrote sees any
// other value as a new stamp; an equal stamp holds an equal blob.
struct ExtStamp {
  std::uint64_t revision = 0;

  bool operator==(const ExtStamp&) const = default;
};
ExtStamp presetExtStamp(const std::string& key);
// The production blob under `key` where it lies (null when there is none):
// valid until the next change of the production.
const nlohmann::json& presetExtRef(const std::string& key);

// As presetExt, for the settings' ext.
nlohmann::json settingsExt(const std::string& key);

// As setPresetExt, for the settings' ext, through one settings update.
void setSettingsExt(const std::string& key, const nlohmann::json& value);

}  // namespace brv
