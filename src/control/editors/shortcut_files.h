// Shortcut files of the Shortcut Templates window: a file read as a new
// template (through a registered format, or as the program's own JSON
// shortcut file) and a template written as a JSON shortcut file. GUI
// thread only.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

#include "control/editors/shortcut_templates.h"
#include "state/settings_controls.h"

namespace brv {

// The largest shortcut file that is read.
inline constexpr qint64 kMaxShortcutFileBytes = 16ll * 1024 * 1024;

// A name no template of the catalogue bears: the name itself, else
// "name (2)", "name (3)" ...
QString uniqueTemplateName(const QString& name);
// The display kind of a set read through a registered format: from the
// fragments of its name, else from its MIDI bindings, else "Keyboard".
QString importedTemplateKind(const QString& name, const std::vector<Shortcut>& shortcuts);
// Reads the file and appends it to importedTemplates() as a new template;
// its name. Throws std::exception with the reason on failure ("No
// shortcuts found in file", "too large", a JSON error ...), leaving the
// imported list unchanged. A shortcut whose Value its function would
// refuse is left out, a line naming it and the function's words added to
// `refused`; none left is "No shortcuts found in file".
QString importShortcutFile(const QString& path, QStringList* refused = nullptr);

// The text of a shortcut file: "display", "format", "name", "shortcuts",
// indented by 2.
QByteArray shortcutFileText(const QString& name, const QString& display,
                            const std::vector<Shortcut>& shortcuts);

// Shortcuts that run scripts or type keys ("SendKeys", "Script..."): a
// template's rows of that kind are applied disabled.
bool runsScriptOrKeys(const Shortcut& shortcut);

}  // namespace brv
