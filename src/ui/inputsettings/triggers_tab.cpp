// The Triggers page: the input's triggers as a table, with an editor row
// to add, change, delete and reorder them.
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>
#include <utility>

#include "app/store.h"
#include "engine/catalog/function_catalog.h"
#include "engine/params.h"
#include "state/input_state.h"
#include "state/vocab/control_tables.h"
#include "ui/inputsettings/input_settings_window.h"
#include "ui/inputsettings/settings_logic.h"
#include "ui/inputsettings/triggers_tab.h"
#include "ui/kit/button.h"
#include "ui/kit/icons.h"
#include "ui/kit/stored_choice.h"
#include "ui/kit/toast.h"

namespace brv {

namespace {

// The first column's mark of a trigger a remote caller brought in.
QString remoteMark(const InputTrigger& t) {
  return t.origin.remote() ? QStringLiteral("\u26A0") : QString();
}

}  // namespace

void fillTriggerInputs(QComboBox* combo) {
  const QSignalBlocker block(combo);
  const QString remembered = combo->currentData().toString();
  combo->clear();
  combo->addItem("Self", "Self");
  combo->addItem("Preview", "0");
  combo->addItem("Output", "-1");
  for (const auto& in : std::as_const(Store::get().production.inputs))
    combo->addItem(QString("%1 %2").arg(in.number).arg(QString::fromStdString(in.title)),
                   QString::fromStdString(in.key));
  // A choice whose input went stays, marked, so Edit does not turn it
  // into "Self".
  selectStoredInput(combo, remembered);
}

QWidget* InputSettingsWindow::buildTriggers() {
  QWidget* page = standardPage();
  auto* layout = static_cast<QVBoxLayout*>(page->layout());
  auto* top = new QHBoxLayout;
  top->setSpacing(6);
  auto* table = new QTableWidget(0, 8);
  table->setObjectName("triggerTable");
  table->setHorizontalHeaderLabels(
      {"On", "Trigger", "Function", "Input", "Duration", "Delay", "Value", "Mix"});
  const int widths[] = {30, 130, 160, 130, 60, 50};
  for (int c = 0; c < 6; ++c) table->setColumnWidth(c, widths[c]);
  table->horizontalHeader()->setStretchLastSection(true);
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  table->setSelectionMode(QAbstractItemView::SingleSelection);
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->verticalHeader()->hide();
  top->addWidget(table, 1);
  auto* moves = new QVBoxLayout;
  auto* up = new Btn(QString(), "Move up");
  up->setIcon(icon("up", Qt::black, 16));
  auto* down = new Btn(QString(), "Move down");
  down->setIcon(icon("down", Qt::black, 16));
  moves->addWidget(up);
  moves->addWidget(down);
  moves->addStretch(1);
  top->addLayout(moves);
  layout->addLayout(top, 1);

  auto* grid = new QGridLayout;
  const char* labels[] = {"Trigger", "Function", "Input", "Duration", "Delay", "Value", "Mix"};
  for (int c = 0; c < 7; ++c) grid->addWidget(new QLabel(labels[c]), 0, c);
  auto* event = new QComboBox;
  for (const auto& e : kTriggerEvents) event->addItem(QString::fromStdString(e));
  auto* function = new QComboBox;
  function->setEditable(true);
  for (const auto& f : functionsInCategory("All")) function->addItem(QString::fromStdString(f));
  auto* target = new QComboBox;
  auto* duration = new QSpinBox;
  duration->setRange(0, 600000);
  duration->setValue(500);
  duration->setFixedWidth(72);
  auto* delay = new QSpinBox;
  delay->setRange(0, 600000);
  delay->setFixedWidth(72);
  // Made first on the page, so it is the page's first text field.
  auto* value = new QLineEdit(page);
  value->setObjectName("triggerValue");
  value->setMinimumWidth(60);
  auto* mix = new QComboBox;
  for (int i = 1; i <= 16; ++i) mix->addItem(QString::number(i));
  mix->setFixedWidth(56);
  for (QComboBox* c : {event, function, target}) {
    c->setMinimumContentsLength(8);
    c->view()->setMinimumWidth(260);
  }
  QWidget* editors[] = {event, function, target, duration, delay, value, mix};
  for (int c = 0; c < 7; ++c) grid->addWidget(editors[c], 1, c);
  grid->setColumnStretch(0, 2);
  grid->setColumnStretch(1, 3);
  grid->setColumnStretch(2, 3);
  grid->setColumnStretch(5, 2);
  layout->addLayout(grid);
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(6);
  buttons->addStretch(1);
  auto* add = new QPushButton("Add");
  auto* change = new QPushButton("Edit");
  auto* remove = new QPushButton("Delete");
  buttons->addWidget(add);
  buttons->addWidget(change);
  buttons->addWidget(remove);
  layout->addLayout(buttons);
  fillTriggerInputs(target);

  const auto fromEditor = [=] {
    InputTrigger t;
    t.trigger = event->currentText().toStdString();
    t.function = function->currentText().trimmed().toStdString();
    t.input = target->currentData().toString().toStdString();
    t.duration = duration->value();
    t.delay = delay->value();
    t.value = value->text().toStdString();
    bool ok = false;
    t.mix = mix->currentText().toInt(&ok);
    if (!ok) t.mix = 0;
    t.enabled = true;
    return t;
  };
  // A name of the catalog is stored in its own spelling; text with control
  // characters or past any name's length is refused as the engine would.
  const auto accepted = [function](InputTrigger& t) {
    const QString name = QString::fromStdString(t.function);
    const int i = function->findText(name, Qt::MatchFixedString);
    if (i >= 0) {
      t.function = function->itemText(i).toStdString();
      return true;
    }
    bool control = false;
    for (QChar c : name) control = control || c.category() == QChar::Other_Control;
    if (!control && name.size() <= 100) return true;
    showToast("Function not found: " + name.left(40).simplified(), 2500);
    return false;
  };
  // A trigger at a time of the playback or the countdown takes its Value
  // as that time, read as every function reads one: a text that is none,
  // or no text, would fire at 0, so it is refused here, the reason under
  // the field.
  const auto timeRead = [value](const InputTrigger& t) {
    const bool timed = t.trigger == "OnPlaybackTime" || t.trigger == "OnPlaybackRemaining" ||
                       t.trigger == "OnCountdownTime" || t.trigger == "OnCountdownRemaining";
    if (!timed || readTimeValue(t.value)) return true;
    showFieldToast(
        QString("%1 takes a time: use %2").arg(QString::fromStdString(t.trigger), kTimeForms), 3000,
        value);
    value->setFocus();
    return false;
  };
  // A Value the function would refuse when the trigger fires is refused
  // here, in the function's words, the reason under the field.
  const auto valueTaken = [value](const InputTrigger& t) {
    const std::string why = storedValueRefusal(t.function, t.value);
    if (why.empty()) return true;
    showFieldToast(QString::fromStdString(t.function + ": " + why), 3000, value);
    value->setFocus();
    return false;
  };
  connect(add, &QPushButton::clicked, this, [this, fromEditor, accepted, timeRead, valueTaken] {
    InputTrigger t = fromEditor();
    if (t.trigger.empty() || t.function.empty() || !accepted(t) || !timeRead(t) || !valueTaken(t))
      return;
    edit([t](InputState& s) { s.triggers.push_back(t); });
  });
  connect(change, &QPushButton::clicked, this,
          [this, fromEditor, accepted, timeRead, valueTaken, table] {
            InputTrigger t = fromEditor();
            if ((!t.function.empty() && !accepted(t)) || !timeRead(t) || !valueTaken(t)) return;
            const int r = table->currentRow();
            edit([t, r](InputState& s) {
              if (r < 0 || r >= static_cast<int>(s.triggers.size())) return;
              const bool enabled = s.triggers[r].enabled;
              s.triggers[r] = t;
              s.triggers[r].enabled = enabled;
            });
          });
  connect(remove, &QPushButton::clicked, this, [this, table] {
    const int r = table->currentRow();
    edit([r](InputState& s) {
      if (r >= 0 && r < static_cast<int>(s.triggers.size())) s.triggers.erase(s.triggers.begin() + r);
    });
  });
  const auto move = [this, table](int d) {
    const int r = table->currentRow();
    edit([r, d](InputState& s) {
      const int n = static_cast<int>(s.triggers.size());
      if (r >= 0 && r + d >= 0 && r + d < n) std::swap(s.triggers[r], s.triggers[r + d]);
    });
    // A move applies at once, so the selection follows the moved trigger.
    if (r >= 0 && r + d >= 0 && r + d < table->rowCount()) {
      refresh();
      table->selectRow(r + d);
    }
  };
  connect(up, &QPushButton::clicked, this, [move] { move(-1); });
  connect(down, &QPushButton::clicked, this, [move] { move(1); });
  connect(table, &QTableWidget::itemChanged, this, [this, table](QTableWidgetItem* item) {
    if (item->column() != 0 || item->tableWidget() != table) return;
    const int r = item->row();
    const bool on = item->checkState() == Qt::Checked;
    edit([r, on](InputState& s) {
      if (r < static_cast<int>(s.triggers.size())) s.triggers[r].enabled = on;
    });
  });
  connect(table, &QTableWidget::currentCellChanged, this, [=, this](int r) {
    const InputState* s = input();
    if (r < 0 || !s || r >= static_cast<int>(s->triggers.size())) return;
    const InputTrigger& t = s->triggers[r];
    // What the list does not know (a trigger or mix of another build, an
    // input named by number or title, a removed key) is shown as stored,
    // so Edit keeps it.
    selectStoredValue(event, QString::fromStdString(t.trigger));
    function->setCurrentText(QString::fromStdString(t.function));
    fillTriggerInputs(target);
    {
      const QSignalBlocker block(target);
      selectStoredInput(target,
                        t.input.empty() ? QString("Self") : QString::fromStdString(t.input));
    }
    duration->setValue(static_cast<int>(t.duration));
    delay->setValue(static_cast<int>(t.delay));
    value->setText(QString::fromStdString(t.value));
    selectStoredValue(mix, QString::number(t.mix < 2 ? 1 : t.mix));
  });

  addRefreshStep([table, target](const InputState& s) {
    fillTriggerInputs(target);
    const int n = static_cast<int>(s.triggers.size());
    bool same = table->rowCount() == n;
    for (int r = 0; same && r < n; ++r) {
      const QTableWidgetItem* on = table->item(r, 0);
      if (!on || (on->checkState() == Qt::Checked) != s.triggers[r].enabled ||
          on->text() != remoteMark(s.triggers[r])) {
        same = false;
        break;
      }
      const QStringList texts = triggerRowTexts(s.triggers[r]);
      for (int c = 0; c < 7 && same; ++c) {
        const QTableWidgetItem* cell = table->item(r, c + 1);
        same = cell && cell->text() == texts[c];
      }
    }
    if (same) return;
    const int current = table->currentRow();
    {
      const QSignalBlocker block(table);
      table->setRowCount(n);
      for (int r = 0; r < n; ++r) {
        auto* on = new QTableWidgetItem;
        on->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        on->setCheckState(s.triggers[r].enabled ? Qt::Checked : Qt::Unchecked);
        // One a remote caller's production brought in says so: it runs as
        // that caller's call would, until the operator edits it.
        on->setText(remoteMark(s.triggers[r]));
        on->setToolTip(
            s.triggers[r].origin.remote()
                ? "Came " + QString::fromStdString(s.triggers[r].origin.label()) +
                      ": it runs as that caller's call would. Update it to make it yours."
                : "Untick to keep this trigger without it firing");
        table->setItem(r, 0, on);
        const QStringList texts = triggerRowTexts(s.triggers[r]);
        for (int c = 0; c < 7; ++c) table->setItem(r, c + 1, new QTableWidgetItem(texts[c]));
      }
    }
    if (current >= 0 && current < n) table->selectRow(current);
  });
  return page;
}

}  // namespace brv
