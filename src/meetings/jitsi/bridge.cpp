/*
 * Builds the JSON messages sent to the bridge and picks values out of those received. The
 * functions keep no state, and the readers give no object, an empty text or 0 for a value of the
 * wrong kind, so callers need no type checks of their own. Source names of the form endpoint plus
 * "-v0" or "-v1" tie the constraints and the share test together.
 */
#include "meetings/jitsi/bridge.h"
#include "state/json_reader.h"

namespace brv::jitsi {

std::optional<nlohmann::json> parseBridge(const std::string& text) {
  nlohmann::json j = brv::readJson(text);
  if (!j.is_object()) return std::nullopt;
  return j;
}

std::string bridgeText(const nlohmann::json& message) {
  // The replace handler substitutes invalid UTF-8, where the default one would throw.
  return message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

nlohmann::json sourceVideoTypeMessage(const std::string& nick) {
  return {{"colibriClass", "SourceVideoTypeMessage"},
          {"sourceName", nick + "-v0"},
          {"videoType", "camera"}};
}

nlohmann::json constraintsMessage(const std::map<std::string, int>& wishes,
                                  const std::map<std::string, bool>& sourceDesktop,
                                  const ShareSources& shares) {
  nlohmann::json constraints = nlohmann::json::object();
  nlohmann::json onStage = nlohmann::json::array();
  for (const auto& [key, height] : wishes) {
    // Needs no entry: the default maxHeight of 0 already covers sources left out.
    if (height <= 0) continue;
    // With no sources known, the wishes "ab" at 360 and "ab#share" at 1080 become "ab-v0" at 360
    // and "ab-v1" at 1080.
    const std::size_t mark = key.find("#share");
    const bool share = mark != std::string::npos;
    const std::string endpoint = share ? key.substr(0, mark) : key;
    std::vector<std::string> names;
    if (share) {
      if (const auto it = shares.find(endpoint); it != shares.end())
        for (const std::string& n : it->second)
          if (!n.empty()) names.push_back(n);
      if (names.empty()) names.push_back(endpoint + "-v1");
    } else {
      for (const auto& [name, desktop] : sourceDesktop)
        if (!desktop && name.rfind(endpoint + "-v", 0) == 0) names.push_back(name);
      if (names.empty()) names.push_back(endpoint + "-v0");
    }
    for (const std::string& n : names) {
      if (!constraints.contains(n)) {
        constraints[n] = {{"maxHeight", height}};
        onStage.push_back(n);
      } else if (constraints[n]["maxHeight"].get<int>() < height) {
        // When two wishes reach the same source the larger height wins, and the name stays on
        // stage once.
        constraints[n]["maxHeight"] = height;
      }
    }
  }
  return {{"colibriClass", "ReceiverVideoConstraints"},
          {"lastN", -1},
          {"onStageSources", onStage},
          {"selectedSources", nlohmann::json::array()},
          {"constraints", constraints},
          {"defaultConstraints", {{"maxHeight", 0}}}};
}

bool mappedDesktop(const std::string& source, const std::string& videoType,
                   const std::map<std::string, bool>& sourceDesktop) {
  // A known entry outranks the video type, and the name decides last: "ab-v1" counts as a share,
  // "ab-v0" and "ab-a0" don't.
  if (const auto it = sourceDesktop.find(source); it != sourceDesktop.end()) return it->second;
  if (videoType == "DESKTOP") return true;
  const bool endsV0 = source.size() >= 3 && source.compare(source.size() - 3, 3, "-v0") == 0;
  return source.find("-v") != std::string::npos && !endsV0 && source != "-v";
}

std::string jsonText(const nlohmann::json& o, const char* key) {
  if (!o.is_object()) return {};
  const auto it = o.find(key);
  return it != o.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::int64_t jsonNumber(const nlohmann::json& o, const char* key) {
  if (!o.is_object()) return 0;
  const auto it = o.find(key);
  // A fraction such as 1.5 or a number in quotes gives 0, like an absent member.
  return it != o.end() && it->is_number_integer() ? it->get<std::int64_t>() : 0;
}

}  // namespace brv::jitsi
