// The step table of the Macros window: one row per step of the selected
// macro, every field edited in place, the step buttons, the step test, the
// running-step marker and the summary beside the buttons.
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <set>

#include "app/store.h"
#include "control/automation/automation_common.h"
#include "control/automation/macros/macro_player.h"
#include "control/automation/macros/macro_store.h"
#include "control/automation/macros/ui/macro_window.h"
#include "engine/catalog/function_catalog.h"
#include "ui/kit/button.h"
#include "ui/kit/checked_cells.h"
#include "ui/kit/icons.h"
#include "ui/kit/toast.h"

namespace brv::automation {

namespace {

const QColor kRed(0xB0, 0x00, 0x00);
const QColor kBlack(0x00, 0x00, 0x00);

// The comparison is exact and case-sensitive, so it counts on the catalogue's own spelling;
// cellEdited passes a typed name through canonicalFunction before it is stored.
bool inCatalog(const std::string& fn) {
  for (const FunctionDef& def : functions())
    if (def.name == fn) return true;
  return false;
}

// Titles come in the order of the production's inputs, and a title shared by several inputs is
// offered once. The Input column's delegate calls this for each editor it opens, so the list
// follows the production as it is then.
QStringList inputTitles() {
  QStringList titles;
  std::set<std::string> seen;
  for (const InputState& input : std::as_const(Store::get().production.inputs))
    if (seen.insert(input.title).second) titles << QString::fromStdString(input.title);
  return titles;
}

}  // namespace

QWidget* ComboDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const {
  auto* combo = new QComboBox(parent);
  // The list only suggests: any text can be typed, and NoInsert keeps what was typed from becoming
  // an entry of the list.
  combo->setEditable(true);
  combo->setInsertPolicy(QComboBox::NoInsert);
  combo->setMaxVisibleItems(20);
  if (choices) combo->addItems(choices());
  auto* completer = new QCompleter(combo->model(), combo);
  // Typed text matches anywhere in an entry and in any case, so "input" also finds names that
  // merely contain it.
  completer->setFilterMode(Qt::MatchContains);
  completer->setCaseSensitivity(Qt::CaseInsensitive);
  completer->setCompletionMode(QCompleter::PopupCompletion);
  combo->setCompleter(completer);
  return combo;
}

// The combo is editable, so a text missing from its list, such as an unknown function or an input
// that is gone, still appears and is not replaced by the first choice.
void ComboDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
  if (auto* combo = qobject_cast<QComboBox*>(editor))
    combo->setCurrentText(index.data(Qt::EditRole).toString());
}

// Setting the model's data raises the table's itemChanged, and that is how a choice made here
// reaches cellEdited and the step.
void ComboDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const {
  if (auto* combo = qobject_cast<QComboBox*>(editor))
    model->setData(index, combo->currentText().trimmed(), Qt::EditRole);
}

// Shows whole milliseconds, cut and not rounded: a stored 1500.9 reads "1500". The step itself
// keeps its fraction until the cell is edited.
QString delayText(double delay) {
  if (!std::isfinite(delay)) return QStringLiteral("0");
  return QString::number(std::trunc(delay), 'f', 0);
}

// An empty result means the text is accepted. Blank text passes, as does a negative number,
// because parseDelay turns both into 0; "abc" is refused.
QString delayRefusal(const QString& text) {
  bool ok = false;
  const double v = text.trimmed().toDouble(&ok);
  if (text.trimmed().isEmpty() || (ok && std::isfinite(v))) return {};
  return QStringLiteral(
      "Invalid delay: type the milliseconds to wait before the step, such as 500");
}

// Rounds to whole milliseconds and never returns less than 0: "12.6" gives 13, "-5" gives 0, and
// blank or unreadable text gives 0. The last comparison also turns the negative zero that "-0.2"
// rounds to into a plain 0.
double parseDelay(const QString& text) {
  bool ok = false;
  const double v = text.trimmed().toDouble(&ok);
  if (!ok || !std::isfinite(v)) return 0;
  const double whole = std::round(v);
  return whole > 0 ? whole : 0;
}

