#include "app/module_ext.h"

#include <map>

#include "app/store.h"

namespace brv {

namespace {

const json& nullJson() {
  static const json none;
  return none;
}

const json& member(const json& ext, const std::string& key) {
  if (!ext.is_object()) return nullJson();
  auto it = ext.find(key);
  return it == ext.end() ? nullJson() : *it;
}

// How many times the setters wrote each production key (GUI thread only).
std::map<std::string, std::uint64_t, std::less<>>& presetWrites() {
  static std::map<std::string, std::uint64_t, std::less<>> writes;
  return writes;
}

void put(json& ext, const std::string& key, const json& value) {
  if (!ext.is_object()) ext = json::object();
  ext[key] = value;
}

void put(json& ext, const std::string& key, json&& value) {
  if (!ext.is_object()) ext = json::object();
  ext[key] = std::move(value);
}

// Where a value keeps its members: the storage a new value brings with it.
const void* membersOf(const json& value) {
  switch (value.type()) {
    case json::value_t::object:
      return &value.get_ref<const json::object_t&>();
    case json::value_t::array:
      return &value.get_ref<const json::array_t&>();
    case json::value_t::string:
      return &value.get_ref<const json::string_t&>();
    case json::value_t::binary:
      return &value.get_ref<const json::binary_t&>();
    default:
      return nullptr;
  }
}

}  // namespace

json presetExt(const std::string& key) { return member(Store::get().production.ext, key); }

const json& presetExtRef(const std::string& key) {
  return member(Store::get().production.ext, key);
}

void setPresetExt(const std::string& key, const json& value, bool markUnsaved) {
  Store::get().update([&](ProductionState& p) { put(p.ext, key, value); }, markUnsaved);
  ++presetWrites()[key];
}

void setPresetExt(const std::string& key, json&& value, bool markUnsaved) {
  Store::get().update([&](ProductionState& p) { put(p.ext, key, std::move(value)); }, markUnsaved);
  ++presetWrites()[key];
}

void editPresetExt(const std::string& key, const std::function<void(json&)>& change,
                   bool markUnsaved) {
  Store::get().update(
      [&](ProductionState& p) {
        if (!p.ext.is_object()) p.ext = json::object();
        change(p.ext[key]);
      },
      markUnsaved);
  ++presetWrites()[key];
}

ExtStamp presetExtStamp(const std::string& key) {
  const auto& writes = presetWrites();
  const auto count = writes.find(key);
  return {count == writes.end() ? 0 : count->second, membersOf(presetExtRef(key))};
}

json settingsExt(const std::string& key) { return member(Store::get().settings.ext, key); }

void setSettingsExt(const std::string& key, const json& value) {
  Store::get().updateSettings([&](AppSettings& s) { put(s.ext, key, value); });
}

}  // namespace brv
