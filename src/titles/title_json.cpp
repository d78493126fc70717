/*
 * Looks each key up through one shared helper and converts a value only after checking its stored
 * type, so nothing is coerced: a flag stored as the number 1 gives the fallback, while an integer
 * 5 read as a number gives 5.0.
 */
#include "titles/title_json.h"

namespace brv::titles {
namespace {

const json* member(const json& value, const char* key) {
  if (!value.is_object()) return nullptr;
  const auto it = value.find(key);
  return it == value.end() ? nullptr : &*it;
}

}  // namespace

double jsonNumber(const json& value, const char* key, double fallback) {
  const json* m = member(value, key);
  return m && m->is_number() ? m->get<double>() : fallback;
}

bool jsonFlag(const json& value, const char* key, bool fallback) {
  const json* m = member(value, key);
  return m && m->is_boolean() ? m->get<bool>() : fallback;
}

std::string jsonString(const json& value, const char* key, const std::string& fallback) {
  const json* m = member(value, key);
  return m && m->is_string() ? m->get<std::string>() : fallback;
}

}  // namespace brv::titles
