/*
 * Converts the OSC settings between a JSON blob and a record. Reading starts from a record of
 * defaults and overwrites only fields whose value has the expected type, so a partly damaged blob
 * still gives a complete record. The keys in fromJson and toJson have to match, or a saved setting
 * falls back to its default at the next load.
 */
#include "control/osc/osc_config.h"

#include <algorithm>
#include <cmath>

#include "app/module_ext.h"

namespace brv {

namespace {

void readBool(const nlohmann::json& blob, const char* key, bool& field) {
  auto it = blob.find(key);
  if (it != blob.end() && it->is_boolean()) field = it->get<bool>();
}

void readInt(const nlohmann::json& blob, const char* key, int& field, int lo, int hi) {
  auto it = blob.find(key);
  if (it == blob.end() || !it->is_number()) return;
  const double v = it->get<double>();
  if (std::isnan(v)) return;
  // Clamped as a double before the cast, because a value like 1e20 does not fit an int; as a port
  // it becomes 65535.
  field = static_cast<int>(std::clamp(std::trunc(v), double(lo), double(hi)));
}

}  // namespace

OscConfig OscConfig::fromJson(const nlohmann::json& blob) {
  OscConfig config;
  if (!blob.is_object()) return config;
  readBool(blob, "enabled", config.enabled);
  readInt(blob, "port", config.port, 1, 65535);
  if (auto it = blob.find("targets"); it != blob.end() && it->is_array()) {
    for (const auto& element : *it)
      if (element.is_string() && !element.get<std::string>().empty())
        config.targets.push_back(element.get<std::string>());
  }
  readBool(blob, "replyToSender", config.replyToSender);
  readInt(blob, "rate", config.rate, 1, 60);
  readBool(blob, "meters", config.meters);
  readBool(blob, "inputMeters", config.inputMeters);
  if (auto it = blob.find("bind"); it != blob.end() && it->is_string()) config.bind = it->get<std::string>();
  return config;
}

OscConfig OscConfig::load() { return fromJson(settingsExt("osc")); }

nlohmann::json OscConfig::toJson() const {
  return {{"enabled", enabled},       {"port", port},   {"targets", targets},
          {"replyToSender", replyToSender}, {"rate", rate}, {"meters", meters},
          {"inputMeters", inputMeters}, {"bind", bind}};
}

void OscConfig::save() const { setSettingsExt("osc", toJson()); }

}  // namespace brv
