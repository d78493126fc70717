// Lenient reading of stored show documents: a key that is missing or holds
// another JSON type leaves the value as it was.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace brv::show {

inline void readString(const nlohmann::json& o, const char* key, std::string& out) {
  const auto it = o.find(key);
  if (it != o.end() && it->is_string()) out = it->get<std::string>();
}

inline void readBool(const nlohmann::json& o, const char* key, bool& out) {
  const auto it = o.find(key);
  if (it != o.end() && it->is_boolean()) out = it->get<bool>();
}

}  // namespace brv::show
