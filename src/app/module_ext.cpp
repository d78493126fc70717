/*
 * Module blobs are read straight from the store and written inside its update calls; production
 * blobs rely on that container's per-key revisions, while the settings' plain JSON goes through
 * the local helpers.
 */
#include "app/module_ext.h"

#include <map>

#include "app/store.h"

namespace brv {

namespace {

// Static, so the reference that member() hands out for a missing key outlives the call.
const json& nullJson() {
  static const json none;
  return none;
}

const json& member(const json& ext, const std::string& key) {
  if (!ext.is_object()) return nullJson();
  // Looked up with find because operator[] on a const json must not be given an absent key.
  auto it = ext.find(key);
  return it == ext.end() ? nullJson() : *it;
}

void put(json& ext, const std::string& key, const json& value) {
  // An array or string here would make ext[key] throw; its old content is dropped.
  if (!ext.is_object()) ext = json::object();
  ext[key] = value;
}

}  // namespace

json presetExt(const std::string& key) { return Store::get().production.ext[key]; }

const json& presetExtRef(const std::string& key) { return Store::get().production.ext[key]; }

void setPresetExt(const std::string& key, const json& value, bool markUnsaved) {
  Store::get().update([&](ProductionState& p) { p.ext.set(key, value); }, markUnsaved);
}

void setPresetExt(const std::string& key, json&& value, bool markUnsaved) {
  Store::get().update([&](ProductionState& p) { p.ext.set(key, std::move(value)); }, markUnsaved);
}

void editPresetExt(const std::string& key, const std::function<void(json&)>& change,
                   bool markUnsaved) {
  Store::get().update([&](ProductionState& p) { change(p.ext.write(key)); }, markUnsaved);
}

ExtStamp presetExtStamp(const std::string& key) {
  return {Store::get().production.ext.revision(key)};
}

json settingsExt(const std::string& key) { return member(Store::get().settings.ext, key); }

void setSettingsExt(const std::string& key, const json& value) {
  Store::get().updateSettings([&](AppSettings& s) { put(s.ext, key, value); });
}

}  // namespace brv
