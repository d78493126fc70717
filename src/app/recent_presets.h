// The recently used preset paths, newest first, kept in the settings'
// "recentPresets".
#pragma once

#include <string>
#include <vector>

namespace brv {

inline constexpr size_t kMaxRecentPresets = 10;

// Moves `path` to the front of the list: every equal entry (exact,
// case-sensitive) is removed first, and entries past the tenth are dropped.
void addRecentPreset(std::vector<std::string>& recent, const std::string& path);

}  // namespace brv