// The parts follow the map's order, sorted by name, so parameters typed as "b=2&a=1" are shown as
// "a=1&b=2" once the row is drawn again.
QString paramsText(const std::map<std::string, std::string>& params) {
  QStringList parts;
  for (const auto& [name, value] : params)
    parts << QString::fromStdString(name) + QLatin1Char('=') + QString::fromStdString(value);
  return parts.join(QLatin1Char('&'));
}

// Only the first "=" of a part separates name from value: "a=1&b=x=y&c" gives a as "1", b as "x=y"
// and c as an empty text. Parts without a name are dropped, and a name given twice keeps its last
// value.
std::map<std::string, std::string> parseParams(const QString& text) {
  std::map<std::string, std::string> params;
  for (const QString& part : text.split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
    const int eq = part.indexOf(QLatin1Char('='));
    const QString name = (eq < 0 ? part : part.left(eq)).trimmed();
    const QString value = eq < 0 ? QString() : part.mid(eq + 1).trimmed();
    if (name.isEmpty()) continue;
    // These three have fields and columns of their own in a step, so a parameter of the same name,
    // in any case, is left out and cannot compete with them.
    if (name.compare(QLatin1String("Function"), Qt::CaseInsensitive) == 0 ||
        name.compare(QLatin1String("Input"), Qt::CaseInsensitive) == 0 ||
        name.compare(QLatin1String("Value"), Qt::CaseInsensitive) == 0)
      continue;
    params[name.toStdString()] = value.toStdString();
  }
  return params;
}

// Sets stepTable and stepInfo, which the other step methods rely on, so it has to run before any
// of them. The box is returned without a parent, and the caller places it in the window.
QWidget* MacroWindow::buildSteps() {
  auto* box = new QWidget;
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  // The column numbers 0 to 6 are a contract with renderStep, which fills them, with cellEdited,
  // which maps 1 to 5 to step fields, and with the delegates set below. Moving a column means
  // changing all of these.
  stepTable = new QTableWidget(0, 7);
  stepTable->setObjectName(QStringLiteral("macros.steps"));
  stepTable->setHorizontalHeaderLabels({QStringLiteral("#"), QStringLiteral("Delay (ms)"),
                                        QStringLiteral("Function"), QStringLiteral("Input"),
                                        QStringLiteral("Value"), QStringLiteral("Other Parameters"),
                                        QStringLiteral("Resolves To")});
  stepTable->verticalHeader()->hide();
  stepTable->verticalHeader()->setDefaultSectionSize(22);
  stepTable->setSelectionBehavior(QAbstractItemView::SelectRows);
  stepTable->setSelectionMode(QAbstractItemView::SingleSelection);
  stepTable->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                             QAbstractItemView::EditKeyPressed);
  const int widths[] = {34, 76, 170, 140, 110, 140};
  for (int c = 0; c < 6; ++c) stepTable->setColumnWidth(c, widths[c]);
  stepTable->horizontalHeader()->setStretchLastSection(true);
  // A delay it cannot read gives way to the delay the step keeps.
  stepTable->setItemDelegateForColumn(
      1,
      new CheckedCellDelegate(
          [](const QModelIndex&, const QString& text) { return delayRefusal(text); }, stepTable));
  stepTable->setItemDelegateForColumn(2, new ComboDelegate([] { return allFunctionNames(); }, stepTable));
  stepTable->setItemDelegateForColumn(3, new ComboDelegate(&inputTitles, stepTable));
  column->addWidget(stepTable, 1);

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(6);
  const auto button = [buttons](const QString& text, const char* name, const QString& tip = QString()) {
    auto* b = new Btn(text, tip);
    b->setObjectName(QLatin1String(name));
    buttons->addWidget(b);
    return b;
  };
  Btn* add = button(QStringLiteral("Add Step"), "macros.step.add");
  Btn* remove = button(QStringLiteral("Remove Step"), "macros.step.remove");
  Btn* up = button(QString(), "macros.step.up", QStringLiteral("Move up"));
  up->setIcon(icon(QStringLiteral("up"), QColor(0xD8, 0xDA, 0xDD), 16));
  Btn* down = button(QString(), "macros.step.down", QStringLiteral("Move down"));
  down->setIcon(icon(QStringLiteral("down"), QColor(0xD8, 0xDA, 0xDD), 16));
  Btn* run = button(QStringLiteral("Run Step"), "macros.step.run", QStringLiteral("Run the selected step now (test)"));
  buttons->addStretch(1);
  stepInfo = new QLabel;
  stepInfo->setStyleSheet(QStringLiteral("color:#AEB4BA;"));
  buttons->addWidget(stepInfo);
  column->addLayout(buttons);

  // itemChanged is raised by the program's own changes to a cell too, not just by the user's. Code
  // that draws cells therefore sets `loading` first, or drawing a row would be stored as an edit.
  connect(stepTable, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) { cellEdited(item); });
  connect(add, &QPushButton::clicked, this, [this] { addStep(); });
  connect(remove, &QPushButton::clicked, this, [this] { removeStep(); });
  connect(up, &QPushButton::clicked, this, [this] { moveStep(-1); });
  connect(down, &QPushButton::clicked, this, [this] { moveStep(1); });
  connect(run, &QPushButton::clicked, this, [this] { runStep(); });
  return box;
}

