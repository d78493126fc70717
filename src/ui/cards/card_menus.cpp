// The input card's thumbnail and gear menus.
#include <QAction>
#include <QFileInfo>
#include <QFont>
#include <QMenu>
#include <QPointer>

#include "app/registries/input_menu_registry.h"
#include "app/registries/ui_catalog.h"
#include "app/store.h"
#include "engine/catalog_slots.h"
#include "engine/engine.h"
#include "ui/cards/card_logic.h"
#include "ui/cards/card_support.h"
#include "ui/cards/input_card.h"
#include "ui/kit/gone_watch.h"
#include "ui/kit/modal.h"
#include "ui/kit/toast.h"
#include "ui/kit/window_registry.h"

namespace brv {

namespace {

// Opens a window of one input through its slot, or says it is not built.
void openThrough(const std::function<void(const std::string&)>& slot, const std::string& key,
                 const QString& id) {
  if (slot)
    slot(key);
  else
    showToast(comingInNextBuild(id), 2500);
}

// The menu is the connection's context, so the handler goes when the menu does. Key and value are
// captured as copies because the caller's strings are gone by the time the item is clicked.
void addRun(Engine& engine, QMenu& menu, const QString& label, const std::string& function,
            const std::string& key, const std::string& value = {}) {
  QObject::connect(menu.addAction(label), &QAction::triggered, &menu,
                   [&engine, function, key, value] { runForInput(engine, function, key, value); });
}

// Returns the action so that a caller can set it up further; the menu owns it.
QAction* addCall(QMenu& menu, const QString& label, std::function<void()> fn) {
  QAction* a = menu.addAction(label);
  QObject::connect(a, &QAction::triggered, &menu, std::move(fn));
  return a;
}

void titleItems(Engine& engine, QMenu& menu, const InputState& in) {
  const std::string key = in.key;
  addCall(menu, "Title Editor",
          [key] { openThrough(UiCatalog::openTitleEditor(), key, "titleEditor"); });
  QAction* reload = menu.addAction("Reload");
  reload->setToolTip(
      "Load the title again: its file (Title Designer changes), pictures and Data Sources; "
      "texts changed here stay");
  // This runs the same function as the general "Reset" item, which is why fillThumbMenu() leaves
  // that item out for titles.
  QObject::connect(reload, &QAction::triggered, &menu,
                   [&engine, key] { runForInput(engine, "ResetInput", key); });
  if (in.gt && !in.gt->presets.empty()) {
    QMenu* presets = menu.addMenu("Title Presets");
    for (std::size_t i = 0; i < in.gt->presets.size(); ++i) {
      QAction* a = presets->addAction(QString::fromStdString(in.gt->presets[i]));
      a->setCheckable(true);
      a->setChecked(int(i) == in.gt->selectedPreset);
      // SelectIndex is sent a number counted from 1, while selectedPreset counts from 0: the first
      // preset is compared as 0 and sent as "1".
      const std::string value = std::to_string(i + 1);
      QObject::connect(a, &QAction::triggered, &menu,
                       [&engine, key, value] { runForInput(engine, "SelectIndex", key, value); });
    }
  }
}

void browserItems(Engine& engine, QMenu& menu, const InputState& in) {
  const std::string key = in.key;
  addRun(engine, menu, "Go Back", "BrowserBack", key);
  addRun(engine, menu, "Go Forward", "BrowserForward", key);
  addRun(engine, menu, "Reload", "BrowserReload", key);
  menu.addSeparator();
  // These defaults stand when no hook is set: mouse on, keyboard off.
  std::pair<bool, bool> flags{true, false};  // mouse, keyboard
  if (const auto& hook = Catalog::browserFlags()) flags = hook(key);
  QAction* keyboard = menu.addAction("Keyboard Enabled");
  keyboard->setCheckable(true);
  keyboard->setChecked(flags.second);
  keyboard->setToolTip(
      "Key presses go to the web page; Brivane keyboard shortcuts are inactive until this is "
      "turned off");
  // Connected after setChecked(), because setting the initial tick emits toggled as well and would
  // send a command merely by opening the menu. The mouse item below keeps the same order.
  QObject::connect(keyboard, &QAction::toggled, &menu, [&engine, key](bool on) {
    runForInput(engine, on ? "BrowserKeyboardEnabled" : "BrowserKeyboardDisabled", key);
  });
  QAction* mouse = menu.addAction("Mouse Enabled");
  mouse->setCheckable(true);
  mouse->setChecked(flags.first);
  QObject::connect(mouse, &QAction::toggled, &menu, [&engine, key](bool on) {
    runForInput(engine, on ? "BrowserMouseEnabled" : "BrowserMouseDisabled", key);
  });
  addCall(menu, "Interact…",
          [key] { openThrough(UiCatalog::openBrowserInteract(), key, "browserInteract"); });
  menu.addSeparator();
  addCall(menu, "Properties", [key] { openInputSettingsPage(key, "General"); });
}

// Lists the enabled items for direct selection, then the commands for the whole list. An input
// without list data gets the same menu with the placeholder line.
void listItems(Engine& engine, QMenu& menu, const InputState& in) {
  const std::string key = in.key;
  bool any = false;
  if (in.list) {
    for (std::size_t i = 0; i < in.list->items.size(); ++i) {
      const ListItem& item = in.list->items[i];
      // Disabled items are left out but keep their place in the count: with the second of three
      // disabled, the menu reads "1." and "3.", and the latter sends "3". Renumbering the lines
      // would select the wrong item.
      if (!item.enabled) continue;
      const QString name = item.title ? QString::fromStdString(*item.title)
                                      : QFileInfo(QString::fromStdString(item.path)).fileName();
      QAction* a = menu.addAction(QString("%1. %2").arg(i + 1).arg(name));
      a->setCheckable(true);
      a->setChecked(int(i) == in.selectedIndex);
      const std::string value = std::to_string(i + 1);
      QObject::connect(a, &QAction::triggered, &menu,
                       [&engine, key, value] { runForInput(engine, "SelectIndex", key, value); });
      any = true;
    }
  }
  // A disabled line stands in when the list is missing, empty or has all its items disabled.
  if (!any) menu.addAction("(empty list)")->setEnabled(false);
  menu.addSeparator();
  addRun(engine, menu, "Previous", "PreviousItem", key);
  addRun(engine, menu, "Next", "NextItem", key);
  QAction* shuffle = menu.addAction("Shuffle");
  shuffle->setCheckable(true);
  shuffle->setChecked(in.list && in.list->shuffle);
  QObject::connect(shuffle, &QAction::triggered, &menu,
                   [&engine, key] { runForInput(engine, "ListShuffle", key); });
  addCall(menu, "Edit List…", [key] { openInputSettingsPage(key, "General"); });
}

void videoItems(Engine& engine, QMenu& menu, const InputState& in) {
  const std::string key = in.key;
  QMenu* speeds = menu.addMenu("PlayBack Speed");
  for (double speed : {0.25, 0.5, 0.75, 1.0, 1.25, 1.5, 2.0}) {
    QAction* a = speeds->addAction(QString::number(speed) + "x");
    a->setCheckable(true);
    // Rates are compared with a tolerance, since a stored rate need not equal the literal exactly.
    // A rate outside this list leaves every entry unticked.
    a->setChecked(std::abs(in.rate - speed) < 0.001);
    // Formatted without locale, so 1.25 is sent as "1.25" with a point even where the system
    // writes a comma.
    const std::string value = shortNumber(speed);
    QObject::connect(a, &QAction::triggered, &menu,
                     [&engine, key, value] { runForInput(engine, "SetRate", key, value); });
  }
  addCall(menu, "Restart", [&engine, key] { engine.playback().restart(key); });
}

void slideItems(Engine& engine, QMenu& menu, const InputState& in) {
  const std::string key = in.key;
  addRun(engine, menu, "First Slide", "SelectIndex", key, "1");
  addRun(engine, menu, "Previous", "PreviousItem", key);
  addRun(engine, menu, "Next", "NextItem", key);
  addCall(menu, "SlideShow Settings",
          [key] { openThrough(UiCatalog::openSlideShowSettings(), key, "slideShowSettings"); });
}

// Adds the part of the thumbnail menu that depends on the input's type; a type not named here adds
// nothing.
void typeItems(Engine& engine, QMenu& menu, const InputState& in) {
  const std::string& t = in.type;
  // Title data decides as well as the type, so an input of another type that carries `gt` gets the
  // title items in place of its own.
  if (t == "Title" || in.gt) {
    titleItems(engine, menu, in);
  } else if (t == "Browser") {
    browserItems(engine, menu, in);
  } else if (t == "Mix") {
    if (!in.mix) return;
    QAction* a = menu.addAction("Show Mix Controls");
    a->setCheckable(true);
    a->setChecked(in.mix->controls);
    const std::string key = in.key;
    // The change goes straight to the store by key. `mix` is tested again inside the update
    // because the input may have changed since the menu was built. As above, the connection
    // follows setChecked() so that opening the menu writes nothing.
    QObject::connect(a, &QAction::toggled, &menu, [key](bool on) {
      Store::get().updateInput(
          key,
          [on](InputState& i) {
            if (i.mix) i.mix->controls = on;
          },
          true);
    });
  } else if (t == "List") {
    listItems(engine, menu, in);
  } else if (t == "Video" || t == "AudioFile" || t == "DVD") {
    videoItems(engine, menu, in);
  } else if (t == "Photos" || t == "PowerPoint" || t == "PDF") {
    slideItems(engine, menu, in);
  }
}

}  // namespace

// Builds the menu from top to bottom: registered entries marked atTop, the items for the input's
// type, the other registered entries, then Reset. Returns false with the menu untouched when the
// input no longer exists, and the caller then shows nothing.
bool InputCard::fillThumbMenu(QMenu& menu) const {
  const InputState* found = std::as_const(Store::get()).input(key_);
  if (!found) return false;
  // A copy: the entries and items below may change the store.
  const InputState in = *found;
  const std::string key = key_;
  // QMenu does not show its actions' tooltips by default; without this the explanations on Reload
  // and Keyboard Enabled would stay hidden.
  menu.setToolTipsVisible(true);
  for (const InputMenuEntry& e : InputMenuRegistry::list()) {
    // An atTop entry needs a submenu function to appear, as the second pass skips every atTop
    // entry. Its function fills this menu directly and gets no nested menu of its own.
    if (!e.atTop || !e.submenu) continue;
    if (e.visible && !e.visible(in)) continue;
    e.submenu(menu, key);
  }
  typeItems(engine_, menu, in);
  // Set at the first registered entry that shows, so one separator at most precedes the group, and
  // none when the menu is still empty or no entry is visible.
  bool separated = false;
  for (const InputMenuEntry& e : InputMenuRegistry::list()) {
    if (e.atTop) continue;
    if (e.visible && !e.visible(in)) continue;
    if (!separated && !menu.isEmpty()) menu.addSeparator();
    separated = true;
    if (e.submenu) {
      e.submenu(*menu.addMenu(e.label), key);
    } else {
      // The item holds its own copy of the function, so it does not depend on the registry entry
      // while the menu is open. An entry without an action still shows but does nothing.
      const auto action = e.action;
      addCall(menu, e.label, [action, key] {
        if (action) action(key);
      });
    }
  }
  if (in.type != "Title" && !in.gt) {
    if (!menu.isEmpty()) menu.addSeparator();
    addRun(engine_, menu, "Reset", "ResetInput", key);
  }
  return true;
}

// Like fillThumbMenu(), returns false for an input that is gone.
bool InputCard::fillGearMenu(QMenu& menu) const {
  if (!std::as_const(Store::get()).input(key_)) return false;
  const std::string key = key_;
  // The init capture binds the engine itself; writing engine_ in the body would capture `this`, a
  // card that may be deleted while the menu is open. The snapshot item does the same.
  addCall(menu, "Create Virtual Input",
          [&engine = engine_, key] { engine.inputList().duplicate(key); });
  addCall(menu, "Create Snapshot", [&engine = engine_, key] {
    // Given an error string, the call reports failure here, so it can be shown in a dialog in
    // place of the success toast.
    std::string error;
    if (runForInput(engine, "SnapshotInput", key, {}, &error))
      showToast("Snapshot saved to the recording folder", 2500);
    else
      showError(QString::fromStdString(error), "Brivane");
  });
  return true;
}

// Both menus run a nested event loop: a store change meanwhile may rebuild
// the list and delete this card, so nothing touches the card after `exec`;
// the items act on the key they captured.
// The menu of an input that goes meanwhile (a controller's RemoveInput,
// another show opened) closes and says so.
void InputCard::thumbMenu(const QPoint& globalPos) {
  QMenu menu;
  if (!fillThumbMenu(menu)) return;
  // The watch has to be in place before runMenu(), which does not return until the menu has
  // closed.
  closeWhenInputGoes(menu);
  runMenu(menu, globalPos);
}

void InputCard::gearMenu(const QPoint& globalPos) {
  QMenu menu;
  if (!fillGearMenu(menu)) return;
  closeWhenInputGoes(menu);
  runMenu(menu, globalPos);
}

// Ties the open menu to the existence of its input. The check looks the key up afresh each time
// and captures no card or state pointer.
void InputCard::closeWhenInputGoes(QMenu& menu) const {
  const InputState* in = std::as_const(Store::get()).input(key_);
  if (!in) return;
  const std::string key = key_;
  // The message is put together now, because the number and title can no longer be read from the
  // store once the input has gone.
  endWhenGone(
      menu, [key] { return std::as_const(Store::get()).input(key) != nullptr; },
      QStringLiteral("Input %1 (%2) is gone: its menu closed")
          .arg(in->number)
          .arg(QString::fromStdString(in->title)));
}

}  // namespace brv
