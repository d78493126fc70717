// zAro's ArrayOfShortcut and ArrayOfScript elements and the system's
// shortcut and script lists, and the import of shortcuts from a zAro
// settings file, shortcut template, shortcut array or preset.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "state/settings_controls.h"
#include "interop/zaro/shortcut_nodes.h"

namespace brv::zaro {

// Appends one shortcut per child named "Shortcut", with `local` set.
void readShortcutArray(const XNode& array, std::vector<Shortcut>& out,
                       const KeyByNumber& keyByNumber, bool local);
// Makes the array hold the shortcuts: unchanged when its Shortcut children
// already say the same in the same order; otherwise each shortcut reuses
// the element with its ID or its signature, disabled elements no longer
// used stay at the end, and the rest is dropped.
void writeShortcutArray(XNode& array, const std::vector<Shortcut>& shortcuts,
                        const NumberByKey& numberByKey, const KeyByNumber& keyByNumber);

void readScriptArray(const XNode& array, std::vector<Script>& out, bool local);
void writeScriptArray(XNode& array, const std::vector<Script>& scripts);

// The shortcuts of a zAro file; `title` (may be null) receives a name for
// the set. Throws std::runtime_error with a message for the user. The path
// is opened as given: callers check it first.
std::vector<Shortcut> importShortcuts(
    const QString& path, QString* title,
    const std::optional<QStringList>& remoteFolders = std::nullopt);

}  // namespace brv::zaro