// Creates the item on first use and afterwards touches only what differs, so redrawing an
// unchanged cell raises no itemChanged. Callers hold `loading` set around it and may style the
// item it returns.
QTableWidgetItem* MacroWindow::setCell(int row, int column, const QString& text, bool editable) {
  QTableWidgetItem* item = stepTable->item(row, column);
  if (!item) {
    item = new QTableWidgetItem;
    stepTable->setItem(row, column, item);
  }
  if (item->text() != text) item->setText(text);
  Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
  if (editable) flags |= Qt::ItemIsEditable;
  if (item->flags() != flags) item->setFlags(flags);
  return item;
}

// Redraws the whole table from the selected macro. Needed when rows are added, removed or moved,
// or another macro is shown; a change inside one row needs only renderStep.
void MacroWindow::reloadSteps() {
  Macro* m = selected();
  versionSeen = Macros::get().dataVersion;
  // The Resolves To column depends on the production's inputs as well as on the macro, so the
  // state of both is noted with each redraw.
  inputsSeen = inputsSignature();
  // The earlier value is put back at the end, not false: renderStep runs inside this method and
  // does the same, and clearing the flag there would let the remaining rows count as user edits.
  const bool was = loading;
  loading = true;
  int select = -1;
  // A row asked for by addStep, removeStep or moveStep comes first; otherwise the current row is
  // kept, but only while the same macro is shown. The request is used once and then cleared.
  if (pendingRow >= 0) select = pendingRow;
  else if (shownId == selectedId) select = stepTable->currentRow();
  pendingRow = -1;
  shownId = selectedId;
  const int rows = m ? static_cast<int>(m->steps.size()) : 0;
  stepTable->setRowCount(rows);
  for (int r = 0; r < rows; ++r) renderStep(r);
  if (select >= 0 && select < rows) stepTable->selectRow(select);
  {
    // `loading` guards only the table's cells, so the loop box needs its signals blocked, or
    // showing another macro's setting would look like a click on it.
    const QSignalBlocker block(loopBox);
    loopBox->setChecked(m && m->loop);
    loopBox->setEnabled(m != nullptr);
  }
  stepTable->setEnabled(m != nullptr);
  loading = was;
  // The store's revision counts up from 0, so -1 equals none of its values when refresh runs.
  revisionSeen = -1;
  refresh();
}

