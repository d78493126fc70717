/*
 * Fills submenus of an input's thumbnail menu with the sources it could show and swaps the source
 * when a row is picked. init registers an entry for each of three input types; an entry's submenu
 * stays empty until it is about to open, and then a rows function reads the store and the matching
 * MenuSources slot. A pick looks the input up again by key, copies its source, changes the fields
 * that name the source and passes the copy to InputList::replace. Apart from the menus, init
 * installs the UiCatalog callback that adapts QString callers to addOutputSourceItems.
 */
#include "ui/transitions/source_pickers.h"

#include <QAction>
#include <QMenu>
#include <algorithm>

#include "app/registries/input_menu_registry.h"
#include "app/registries/menu_sources.h"
#include "app/registries/ui_catalog.h"
#include "app/store.h"
#include "engine/engine.h"
#include "engine/module.h"
#include "ui/transitions/transition_menus.h"

namespace brv {

// Qt reads a single ampersand in a menu text as the mark of a shortcut letter, so "A&B" has to be
// passed as "A&&B" to show as typed. A doubled text of 71 characters comes out as 68, the ellipsis
// included; one of 70 stays whole.
QString pickerRowText(const QString& name) {
  QString text = name;
  text.replace("&", "&&");
  if (text.size() > 70) text = text.left(67) + QChar(0x2026);
  return text;
}

std::string replacementTitle(const InputState& input, const std::string& oldName,
                             const std::string& newName) {
  // With the old name "Cam A" and the new name "Cam B", the title "Cam A" becomes "Cam B", while a
  // title "Interview" is kept.
  if (input.title.empty() || input.title == oldName || input.title == input.type) return newName;
  return input.title;
}

namespace {

// The tooltip carries the full name because the row may be cut. The menu is the connection's
// context, so the callback cannot run after the menu is gone.
void addSourceRow(QMenu* menu, const QString& name, bool current, std::function<void()> choose) {
  QAction* a = menu->addAction(pickerRowText(name));
  a->setCheckable(true);
  a->setChecked(current);
  a->setToolTip(name);
  QObject::connect(a, &QAction::triggered, menu, std::move(choose));
}

void desktopRows(InputList& inputs, QMenu* menu, const std::string& key) {
  const InputState* in = std::as_const(Store::get()).input(key);
  if (!in) return;
  const std::string current = in->source.desktopSourceId.value_or("");
  std::string error;
  std::vector<CaptureTarget> targets;
  // The slot may hold no function; targets then stays empty and the disabled row below is shown.
  if (const auto& list = MenuSources::captureTargets()) targets = list(&error);
  int rows = 0, screens = 0;
  // Two passes put the screens before the windows and keep the list's own order within both
  // groups.
  for (int pass = 0; pass < 2; ++pass) {
    for (const CaptureTarget& t : targets) {
      if (t.isWindow != (pass == 1)) continue;
      // rows equals screens just before the first window row, so one separator is added. With two
      // screens, rows is 2 there and already 3 at the second window. Without screens there is
      // none.
      if (pass == 1 && rows == screens && screens > 0) menu->addSeparator();
      addSourceRow(menu, QString::fromStdString(t.name), t.id == current, [&inputs, key, t] {
        // The input may have been removed while the menu was open, so it is looked up by key
        // instead of reusing the pointer from above.
        const InputState* now = std::as_const(Store::get()).input(key);
        if (!now) return;
        InputSource source = now->source;
        // The old label must be read before it is overwritten: replacementTitle compares the title
        // with it to tell whether the title followed the source.
        const std::string oldName = source.deviceLabel.value_or("");
        source.desktopSourceId = t.id;
        source.deviceLabel = t.name;
        inputs.replace(key, "Desktop", source, replacementTitle(*now, oldName, t.name), {}, true);
      });
      ++rows;
      if (pass == 0) ++screens;
    }
  }
  if (rows == 0) menu->addAction("Nothing to capture was found")->setEnabled(false);
  if (!error.empty()) {
    menu->addSeparator();
    menu->addAction(QString::fromStdString(error).left(90))->setEnabled(false);
  }
}

void networkRows(InputList& inputs, QMenu* menu, const std::string& key) {
  const InputState* in = std::as_const(Store::get()).input(key);
  if (!in) return;
  const std::string type = in->type;
  const std::string current = in->source.deviceLabel.value_or("");
  const auto& slot = type == "OMT" ? MenuSources::omtSources() : MenuSources::ndiSources();
  std::vector<std::string> names = slot ? slot() : std::vector<std::string>();
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    addSourceRow(menu, QString::fromStdString(name), name == current, [&inputs, key, name, type] {
      const InputState* now = std::as_const(Store::get()).input(key);
      // Picking the source already in use returns here, so the input is not replaced by itself.
      if (!now || now->source.deviceLabel.value_or("") == name) return;
      InputSource source = now->source;
      const std::string oldName = source.deviceLabel.value_or("");
      source.deviceLabel = name;
      inputs.replace(key, type, source, replacementTitle(*now, oldName, name), {}, true);
    });
  }
  // A current source that is missing from the list still gets a ticked row, so the menu shows what
  // the input is set to; picking that row does nothing.
  const bool listed = std::find(names.begin(), names.end(), current) != names.end();
  if (!current.empty() && !listed)
    addSourceRow(menu, QString::fromStdString(current + " (not on the network now)"), true, [] {});
  if (names.empty() && current.empty())
    menu->addAction(QString("No %1 sources were found on the network")
                        .arg(QString::fromStdString(type)))
        ->setEnabled(false);
}

InputMenuEntry picker(InputList& inputs, const QString& label, const std::string& type,
                      void (*rows)(InputList&, QMenu*, const std::string&)) {
  InputMenuEntry e;
  e.label = label;
  e.visible = [type](const InputState& in) { return in.type == type; };
  e.atTop = true;
  e.submenu = [&inputs, label, rows](QMenu& menu, const std::string& key) {
    QMenu* sub = menu.addMenu(label);
    sub->setToolTipsVisible(true);
    // Rows are built on opening, so the list is as fresh as the menu. The isEmpty test keeps a
    // second opening of the same submenu from adding the rows twice.
    QObject::connect(sub, &QMenu::aboutToShow, sub, [&inputs, sub, rows, key] {
      if (sub->isEmpty()) rows(inputs, sub, key);
    });
    menu.addSeparator();
  };
  return e;
}

}  // namespace

namespace sourcemenu {

void init(ModuleContext& context) {
  // The registered entries keep a reference to this list, so it has to outlive them and the menus
  // built from them.
  InputList& inputs = context.inputList();
  InputMenuRegistry::add(picker(inputs, "Capture Source", "Desktop", &desktopRows));
  InputMenuRegistry::add(picker(inputs, "NDI Source", "NDI", &networkRows));
  InputMenuRegistry::add(picker(inputs, "OMT Source", "OMT", &networkRows));
  // The output-source items other windows put in their menus.
  UiCatalog::addOutputSourceItems() = [](QMenu& menu, const QString& current, bool fixedViews,
                                         std::function<void(const QString&)> pick) {
    addOutputSourceItems(&menu, current.toStdString(),
                         [pick](const std::string& v) { pick(QString::fromStdString(v)); },
                         fixedViews);
  };
}

void shutdown() {}

}  // namespace sourcemenu
}  // namespace brv
