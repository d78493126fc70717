/*
 * Finds the secrets of the settings in two forms, the typed record and its JSON document, and
 * gives both the same dotted item names. The document side expands the patterns of
 * secretSettingPaths(), in which "*" matches a list position; the record side spells its names
 * out. The two must agree: a secret known only to the patterns would be blanked in the file and
 * not filled in again at the next read.
 */
#include "app/settings_secrets.h"

#include <algorithm>
#include <cctype>
#include <map>

namespace brv {

namespace {

std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  // Runs one past the last character so that the final part is pushed too; an empty text gives one
  // empty part.
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == separator) {
      parts.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

// The segments of a secret pattern ("/web/password" gives web, password).
std::vector<std::vector<std::string>> patterns() {
  std::vector<std::vector<std::string>> list;
  for (const std::string& pointer : secretSettingPaths()) {
    auto segments = split(pointer, '/');
    segments.erase(segments.begin());  // before the leading "/"
    list.push_back(std::move(segments));
  }
  return list;
}

std::string join(const std::vector<std::string>& segments) {
  std::string item;
  for (const auto& s : segments) item += (item.empty() ? "" : ".") + s;
  return item;
}

// Follows one pattern down the document, with `path` holding the real names and positions so far;
// each push is popped again, so siblings start from the same prefix. Pattern a, *, b over {"a":
// [{"b": "x"}, {"b": "y"}]} yields a.0.b and a.1.b. A missing member or a wrong type ends that
// branch quietly.
void expand(const json& node, const std::vector<std::string>& pattern, size_t depth,
            std::vector<std::string>& path, std::vector<SecretMember>& out) {
  if (depth == pattern.size()) {
    // Only strings are reported, so callers can read the member as a string without a type check.
    if (!node.is_string()) return;
    json::json_pointer pointer;
    for (const auto& s : path) pointer /= s;
    out.push_back({join(path), pointer});
    return;
  }
  const std::string& segment = pattern[depth];
  if (segment == "*") {
    if (!node.is_array()) return;
    for (size_t i = 0; i < node.size(); ++i) {
      path.push_back(std::to_string(i));
      expand(node[i], pattern, depth + 1, path, out);
      path.pop_back();
    }
    return;
  }
  if (!node.is_object()) return;
  auto it = node.find(segment);
  if (it == node.end()) return;
  path.push_back(segment);
  expand(*it, pattern, depth + 1, path, out);
  path.pop_back();
}

bool allDigits(const std::string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
    return std::isdigit(static_cast<unsigned char>(c));
  });
}

}  // namespace

void forEachSettingsSecret(AppSettings& settings,
                           const std::function<void(const std::string&, std::string&)>& fn) {
  auto& slots = settings.outputs.slots;
  for (size_t i = 0; i < slots.size(); ++i)
    fn("outputs.slots." + std::to_string(i) + ".srtSettings.passphrase",
       slots[i].srtSettings.passphrase);
  fn("web.password", settings.web.password);
  fn("web.callToken", settings.web.callToken);
  auto& profiles = settings.streaming.profiles;
  for (size_t i = 0; i < profiles.size(); ++i) {
    auto& destinations = profiles[i].destinations;
    for (size_t j = 0; j < destinations.size(); ++j) {
      const std::string prefix =
          "streaming.profiles." + std::to_string(i) + ".destinations." + std::to_string(j) + ".";
      fn(prefix + "key", destinations[j].key);
      fn(prefix + "password", destinations[j].password);
      fn(prefix + "urlSecret", destinations[j].urlSecret);
    }
  }
}

void keepBlankSecrets(AppSettings& written, AppSettings stored) {
  std::map<std::string, std::string> kept;
  forEachSettingsSecret(stored, [&kept](const std::string& item, std::string& value) {
    // `stored` is this function's own copy, so its values can be moved out.
    if (!value.empty()) kept[item] = std::move(value);
  });
  forEachSettingsSecret(written, [&kept](const std::string& item, std::string& value) {
    if (!value.empty()) return;
    if (const auto it = kept.find(item); it != kept.end()) value = it->second;
  });
}

std::vector<SecretMember> secretMembersIn(const json& doc) {
  std::vector<SecretMember> members;
  std::vector<std::string> path;
  for (const auto& pattern : patterns()) expand(doc, pattern, 0, path, members);
  return members;
}

// Judges the form of the name, not whether the entry exists: the item of a slot since removed
// still matches, which lets prepareSettingsFile clear it from the store.
bool isSettingsSecretItem(const std::string& item) {
  const std::vector<std::string> segments = split(item, '.');
  for (const auto& pattern : patterns()) {
    if (pattern.size() != segments.size()) continue;
    bool match = true;
    for (size_t i = 0; i < pattern.size() && match; ++i)
      match = pattern[i] == "*" ? allDigits(segments[i]) : pattern[i] == segments[i];
    if (match) return true;
  }
  return false;
}

}  // namespace brv
