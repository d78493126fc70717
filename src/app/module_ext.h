// Per-module JSON blobs: each feature keeps its own data under its own key
// in the production's "ext" (saved in every preset) and in the settings'
// "ext" (saved in the settings file).
//
// The setters replace the whole blob under the key; they never merge. A
// module that changes one member reads its blob, changes the copy and
// writes it back. GUI thread only, like the store.
#pragma once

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

// As presetExt, for the settings' ext.
nlohmann::json settingsExt(const std::string& key);

// As setPresetExt, for the settings' ext, through one settings update.
void setSettingsExt(const std::string& key, const nlohmann::json& value);

}  // namespace brv
