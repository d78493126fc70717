// The operator's label of a keyboard binding, the one every window writes.
// Pure; any thread.
#pragma once

#include <QString>
#include <string>
#include <vector>

namespace brv {

// "Ctrl+Shift+K": the modifier words in the order Ctrl, Alt, Shift, Super
// (stored as "Meta"), each once, then the key, joined by `separator` ("+"
// when empty).
QString shortcutLabel(const std::vector<std::string>& modifiers, const QString& key,
                      const QString& separator);

}  // namespace brv
