// What the scoreboard's and teleprompter's web routes share: compact JSON replies, ASCII lower
// case for paths and names, the pages built into the program, query values.
#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <string>

#include "net/http/route_registry.h"

namespace brv::scoreboard {

// Compact, UTF-8 (invalid bytes replaced), keys in the object's own order.
std::string compactJson(const nlohmann::json& value);
// `s` with A-Z lowered; other bytes kept.
std::string lowerAscii(std::string s);
// A page of the program's resources (":/web/..."), read once; empty, with a
// warning, when it is missing.
const std::string& builtInPage(const QString& resourcePath);
// The query value `name` of `request`, or null.
const std::string* queryParam(const HttpRequest& request, const char* name);

}  // namespace brv::scoreboard
