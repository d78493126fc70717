#include "app/module_ext.h"

#include "app/store.h"

namespace brv {

namespace {

json member(const json& ext, const std::string& key) {
  if (!ext.is_object()) return nullptr;
  auto it = ext.find(key);
  return it == ext.end() ? json() : *it;
}

void put(json& ext, const std::string& key, const json& value) {
  if (!ext.is_object()) ext = json::object();
  ext[key] = value;
}

void put(json& ext, const std::string& key, json&& value) {
  if (!ext.is_object()) ext = json::object();
  ext[key] = std::move(value);
}

}  // namespace

json presetExt(const std::string& key) { return member(Store::get().production.ext, key); }

void setPresetExt(const std::string& key, const json& value, bool markUnsaved) {
  Store::get().update([&](ProductionState& p) { put(p.ext, key, value); }, markUnsaved);
}

void setPresetExt(const std::string& key, json&& value, bool markUnsaved) {
  Store::get().update([&](ProductionState& p) { put(p.ext, key, std::move(value)); }, markUnsaved);
}

json settingsExt(const std::string& key) { return member(Store::get().settings.ext, key); }

void setSettingsExt(const std::string& key, const json& value) {
  Store::get().updateSettings([&](AppSettings& s) { put(s.ext, key, value); });
}

}  // namespace brv
