/*
 * Shows the triggers of the production's inputs in one table that is refilled from the Store
 * whenever it changes. A refresh rebuilds the rows and the RowMap together, and the handlers for
 * ticking, double-clicking and Go To Input Settings use that map to get from a table row back to
 * an input key and a trigger position. A tick is written straight to the Store; the other columns
 * are read-only. The connections have the window as context and end with it.
 */
#include "ui/tools/triggers_manager.h"

#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <memory>

#include "app/registries/ui_catalog.h"
#include "app/store.h"
#include "state/input_state.h"
#include "ui/inputsettings/input_settings_window.h"
#include "ui/kit/button.h"
#include "ui/kit/row_anchor.h"
#include "ui/kit/stored_choice.h"
#include "ui/kit/window.h"
#include "ui/main_window.h"
#include "ui/tools/tool_windows.h"

namespace brv {

namespace {

QPointer<Window>& triggersManagerSlot() {
  static QPointer<Window> window;
  return window;
}

// Which trigger each table row stands for, rebuilt by every refresh.
struct RowMap {
  // The two lists run in step with the table rows. Input A with two triggers followed by input B
  // with one gives keys A, A, B and positions 0, 1, 0.
  QStringList keys;
  QList<int> positions;
};

// %g drops trailing zeros: 1.5 stays "1.5" and 2.0 becomes "2".
QString general(double v) { return QString::asprintf("%g", v); }

}  // namespace

QString inputNumberTitle(const InputState& input) {
  return QString("%1 %2").arg(input.number).arg(QString::fromStdString(input.title));
}

void openTriggersManager() {
  Window* w = raiseOrCreate(triggersManagerSlot(), [] {
    return new Window("Triggers Manager", 900, 460, MainWindow::instance(), true);
  });
  if (!w) return;
  w->setSizeGripEnabled(true);
  QTableWidget* table = makeTable({"On", "Source Input", "Trigger", "Function", "Input", "Duration",
                                   "Delay", "Value", "Mix"});
  // Eight widths for nine columns: makeTable stretches the last one, so "Mix" takes what is left.
  // The loop bound below has to match this array.
  const int widths[] = {30, 150, 130, 150, 130, 60, 50, 90};
  for (int c = 0; c < 8; ++c) table->setColumnWidth(c, widths[c]);
  w->bodyLayout->addWidget(table, 1);
  auto* empty = new QLabel(QString::fromUtf8("No triggers. Triggers are added in Input Settings ▸ Triggers."));
  empty->setStyleSheet("color:#AEB4BA;");
  w->bodyLayout->addWidget(empty, 0);
  QPushButton* go = w->addFooterButton("Go To Input Settings");
  QPushButton* close = w->addFooterButton("Close", true);
  // Shared, because the closures below outlive this function and copy what they capture. Copies of
  // the pointer still see the same map after a refresh rewrites it.
  auto map = std::make_shared<RowMap>();

  auto refresh = [=] {
    // The chosen trigger (its input and place there), and the row in sight,
    // stay chosen and in place when triggers come in above.
    const int chosenRow = table->selectionModel()->hasSelection() ? table->currentRow() : -1;
    // Names the chosen trigger as key, '#' and position, so the second trigger of input "k" is
    // "k#1". This has to be taken before the map is cleared, as row numbers mean something else
    // afterwards.
    const QString chosen =
        chosenRow >= 0 && chosenRow < map->keys.size()
            ? map->keys[chosenRow] + '#' + QString::number(map->positions[chosenRow])
            : QString();
    // The anchor names rows through `named`, which is captured by reference. It points to this
    // copy while the table still shows the old rows and is switched to the new map after the
    // refill, so a row number is always looked up in the map that matches the table.
    const RowMap before = *map;
    const RowMap* named = &before;
    RowAnchor anchor(table, [&named](int r) {
      return r < named->keys.size() ? named->keys[r] + '#' + QString::number(named->positions[r])
                                    : QString();
    });
    *map = RowMap{};
    std::vector<QStringList> rows;
    Store& store = Store::get();
    std::vector<bool> enabled;
    for (const InputState& input : std::as_const(store.production.inputs)) {
      for (size_t t = 0; t < input.triggers.size(); ++t) {
        const InputTrigger& trigger = input.triggers[t];
        QString target = QString::fromStdString(trigger.input);
        // An empty target stays empty and one that resolves is shown as number and title. "Self",
        // "0" and "-1" are kept as written when they do not resolve, because they are not names of
        // a missing input.
        if (!trigger.input.empty()) {
          if (const InputState* resolved = std::as_const(store).resolve(trigger.input))
            target = inputNumberTitle(*resolved);
          else if (trigger.input != "Self" && trigger.input != "0" && trigger.input != "-1")
            target = missingInputText(target);
        }
        rows.push_back({QString(), inputNumberTitle(input), QString::fromStdString(trigger.trigger),
                        QString::fromStdString(trigger.function), target, general(trigger.duration),
                        general(trigger.delay), QString::fromStdString(trigger.value),
                        QString::number(trigger.mix)});
        enabled.push_back(trigger.enabled);
        map->keys << QString::fromStdString(input.key);
        map->positions << int(t);
      }
    }
    {
      // Filling cells and setting ticks would emit itemChanged, whose handler writes to the Store.
      // Without the block a refresh would act like the user ticking boxes.
      const QSignalBlocker block(table);
      fillTable(table, rows, QString());
      for (int r = 0; r < int(rows.size()); ++r) {
        QTableWidgetItem* on = table->item(r, 0);
        on->setFlags(Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
        on->setCheckState(enabled[size_t(r)] ? Qt::Checked : Qt::Unchecked);
        on->setToolTip("Untick to keep this trigger without it firing");
      }
    }
    named = map.get();
    // Finds the chosen trigger in the new rows. If it is gone the selection is cleared, and if it
    // is still selected in its old row nothing is touched. Signals are blocked here too, so the
    // selection handler does not run and the button's state is set by hand further down.
    if (!chosen.isEmpty()) {
      int row = -1;
      for (int r = 0; r < map->keys.size() && row < 0; ++r)
        if (map->keys[r] + '#' + QString::number(map->positions[r]) == chosen) row = r;
      const QSignalBlocker block(table);
      if (row < 0)
        table->clearSelection();
      else if (row != chosenRow || !table->selectionModel()->isRowSelected(row, {}))
        table->selectRow(row);
    }
    // Comes after the selection is restored, since selecting a row can scroll the table.
    anchor.keep();
    empty->setVisible(rows.empty());
    go->setEnabled(table->currentRow() >= 0 && table->selectionModel()->hasSelection());
    w->setWindowTitle(QString("Triggers Manager (%1 trigger%2)")
                          .arg(rows.size())
                          .arg(rows.size() == 1 ? "" : "s"));
  };
  auto goToInput = [=] {
    if (!table->selectionModel()->hasSelection()) return;
    const int r = table->currentRow();
    if (r < 0 || r >= int(map->keys.size())) return;
    if (const auto& open = UiCatalog::openInputSettings())
      open(map->keys[r].toStdString(), "Triggers");
  };

  QObject::connect(&Store::get(), &Store::changed, w, refresh);
  QObject::connect(table, &QTableWidget::itemSelectionChanged, w, [=] {
    go->setEnabled(table->currentRow() >= 0 && table->selectionModel()->hasSelection());
  });
  QObject::connect(table, &QTableWidget::cellDoubleClicked, w, [=](int, int column) {
    if (column != 0) goToInput();
  });
  QObject::connect(table, &QTableWidget::itemChanged, w, [=](QTableWidgetItem* item) {
    if (item->column() != 0 || item->row() >= int(map->keys.size())) return;
    // Key and position are copied before the update, because a refresh that follows from it
    // replaces the map's contents.
    const std::string key = map->keys[item->row()].toStdString();
    const int position = map->positions[item->row()];
    const bool on = item->checkState() == Qt::Checked;
    Store::get().update(
        [&](ProductionState&) {
          // The input is looked up again by key and the position checked against its present
          // triggers, so a row whose trigger has gone changes nothing.
          InputState* input = Store::get().input(key);
          if (input && position < int(input->triggers.size()))
            input->triggers[size_t(position)].enabled = on;
        },
        true);
  });
  QObject::connect(go, &QPushButton::clicked, w, goToInput);
  QObject::connect(close, &QPushButton::clicked, w, &QWidget::close);
  refresh();
  w->show();
}

}  // namespace brv
