// Controller templates: ready-made shortcut lists for a kind of control
// surface, each with the display kind that picks its drawing. The catalogue
// lists "Current" (the settings' own shortcuts) first, then the built-in
// and the imported templates by name. GUI thread only.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "state/settings_controls.h"

namespace brv {

struct ShortcutTemplate {
  QString name;
  QString display;  // one of templateDisplayKinds()
  // A new list on every call (built-in and imported rows get fresh ids).
  std::function<std::vector<Shortcut>()> build;
};

// The twelve display kinds, in the order of the "Display as" choice.
const QStringList& templateDisplayKinds();
// The six built-in templates, in their fixed order.
std::vector<ShortcutTemplate> builtinTemplates();
// The templates imported during this run, in the order of import.
std::vector<ShortcutTemplate>& importedTemplates();
// "Current", then the built-in and imported templates sorted by name with
// QString::localeAwareCompare. Rebuilt on every call.
std::vector<ShortcutTemplate> shortcutTemplates();

}  // namespace brv
