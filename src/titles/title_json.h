// Readers of keys of JSON objects that never fail: a missing key, a value of
// another type or a value that is no object gives the default.
#pragma once

#include <string>

#include "state/json_map.h"

namespace brv::titles {

double jsonNumber(const json& value, const char* key, double fallback);
bool jsonFlag(const json& value, const char* key, bool fallback);
std::string jsonString(const json& value, const char* key, const std::string& fallback);

}  // namespace brv::titles
