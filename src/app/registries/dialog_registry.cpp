/*
 * Keeps openers and window getters in two separate maps under the same ids, so an id may have an
 * opener without a getter. `toggle` falls back on `open` whenever it finds no visible window,
 * which makes the opener the one part an id needs. Tools menu entries are a plain list beside
 * them.
 */
#include "app/registries/dialog_registry.h"

#include <QObject>
#include <QVariant>

namespace brv {

std::map<QString, DialogRegistry::Opener>& DialogRegistry::map() {
  static std::map<QString, Opener> m;
  return m;
}

std::map<QString, DialogRegistry::Getter>& DialogRegistry::windows() {
  static std::map<QString, Getter> m;
  return m;
}

bool DialogRegistry::add(const QString& id, Opener opener) {
  map()[id] = std::move(opener);
  return true;
}

bool DialogRegistry::addWindow(const QString& id, Getter getter) {
  windows()[id] = std::move(getter);
  return true;
}

bool DialogRegistry::open(const QString& id) {
  const auto it = map().find(id);
  // An id registered with an empty function counts as unregistered, since calling it would throw.
  if (it == map().end() || !it->second) return false;
  it->second();
  return true;
}

bool DialogRegistry::toggle(const QString& id) {
  const auto it = windows().find(id);
  if (it == windows().end() || !it->second) return open(id);
  // Windows sit above this layer: they are reached through their
  // "visible" property and "close" slot.
  QObject* window = it->second();
  if (!window || !window->property("visible").toBool()) return open(id);
  QMetaObject::invokeMethod(window, "close");
  return true;
}

std::vector<ToolsMenuRegistry::Entry>& ToolsMenuRegistry::list() {
  static std::vector<Entry> entries;
  return entries;
}

bool ToolsMenuRegistry::add(Entry entry) {
  // Entries are appended as they come; `order` is not applied here.
  list().push_back(std::move(entry));
  return true;
}

}  // namespace brv
