// File formats other than the program's own JSON that the Settings window
// imports and exports, and shortcut file formats for the Shortcuts page.
// Modules append from their initialisers; GUI thread only. Importers and
// exporters report a failure by throwing a std::exception with a message.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "state/app_settings.h"

namespace brv {

struct SettingsFormat {
  QString extension;  // without the dot, e.g. "xml"
  QString label;      // file dialog filter entry, e.g. "zAro Settings (*.xml)"
  // Reads the file at the path onto the given settings.
  std::function<void(const QString& path, AppSettings& settings)> importer;
  // Writes the given settings to the path.
  std::function<void(const QString& path, const AppSettings& settings)> exporter;
};

class SettingsFormatRegistry {
 public:
  static std::vector<SettingsFormat>& list();
  static bool add(SettingsFormat format);
  // The first format whose extension ends the path after a dot, compared
  // without regard to case; null when none does.
  static const SettingsFormat* forPath(const QString& path);
};

struct ShortcutFormat {
  QStringList extensions;  // without the dots
  QString label;           // file dialog filter entry
  // Reads the file's shortcuts; may store a name for the set in `name`.
  std::function<std::vector<Shortcut>(const QString& path, QString* name)> importer;
};

class ShortcutFormatRegistry {
 public:
  static std::vector<ShortcutFormat>& list();
  static bool add(ShortcutFormat format);
};

// The filter of a shortcut file dialog: "All Shortcut Files (*.json *.ext
// ...)", the program's own entry, every format's label, "All Files (*)".
QString shortcutFileFilter(const QString& ownEntry);
// The first format one of whose extensions (after a dot) ends the path,
// without regard to case; null when none does.
const ShortcutFormat* shortcutFormatFor(const QString& path);

}  // namespace brv