// Also called from zero timers after an edit, when the selection or the list may have changed, so
// the row is checked against both the macro and the table.
void MacroWindow::renderStep(int row) {
  Macro* m = selected();
  if (!m || row < 0 || row >= static_cast<int>(m->steps.size()) || row >= stepTable->rowCount()) return;
  const MacroStep& step = m->steps[row];
  const bool was = loading;
  loading = true;
  // A step a remote caller made shows it: it runs as that caller's call.
  const QString from = QString::fromStdString(step.origin.label());
  QTableWidgetItem* number = setCell(
      row, 0, QString::number(row + 1) + (from.isEmpty() ? QString() : QStringLiteral(" \u26A0")),
      false);
  number->setTextAlignment(Qt::AlignCenter);
  if (number->toolTip() != from)
    number->setToolTip(from.isEmpty() ? QString() : QStringLiteral("Came ") + from);
  setCell(row, 1, delayText(step.delay), true)->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
  QTableWidgetItem* fn = setCell(row, 2, QString::fromStdString(step.fn), true);
  setCell(row, 3, QString::fromStdString(step.input), true);
  setCell(row, 4, QString::fromStdString(step.value), true);
  setCell(row, 5, paramsText(step.params), true);
  const bool known = inCatalog(step.fn);
  QString resolves;
  QColor colour = kBlack;
  // The first case that applies decides: no function, unknown function, no input (the cell stays
  // blank), an input found, such as "Input 3 (Camera)", and last an input that is not found.
  if (step.fn.empty()) {
    resolves = QStringLiteral("(no function)");
    colour = kRed;
  } else if (!known) {
    resolves = QStringLiteral("Unknown function");
    colour = kRed;
  } else if (step.input.empty()) {
  } else if (const InputState* input = std::as_const(Store::get()).resolve(step.input)) {
    resolves = QStringLiteral("Input %1 (%2)").arg(input->number).arg(QString::fromStdString(input->title));
  } else {
    resolves = QStringLiteral("Input not found");
    colour = kRed;
  }
  QTableWidgetItem* target = setCell(row, 6, resolves, false);
  if (target->foreground().color() != colour) target->setForeground(colour);
  const QColor fnColour = !step.fn.empty() && !known ? kRed : kBlack;
  if (fn->foreground().color() != fnColour) fn->setForeground(fnColour);
  loading = was;
}

// Draws the number column of every row, marking the one at index `running`; an index no row has,
// such as -1, clears the mark. `loading` is needed here because colours and text both raise
// itemChanged.
void MacroWindow::markRunningStep(int running) {
  const bool was = loading;
  loading = true;
  for (int r = 0; r < stepTable->rowCount(); ++r) {
    QTableWidgetItem* item = stepTable->item(r, 0);
    if (!item) continue;
    if (r == running) {
      item->setBackground(QColor(0x0B, 0x7A, 0x0B));
      item->setForeground(QColor(0xFF, 0xFF, 0xFF));
      item->setText(QStringLiteral("\u25B6 %1").arg(r + 1));
    } else {
      item->setBackground(Qt::transparent);
      item->setForeground(kBlack);
      item->setText(QString::number(r + 1));
    }
  }
  loading = was;
}

QString MacroWindow::stepSummary() {
  Macro* m = selected();
  if (!m) return {};
  double total = 0;
  // Delays that are negative or not a number add nothing. Steps of 0, 1000 and 1500 ms give "3
  // steps · 2.5 s".
  for (const MacroStep& s : m->steps) total += s.delay > 0 ? s.delay : 0;
  return QStringLiteral("%1 step%2 \u00B7 %3 s")
      .arg(m->steps.size())
      .arg(m->steps.size() == 1 ? QString() : QStringLiteral("s"))
      .arg(total / 1000.0, 0, 'f', 1);
}

// The path by which the table's edits reach the store: change the macro, save the list, then note
// the new dataVersion. Noting it before the save would miss the increment save makes, and the
// window's own edit would look like someone else's. `change` may leave the macro as it is; save
// then counts a version but writes no settings.
void MacroWindow::editSelected(const std::function<void(Macro&)>& change, bool reload) {
  Macro* m = selected();
  if (!m) return;
  change(*m);
  Macros::get().save();
  versionSeen = Macros::get().dataVersion;
  if (reload) reloadSteps();
}

