/*
 * Builds a popup menu whose rows are real buttons wrapped in widget actions. Switching a
 * fullscreen on or off goes out as a named function call through the engine, while a new source or
 * name is written straight into the settings. The store's two change signals run one shared
 * refresh that rewrites the row texts and lit states. Rows keep a slot index and look the slot up
 * again at each use, because the settings can change while the menu is open.
 */
#include "ui/main/fullscreen_menu.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QWidgetAction>
#include <memory>

#include "app/registries/ui_catalog.h"
#include "app/store.h"
#include "engine/engine.h"
#include "state/function_call.h"
#include "ui/kit/button.h"
#include "ui/kit/modal.h"
#include "ui/kit/window_registry.h"

namespace brv {

namespace {

void run(Engine& engine, const std::string& function, const std::string& value = {}) {
  engine.functions().tryExecute(makeCall(function, {}, value));
}

// The screen a slot's display number names, or null.
QScreen* slotScreen(const FullscreenOutput& slot) {
  // "2" gives the second screen. "None", an empty string, or "3" with two screens connected gives
  // null.
  bool ok = false;
  const int n = QString::fromStdString(slot.display).toInt(&ok);
  const QList<QScreen*> screens = QGuiApplication::screens();
  return ok && n >= 1 && n <= screens.size() ? screens[n - 1] : nullptr;
}

// Changes slot `index` of the settings when it still exists.
void editSlot(int index, const std::function<void(FullscreenOutput&)>& change) {
  // The size is checked inside the update, since a menu or dialog may have been open since the
  // index was taken. Only the upper end is tested, so callers must pass an index of 0 or more.
  Store::get().updateSettings([&](AppSettings& s) {
    if (index < int(s.display.fullscreen.size())) change(s.display.fullscreen[index]);
  });
}

// The pointer leads into the settings' own list, so use it at once and don't keep it across a
// settings change or an open dialog.
const FullscreenOutput* slotAt(int index) {
  const auto& list = Store::get().settings.display.fullscreen;
  return index < int(list.size()) ? &list[index] : nullptr;
}

}  // namespace

QString fullscreenSlotLabel(int index) {
  QString text;
  if (const FullscreenOutput* slot = slotAt(index)) {
    text = QString::fromStdString(slot->name);
    QScreen* screen = slotScreen(*slot);
    if (text.isEmpty() && screen) {
      text = screen->name();
      // Windows device names start with two backslashes and tell the user little, so the model is
      // preferred when there is one.
      if (text.startsWith("\\\\") && !screen->model().isEmpty()) text = screen->model();
      if (text.isEmpty())
        text = QString("Display %1").arg(QGuiApplication::screens().indexOf(screen) + 1);
    }
    // A slot with its own name keeps that name even when its screen is gone; this text is only for
    // unnamed slots without a screen.
    if (text.isEmpty() && !screen) text = "not set up";
  }
  return QString("F%1  %2").arg(index + 1).arg(text);
}

void fillFullscreenMenu(Engine& engine, QMenu& menu) {
  struct Row {
    int slot;
    Btn* toggle;
    Btn* source;
  };
  // Shared because the refresh handlers outlive this function. The menu is their context object,
  // so they are disconnected when it is destroyed along with its buttons.
  auto rows = std::make_shared<std::vector<Row>>();
  const auto& list = Store::get().settings.display.fullscreen;
  for (int i = 0; i < 4 && i < int(list.size()); ++i) {
    // The test is on the stored display text, not on a connected screen: F3 set to an absent
    // display still gets a row. The set of rows is fixed here, and later refreshes only update it.
    if (i > 0 && (list[i].display.empty() || list[i].display == "None")) continue;
    auto* row = new QWidget(&menu);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(6, 2, 6, 2);
    layout->setSpacing(3);
    auto* toggle = new Btn(fullscreenSlotLabel(i), "Turn this Fullscreen on or off", row);
    toggle->setObjectName(QString("fullscreen%1").arg(i + 1));
    toggle->setMinimumWidth(190);
    toggle->setStyleSheet("QPushButton{text-align:left;padding-left:8px;}");
    auto* source = new Btn(QString(), "What this Fullscreen shows", row);
    source->setMinimumWidth(110);
    auto* rename = new Btn(QString::fromUtf8("\u270E"), "Rename", row);
    rename->setFixedWidth(26);
    layout->addWidget(toggle, 1);
    layout->addWidget(source);
    layout->addWidget(rename);
    auto* action = new QWidgetAction(&menu);
    action->setDefaultWidget(row);
    menu.addAction(action);
    // The function counts from 1, so slot 0 sends "1".
    QObject::connect(toggle, &QPushButton::clicked, &menu,
                     [&engine, i] { run(engine, "Fullscreen", std::to_string(i + 1)); });
    QObject::connect(source, &QPushButton::clicked, &menu, [i, source] {
      const FullscreenOutput* slot = slotAt(i);
      const auto& fill = UiCatalog::addOutputSourceItems();
      if (!slot || !fill) return;
      QMenu sources;
      fill(sources, QString::fromStdString(slot->source), true, [i](const QString& picked) {
        editSlot(i, [&](FullscreenOutput& s) { s.source = picked.toStdString(); });
      });
      runMenu(sources, source->mapToGlobal(QPoint(0, source->height())));
    });
    QObject::connect(rename, &QPushButton::clicked, &menu, [i, &menu] {
      const FullscreenOutput* slot = slotAt(i);
      if (!slot) return;
      QInputDialog dialog(&menu);
      dialog.setWindowTitle("Rename Fullscreen");
      dialog.setLabelText(QString("Name of F%1 (empty: the display's name)").arg(i + 1));
      dialog.setTextEchoMode(QLineEdit::Normal);
      // `slot` is not touched after the dialog has run, as the settings may have changed by then;
      // editSlot() checks the index again.
      dialog.setTextValue(QString::fromStdString(slot->name));
      const bool ok = runModal(dialog) == QDialog::Accepted;
      const QString name = dialog.textValue();
      // A name of blanks only is trimmed to empty, which brings the display's own name back.
      if (ok) editSlot(i, [&](FullscreenOutput& s) { s.name = name.trimmed().toStdString(); });
    });
    rows->push_back({i, toggle, source});
  }
  const auto refresh = [rows] {
    const auto& on = Store::get().production.outputStatus.fullscreenOn;
    for (const Row& r : *rows) {
      const FullscreenOutput* slot = slotAt(r.slot);
      if (!slot) continue;
      // The status list may be shorter than the slots; a slot beyond its end counts as off.
      r.toggle->setOn(r.slot < int(on.size()) && on[r.slot]);
      r.toggle->setText(fullscreenSlotLabel(r.slot));
      r.source->setText(QString::fromStdString(slot->source) + QString::fromUtf8("  \u25BE"));
    }
  };
  refresh();
  // Both signals are needed: the on/off states are in the production, the names and sources in the
  // settings.
  QObject::connect(&Store::get(), &Store::changed, &menu, refresh);
  QObject::connect(&Store::get(), &Store::settingsChanged, &menu, refresh);
  menu.addSeparator();
  menu.addAction("All On", [&engine] { run(engine, "FullscreenOn"); });
  menu.addAction("All Off", [&engine] { run(engine, "FullscreenOff"); });
  menu.addAction(QString::fromUtf8("Fullscreen Settings\u2026"), [] { openSettings("Display"); });
}

void showFullscreenMenu(Engine& engine, const QPoint& globalPos) {
  QMenu menu;
  fillFullscreenMenu(engine, menu);
  runMenu(menu, globalPos);
}

}  // namespace brv
