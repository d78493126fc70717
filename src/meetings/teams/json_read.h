// Typed reads of received JSON: a member of another type than asked reads
// as the default, so a malformed service message leaves the client running.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace brv::teams {

inline const nlohmann::json& member(const nlohmann::json& o, const char* key) {
  static const nlohmann::json none;
  if (!o.is_object()) return none;
  const auto it = o.find(key);
  return it != o.end() ? *it : none;
}

inline std::string textOf(const nlohmann::json& o, const char* key, std::string fallback = {}) {
  const nlohmann::json& v = member(o, key);
  return v.is_string() ? v.get<std::string>() : fallback;
}

inline const nlohmann::json& objectOf(const nlohmann::json& o, const char* key) {
  static const nlohmann::json empty = nlohmann::json::object();
  const nlohmann::json& v = member(o, key);
  return v.is_object() ? v : empty;
}

inline const nlohmann::json& arrayOf(const nlohmann::json& o, const char* key) {
  static const nlohmann::json empty = nlohmann::json::array();
  const nlohmann::json& v = member(o, key);
  return v.is_array() ? v : empty;
}

inline bool boolOf(const nlohmann::json& o, const char* key, bool fallback) {
  const nlohmann::json& v = member(o, key);
  return v.is_boolean() ? v.get<bool>() : fallback;
}

inline long long intOf(const nlohmann::json& o, const char* key, long long fallback) {
  const nlohmann::json& v = member(o, key);
  return v.is_number_integer() ? v.get<long long>() : fallback;
}

// Compact text, object members sorted, invalid UTF-8 replaced.
inline std::string compact(const nlohmann::json& v) {
  return v.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace brv::teams