void MacroWindow::cellEdited(QTableWidgetItem* item) {
  if (loading || !item) return;
  const int row = item->row();
  const int column = item->column();
  const QString text = item->text().trimmed();
  // A Value the step's function would refuse when the step runs is refused
  // here, in the function's words, and the cell shows the step as it was.
  if (const Macro* m = selected();
      m && (column == 2 || column == 4) && row >= 0 && row < static_cast<int>(m->steps.size())) {
    const MacroStep& step = m->steps[row];
    // Function and Value are judged as a pair, the edited one from the cell and the other from the
    // step. Choosing a new function is thus refused when the Value already there does not suit it.
    const std::string fn = column == 2 ? canonicalFunction(text.toStdString()) : step.fn;
    const std::string value = column == 4 ? text.toStdString() : step.value;
    if (const std::string why = storedValueRefusal(fn, value); !why.empty()) {
      showFieldToast(QString::fromStdString(fn + ": " + why), 3000, stepTable);
      // The redraw waits until the running itemChanged has been handled, then puts the step's
      // stored text back over the refused one.
      QTimer::singleShot(0, this, [this, row] { renderStep(row); });
      return;
    }
  }
  editSelected(
      [&](Macro& m) {
        if (row < 0 || row >= static_cast<int>(m.steps.size())) return;
        MacroStep& step = m.steps[row];
        switch (column) {
          case 1: step.delay = parseDelay(text); break;
          case 2: step.fn = canonicalFunction(text.toStdString()); break;
          case 3: step.input = text.toStdString(); break;
          case 4: step.value = text.toStdString(); break;
          case 5: step.params = parseParams(text); break;
          default: break;
        }
      },
      false);
  // The stored form can differ from the typed one, so the row is drawn again: "500.4" becomes
  // "500", parameters come back sorted, and Resolves To follows the new function or input.
  QTimer::singleShot(0, this, [this, row] { renderStep(row); });
}

void MacroWindow::addStep() {
  editSelected(
      [this](Macro& m) {
        const int current = stepTable->currentRow();
        const int size = static_cast<int>(m.steps.size());
        // The new step goes below the current row, or to the end when there is none: of 4 steps,
        // with row 1 current, it lands at index 2. The limit to `size` keeps the insert position
        // valid.
        const int at = current >= 0 ? std::min(current + 1, size) : size;
        MacroStep step;
        step.fn = "Cut";
        // A first step starts at once; later ones wait a second after the step before them.
        step.delay = m.steps.empty() ? 0.0 : 1000.0;
        m.steps.insert(m.steps.begin() + at, step);
        pendingRow = at;
      },
      true);
}

void MacroWindow::removeStep() {
  editSelected(
      [this](Macro& m) {
        const int current = stepTable->currentRow();
        if (current < 0 || current >= static_cast<int>(m.steps.size())) return;
        m.steps.erase(m.steps.begin() + current);
        // The following step moves up into the same row and gets selected. Removing the last of 4
        // steps selects index 2, and removing the only one gives -1, which requests no row.
        pendingRow = std::min(current, static_cast<int>(m.steps.size()) - 1);
      },
      true);
}

// `by` is -1 for up and 1 for down. Steps swap whole, delay and origin included, and the selection
// follows the moved step; at either end of the list nothing moves.
void MacroWindow::moveStep(int by) {
  editSelected(
      [this, by](Macro& m) {
        const int current = stepTable->currentRow();
        const int target = current + by;
        const int size = static_cast<int>(m.steps.size());
        if (current < 0 || current >= size || target < 0 || target >= size) return;
        std::swap(m.steps[current], m.steps[target]);
        pendingRow = target;
      },
      true);
}

void MacroWindow::runStep() {
  Macro* m = selected();
  const int row = stepTable->currentRow();
  if (!m || row < 0 || row >= static_cast<int>(m->steps.size())) return;
  std::string error;
  // A copy, because the function being run may change the macro list, which would leave a
  // reference into it dangling.
  const MacroStep step = m->steps[row];
  // The step runs with its own origin, as in playback, so testing a remote caller's step does not
  // give it the operator's standing.
  if (runFunction(stepCall(step), &error, step.origin))
    message = QStringLiteral("Step %1 ran OK").arg(row + 1);
  else message = QStringLiteral("Step %1 failed: %2").arg(row + 1).arg(QString::fromStdString(error));
  messageMs = nowMs();
  refresh();
}

}  // namespace brv::automation
