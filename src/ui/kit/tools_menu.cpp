/*
 * Builds the list of tools and turns it into a menu, a text outline of that menu and a dialog of
 * tick boxes. The list and the stored favourites are read afresh each time, so what the dialog
 * saves shows when the menu is next filled. Favourites are matched to tools by title alone: the
 * title is both the label shown and the key stored, and renaming a tool drops it from a stored
 * choice.
 */
#include "ui/kit/tools_menu.h"

#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QSettings>
#include <QVBoxLayout>
#include <algorithm>

#include "app/paths.h"
#include "app/registries/dialog_registry.h"
#include "app/registries/ui_catalog.h"
#include "ui/kit/button.h"
#include "ui/kit/modal.h"
#include "ui/kit/shell.h"
#include "ui/kit/toast.h"
#include "ui/kit/window.h"
#include "ui/kit/window_registry.h"

namespace brv {

namespace {

const char* const kFavouritesKey = "toolsFavourites";

QSettings layoutSettings() { return QSettings(Paths::prefsFile("layout"), QSettings::IniFormat); }

Tool opener(const char* title, const char* id) {
  // The action keeps its own copy of the id, since it runs long after this call has returned.
  const QString window = id;
  return {title, "General", [window] { openDialogByName(window); }};
}

}  // namespace

std::vector<Tool> allTools() {
  std::vector<Tool> tools = {
      opener("Data Sources Manager", "dataSources"),
      opener("Triggers Manager", "triggers"),
      {"Audio Bus Manager", "General",
       [] {
         // Looked up when the entry is chosen, not when the list is built, so an opener set in
         // between is still found.
         if (const auto& open = UiCatalog::openAudioBusManager())
           open();
         else
           showToast(comingInNextBuild("audioBusManager"), 2500);
       }},
      opener("Title Designer", "titleDesigner"),
      opener("Video Tools", "videoTools"),
      opener("Media Converter", "mediaConverter"),
      opener("Diagnostics", "diagnostics"),
      opener("Open Web Controller in Browser", "webController"),
  };
  std::vector<const ToolsMenuRegistry::Entry*> entries;
  for (const ToolsMenuRegistry::Entry& e : ToolsMenuRegistry::list()) entries.push_back(&e);
  // Stable, so entries of equal order stay as the registry lists them: orders 20, 10, 10 give both
  // 10s in their listed sequence, then the 20. Only pointers are sorted; the registry keeps its
  // own order.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const auto* a, const auto* b) { return a->order < b->order; });
  for (const ToolsMenuRegistry::Entry* entry : entries) {
    const ToolsMenuRegistry::Entry& e = *entry;
    tools.push_back({e.title, e.group.isEmpty() ? QString("More") : e.group, e.action});
  }
  return tools;
}

QStringList loadToolFavourites() {
  QSettings settings = layoutSettings();
  // Asks whether the key exists, not whether the list has entries: a choice saved with nothing
  // ticked means no favourites and does not bring the defaults back.
  if (settings.contains(kFavouritesKey)) return settings.value(kFavouritesKey).toStringList();
  return {"Title Designer",
          "Data Sources Manager",
          "Triggers Manager",
          "Audio Bus Manager",
          "Production Clocks",
          "Rundown",
          "Teleprompter",
          "Macros",
          QString::fromUtf8("Multi-Box Layouts…"),
          "Command Palette  (Ctrl/Cmd+K)"};
}

void fillToolsMenu(QMenu& menu) {
  const std::vector<Tool> tools = allTools();
  const QStringList favourites = loadToolFavourites();
  // Walks the tools, not the favourites, so the top section follows the tools' order, and a
  // favourite that no tool carries is passed over.
  for (const Tool& tool : tools) {
    if (!favourites.contains(tool.title)) continue;
    QObject::connect(menu.addAction(tool.title), &QAction::triggered, [a = tool.action] {
      if (a) a();
    });
  }
  menu.addSeparator();
  std::vector<std::pair<QString, QMenu*>> groups;
  for (const Tool& tool : tools) {
    // Submenus stand in the order their groups first appear, "General" first because the built-in
    // tools lead the list.
    auto it = std::find_if(groups.begin(), groups.end(),
                           [&](const auto& g) { return g.first == tool.group; });
    if (it == groups.end()) {
      groups.emplace_back(tool.group, menu.addMenu(tool.group));
      it = groups.end() - 1;
    }
    QObject::connect(it->second->addAction(tool.title), &QAction::triggered, [a = tool.action] {
      if (a) a();
    });
  }
  menu.addSeparator();
  QObject::connect(menu.addAction(QString::fromUtf8("Customize Tools Menu…")), &QAction::triggered,
                   [] { openCustomizeTools(); });
}

QStringList toolsMenuOutline() {
  QMenu menu;
  fillToolsMenu(menu);
  QStringList lines;
  for (QAction* action : menu.actions()) {
    if (action->isSeparator()) {
      lines << "-";
    } else if (QMenu* sub = action->menu()) {
      QStringList entries;
      for (QAction* entry : sub->actions()) entries << entry->text();
      lines << action->text() + "[" + entries.join(",") + "]";
    } else {
      lines << action->text();
    }
  }
  return lines;
}

void showToolsMenu(const QPoint& anchor) {
  QMenu menu;
  fillToolsMenu(menu);
  // The height is known only once the menu is filled: with the anchor at y 800 and a menu 300
  // high, its top goes to 500.
  runMenu(menu, QPoint(anchor.x(), anchor.y() - menu.sizeHint().height()));
}

void openCustomizeTools() {
  auto* window = new Window("Customize Tools Menu", 420, 560, shellWindow(), false);
  window->setAttribute(Qt::WA_DeleteOnClose);
  auto* text = new QLabel(
      "Ticked tools are listed at the top of the Tools menu; all of them stay in its sections "
      "below.");
  text->setWordWrap(true);
  text->setStyleSheet("color:#AEB4BA;");
  window->bodyLayout->addWidget(text);
  auto* list = new QListWidget;
  window->bodyLayout->addWidget(list, 1);

  const QStringList favourites = loadToolFavourites();
  std::vector<Tool> tools = allTools();
  QStringList groups;
  for (const Tool& tool : tools)
    if (!groups.contains(tool.group)) groups << tool.group;
  // Brings each group's tools together, so that its header is written once: groups A, B, A become
  // A, A, B. Being stable, it keeps the order within a group.
  std::stable_sort(tools.begin(), tools.end(), [&](const Tool& a, const Tool& b) {
    return groups.indexOf(a.group) < groups.indexOf(b.group);
  });
  QString header;
  bool first = true;
  for (const Tool& tool : tools) {
    if (first || tool.group != header) {
      first = false;
      header = tool.group;
      auto* item = new QListWidgetItem(header, list);
      // Without flags a header cannot be ticked, and the OK handler passes over it for the same
      // reason.
      item->setFlags(Qt::NoItemFlags);
      QFont bold = item->font();
      bold.setWeight(QFont::Bold);
      item->setFont(bold);
    }
    auto* item = new QListWidgetItem("   " + tool.title, list);
    // The bare title is kept beside the indented label, because the title is what gets stored.
    item->setData(Qt::UserRole, tool.title);
    item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
    item->setCheckState(favourites.contains(tool.title) ? Qt::Checked : Qt::Unchecked);
  }

  Btn* reset = window->addFooterButton("Default", false, true);
  Btn* ok = window->addFooterButton("OK", true);
  Btn* cancel = window->addFooterButton("Cancel");
  QObject::connect(reset, &QPushButton::clicked, window, [window] {
    // Removes the key instead of storing the default titles, so later reads fall back to the
    // built-in list. The ticks now in the dialog are dropped.
    layoutSettings().remove(kFavouritesKey);
    window->close();
  });
  QObject::connect(ok, &QPushButton::clicked, window, [window, list] {
    // Rebuilt from the rows alone: a stored title whose tool is not listed now is gone after OK.
    QStringList chosen;
    for (int i = 0; i < list->count(); ++i) {
      QListWidgetItem* item = list->item(i);
      if ((item->flags() & Qt::ItemIsUserCheckable) && item->checkState() == Qt::Checked)
        chosen << item->data(Qt::UserRole).toString();
    }
    layoutSettings().setValue(kFavouritesKey, chosen);
    window->close();
  });
  QObject::connect(cancel, &QPushButton::clicked, window, &QWidget::close);
  window->show();
}

}  // namespace brv
