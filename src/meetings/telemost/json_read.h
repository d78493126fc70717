// Tolerant reading of server and preset JSON: a member that is absent or
// of another JSON type counts as missing and gives the default; nothing
// here throws.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

namespace brv::telemost::jr {

inline const nlohmann::json* member(const nlohmann::json& o, const char* key) {
  if (!o.is_object()) return nullptr;
  const auto it = o.find(key);
  return it == o.end() ? nullptr : &*it;
}

inline bool has(const nlohmann::json& o, const char* key) { return member(o, key) != nullptr; }

inline std::string text(const nlohmann::json& o, const char* key, const std::string& fallback = {}) {
  const nlohmann::json* v = member(o, key);
  return v && v->is_string() ? v->get<std::string>() : fallback;
}

inline std::int64_t integer(const nlohmann::json& o, const char* key, std::int64_t fallback) {
  const nlohmann::json* v = member(o, key);
  if (!v || !v->is_number()) return fallback;
  if (v->is_number_float()) {
    const double d = v->get<double>();
    if (!(d > -9.0e18 && d < 9.0e18)) return fallback;
    return std::int64_t(d);
  }
  if (v->is_number_unsigned() && v->get<std::uint64_t>() > std::uint64_t(INT64_MAX)) return fallback;
  return v->get<std::int64_t>();
}

inline bool boolean(const nlohmann::json& o, const char* key, bool fallback) {
  const nlohmann::json* v = member(o, key);
  return v && v->is_boolean() ? v->get<bool>() : fallback;
}

inline nlohmann::json object(const nlohmann::json& o, const char* key) {
  const nlohmann::json* v = member(o, key);
  return v && v->is_object() ? *v : nlohmann::json::object();
}

inline nlohmann::json array(const nlohmann::json& o, const char* key) {
  const nlohmann::json* v = member(o, key);
  return v && v->is_array() ? *v : nlohmann::json::array();
}

// Compact, with invalid UTF-8 replaced by U+FFFD.
inline std::string dump(const nlohmann::json& v) {
  return v.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace brv::telemost::jr
