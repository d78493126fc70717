// The OSC settings: the "osc" blob of the application settings.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace brv {

struct OscConfig {
  bool enabled = false;
  int port = 9000;                   // 1..65535
  std::vector<std::string> targets;  // "host:port" receivers of the feedback
  bool replyToSender = true;
  int rate = 20;                     // feedback checks per second, 1..60
  bool meters = false;
  bool inputMeters = false;
  std::string bind = "0.0.0.0";      // the IPv4 address listened on

  // Reads a blob leniently: a missing key, or one of the wrong JSON type,
  // keeps its default; numbers are clamped to their ranges.
  static OscConfig fromJson(const nlohmann::json& blob);
  // The stored settings.
  static OscConfig load();
  nlohmann::json toJson() const;
  // Stores the whole record as the "osc" blob.
  void save() const;

  bool operator==(const OscConfig&) const = default;
};

}  // namespace brv
