// The shortcut editor: one shortcut of the settings' list, edited on a
// working copy and written back by OK in one settings change (over the
// record with the same id, or appended). An empty or unknown id adds a
// new shortcut. Modal; returns when closed. GUI thread.
#pragma once

#include <string>

namespace brv {

void openShortcutEditor(const std::string& id);

}  // namespace brv
