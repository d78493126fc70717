// The Tools menu: the eight built-in tools and every entry of the tools
// registry, favourites on top, then one submenu per group; and the
// "Customize Tools Menu" dialog that picks the favourites.
#pragma once

#include <QPoint>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class QMenu;

namespace brv {

struct Tool {
  QString title;
  QString group;
  std::function<void()> action;
};

// Built-ins first, then the registry's entries (empty group: "More").
std::vector<Tool> allTools();
// The stored favourites, or the default list when none is stored.
QStringList loadToolFavourites();
// The favourites, a separator, one submenu per group, a separator and the
// Customize action, added to `menu`.
void fillToolsMenu(QMenu& menu);
// The menu as fillToolsMenu builds it, one line per item: a title, "-" for
// a separator, "Group[title,title]" for a submenu.
QStringList toolsMenuOutline();
// Builds and runs the menu with its bottom edge at `anchor`.
void showToolsMenu(const QPoint& anchor);
void openCustomizeTools();

}  // namespace brv
