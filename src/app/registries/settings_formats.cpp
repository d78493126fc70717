/*
 * Keeps settings and shortcut formats in two separate lists and finds a format by the end of a
 * file's path. Both lookups share one extension test and take the first match in registration
 * order.
 */
#include "app/registries/settings_formats.h"

namespace brv {

namespace {

// The added dot makes "xml" match "show.XML" but not "showxml". An empty extension is refused, as
// it would otherwise match a path that ends in a dot.
bool endsWithExtension(const QString& path, const QString& extension) {
  return !extension.isEmpty() && path.endsWith("." + extension, Qt::CaseInsensitive);
}

}  // namespace

std::vector<SettingsFormat>& SettingsFormatRegistry::list() {
  static std::vector<SettingsFormat> formats;
  return formats;
}

bool SettingsFormatRegistry::add(SettingsFormat format) {
  list().push_back(std::move(format));
  return true;
}

// The pointer leads into the vector, so it is valid only until the next add.
const SettingsFormat* SettingsFormatRegistry::forPath(const QString& path) {
  for (const SettingsFormat& format : list())
    if (endsWithExtension(path, format.extension)) return &format;
  return nullptr;
}

std::vector<ShortcutFormat>& ShortcutFormatRegistry::list() {
  static std::vector<ShortcutFormat> formats;
  return formats;
}

bool ShortcutFormatRegistry::add(ShortcutFormat format) {
  list().push_back(std::move(format));
  return true;
}

QString shortcutFileFilter(const QString& ownEntry) {
  QString all = "All Shortcut Files (*.json";
  for (const ShortcutFormat& format : ShortcutFormatRegistry::list())
    for (const QString& extension : format.extensions) all += " *." + extension;
  QString filter = all + ");;" + ownEntry;
  for (const ShortcutFormat& format : ShortcutFormatRegistry::list())
    filter += ";;" + format.label;
  return filter + ";;All Files (*)";
}

const ShortcutFormat* shortcutFormatFor(const QString& path) {
  for (const ShortcutFormat& format : ShortcutFormatRegistry::list())
    for (const QString& extension : format.extensions)
      if (endsWithExtension(path, extension)) return &format;
  return nullptr;
}

}  // namespace brv
