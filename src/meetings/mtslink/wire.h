// Reading the service's JSON replies and writing its request texts. A member
// of the wrong JSON type counts as missing. Ids the server hands out go into
// URLs only as one percent-encoded path segment; an id that could step out of
// its segment is refused.
#pragma once

#include <QByteArray>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace brv::mtslink {

// A text member; empty when missing, of another type, or `o` is no object.
std::string textOf(const nlohmann::json& o, const char* key);
// A boolean member; `fallback` when missing or of another type.
bool boolOf(const nlohmann::json& o, const char* key, bool fallback);
// An object member; an empty object when missing or of another type.
const nlohmann::json& objectOf(const nlohmann::json& o, const char* key);
// An id: a text as it stands, a number's decimal text (a floating value as
// a 64-bit integer), empty for anything else.
std::string idOf(const nlohmann::json& value);
std::string idMember(const nlohmann::json& o, const char* key);

// UTF-8 bytes, every byte but ASCII letters, digits and "-._~" as %XX.
QByteArray percentEncode(const std::string& text);
// The id as one URL path segment, or nothing when it holds "/", "\", "?",
// "#", "..", a control character or is empty.
std::optional<QString> pathSegment(const std::string& id);

// "true" or "false".
inline const char* flag(bool b) { return b ? "true" : "false"; }

}  // namespace brv::mtslink
