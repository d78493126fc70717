#include "meetings/mtslink/wire.h"

#include <cmath>
#include <limits>

namespace brv::mtslink {

std::string textOf(const nlohmann::json& o, const char* key) {
  if (!o.is_object()) return {};
  const auto it = o.find(key);
  return it != o.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool boolOf(const nlohmann::json& o, const char* key, bool fallback) {
  if (!o.is_object()) return fallback;
  const auto it = o.find(key);
  return it != o.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

const nlohmann::json& objectOf(const nlohmann::json& o, const char* key) {
  static const nlohmann::json empty = nlohmann::json::object();
  if (!o.is_object()) return empty;
  const auto it = o.find(key);
  return it != o.end() && it->is_object() ? *it : empty;
}

std::string idOf(const nlohmann::json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_number_unsigned()) return std::to_string(v.get<std::uint64_t>());
  if (v.is_number_integer()) return std::to_string(v.get<std::int64_t>());
  if (v.is_number_float()) {
    const double d = v.get<double>();
    if (!std::isfinite(d) || d >= 9.2e18 || d <= -9.2e18) return {};
    return std::to_string(static_cast<std::int64_t>(d));
  }
  return {};
}

std::string idMember(const nlohmann::json& o, const char* key) {
  if (!o.is_object()) return {};
  const auto it = o.find(key);
  return it != o.end() ? idOf(*it) : std::string();
}

QByteArray percentEncode(const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  QByteArray out;
  out.reserve(int(text.size()));
  for (unsigned char c : text) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~') {
      out += char(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::optional<QString> pathSegment(const std::string& id) {
  if (id.empty() || id.find("..") != std::string::npos) return std::nullopt;
  for (unsigned char c : id)
    if (c < 0x20 || c == 0x7f || c == '/' || c == '\\' || c == '?' || c == '#') return std::nullopt;
  return QString::fromLatin1(percentEncode(id));
}

}  // namespace brv::mtslink
