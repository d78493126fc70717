// The palette's recent list: the action records run last, newest first, at
// most 12 and no two equal, kept under "recent" in the settings blob
// "palette" (the blob's other keys stay as they are). GUI thread only.
#pragma once

#include <nlohmann/json.hpp>

namespace brv {

inline constexpr int kPaletteRecentMax = 12;

// The stored list; empty when the blob or its "recent" has another shape.
nlohmann::json loadPaletteRecent();

// Puts `entry` first, drops its older copies and the entries past the
// twelfth, and stores the list (which saves the settings file).
void rememberPaletteAction(const nlohmann::json& entry);

}  // namespace brv
