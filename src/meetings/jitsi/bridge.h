// The bridge channel's JSON messages: the receiver constraints built from
// the receive wishes, the client's own video type and the rules that read
// the bridge's source maps.
#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace brv::jitsi {

// A received text as a JSON object; none for anything else.
std::optional<nlohmann::json> parseBridge(const std::string& text);
std::string bridgeText(const nlohmann::json& message);

nlohmann::json sourceVideoTypeMessage(const std::string& nick);

// Screen-share source names of an endpoint's video routes, in SSRC order.
using ShareSources = std::map<std::string, std::vector<std::string>>;
nlohmann::json constraintsMessage(const std::map<std::string, int>& wishes,
                                  const std::map<std::string, bool>& sourceDesktop,
                                  const ShareSources& shares);

// Whether a source of a "VideoSourcesMap" is a screen share.
bool mappedDesktop(const std::string& source, const std::string& videoType,
                   const std::map<std::string, bool>& sourceDesktop);

// A text, number or array member, its default when absent or of another type.
std::string jsonText(const nlohmann::json& o, const char* key);
std::int64_t jsonNumber(const nlohmann::json& o, const char* key);

}  // namespace brv::jitsi
