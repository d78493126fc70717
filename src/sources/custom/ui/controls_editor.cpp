/*
 * Turns the stored JSON list of added controls into table rows and back again. editControls fills
 * the table from the "controls" array in the input's params, one addControlRow per element, and
 * nothing is stored until OK, which sends the result of controlsFromTable to patch. cellRefusal
 * judges text twice: in the delegate while a cell is edited, and again on OK, because a row's type
 * can change after its default was typed. The number readers turn unreadable text into 0, so this
 * check is what stops a typing error from being stored as 0.
 */
#include "sources/custom/ui/controls_editor.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cmath>

#include "sources/custom/control_model.h"
#include "ui/kit/button.h"
#include "ui/kit/checked_cells.h"
#include "ui/kit/modal.h"
#include "ui/kit/toast.h"
#include "ui/kit/window.h"

namespace brv::custom {

namespace {

using nlohmann::json;

// The order must match the header labels set in editControls. kColumns stays last so that its
// value is the number of columns.
enum Column { kName, kType, kLabel, kGroup, kMin, kMax, kStep, kDefault, kColumns };

QString numberText(double v) { return QString::number(v, 'g', 6); }

// A cell that has no item reads as empty text, the same as a cell holding only spaces.
QString cellText(const QTableWidget& table, int row, int column) {
  const QTableWidgetItem* item = table.item(row, column);
  return item ? item->text().trimmed() : QString();
}

double cellNumber(const QTableWidget& table, int row, int column) {
  bool ok = false;
  const double v = cellText(table, row, column).toDouble(&ok);
  return ok && std::isfinite(v) ? v : 0.0;
}

double textNumber(const QString& text) {
  bool ok = false;
  const double v = text.trimmed().toDouble(&ok);
  return ok && std::isfinite(v) ? v : 0.0;
}

// Tells a real "0" from text that textNumber would turn into 0. Empty text is no number here,
// which is why cellRefusal lets empty cells through before it asks.
bool readsAsNumber(const QString& text) {
  bool ok = false;
  const double v = text.trimmed().toDouble(&ok);
  return ok && std::isfinite(v);
}

// The type sits in a combo box set as the cell's widget, not in a table item, so cellText cannot
// read it. A row without that box counts as a knob.
QString rowType(const QTableWidget& table, int row) {
  const auto* typeList = qobject_cast<const QComboBox*>(table.cellWidget(row, kType));
  return typeList ? typeList->currentText() : QStringLiteral("knob");
}

// Why `typed` cannot go into a cell of the table: a range or step that is
// no number, or a default its row's type cannot read. An empty cell is
// taken (its number is 0).
QString cellRefusal(const QTableWidget& table, int row, int column, const QString& typed) {
  const QString cell = typed.trimmed();
  if (cell.isEmpty()) return {};
  if (column == kMin || column == kMax || column == kStep) {
    if (readsAsNumber(cell)) return {};
    // The column's own title goes into the message, for example "Invalid Min: type a number, such
    // as 0.5".
    const QTableWidgetItem* header = table.horizontalHeaderItem(column);
    return "Invalid " + (header ? header->text() : QStringLiteral("number")) +
           ": type a number, such as 0.5";
  }
  if (column != kDefault) return {};
  // The type is read at the moment of the check, so the same text can pass for a text control and
  // be refused once the row is switched to a knob.
  const QString type = rowType(table, row);
  if ((type == "knob" || type == "slider" || type == "number") && !readsAsNumber(cell))
    return "Invalid default: a " + type + " takes a number, such as 0.5";
  // Empty pieces are kept on purpose: "0.5," splits into "0.5" and "", and the empty second piece
  // is refused. "0.5, 0.5" passes because readsAsNumber trims each piece.
  const QStringList pieces = cell.split(',');
  if (type == "xy" &&
      (pieces.size() != 2 || !readsAsNumber(pieces[0]) || !readsAsNumber(pieces[1])))
    return QStringLiteral("Invalid default: an xy control takes two numbers, such as 0.5, 0.5");
  // Toggle, button, text, choice and color rows take any text in this column.
  return {};
}

QString text(const json& control, const char* key) {
  const auto it = control.find(key);
  return it != control.end() && it->is_string() ? QString::fromStdString(it->get<std::string>())
                                                : QString();
}

// `otherwise` is shown when the key is missing or holds something other than a number.
QString numberCell(const json& control, const char* key, const char* otherwise) {
  const auto it = control.find(key);
  return it != control.end() && it->is_number() ? numberText(it->get<double>())
                                                : QString::fromLatin1(otherwise);
}

// One column serves two purposes: a choice shows its options here and the other types show their
// default. The spellings must stay readable for controlsFromTable, which parses this text again on
// OK.
QString defaultCell(const json& control) {
  const auto options = control.find("options");
  // A choice that has no "options" key falls through and shows its default, if it has one.
  if (text(control, "type") == QLatin1String("choice") && options != control.end()) {
    QStringList pieces;
    if (options->is_array())
      for (const json& o : *options)
        if (o.is_string()) pieces << QString::fromStdString(o.get<std::string>());
    return pieces.join(QStringLiteral(", "));
  }
  const auto value = control.find("default");
  if (value == control.end()) return {};
  if (value->is_string()) return QString::fromStdString(value->get<std::string>());
  if (value->is_boolean()) return value->get<bool>() ? QStringLiteral("on") : QStringLiteral("off");
  // An xy default such as [0.25, 0.75] becomes "0.25, 0.75".
  if (value->is_array() && value->size() == 2 && (*value)[0].is_number() && (*value)[1].is_number())
    return numberText((*value)[0].get<double>()) + QStringLiteral(", ") +
           numberText((*value)[1].get<double>());
  if (value->is_number()) return numberText(value->get<double>());
  return {};
}

}  // namespace

const QStringList& controlTypes() {
  // "knob" has to stay first: addControlRow falls back to index 0 for a type it does not know, and
  // rowType falls back to "knob" by name.
  static const QStringList types{"knob", "slider", "number", "toggle", "button",
                                 "text", "choice", "color",  "xy"};
  return types;
}

void addControlRow(QTableWidget& table, const json& control) {
  const int row = table.rowCount();
  table.insertRow(row);
  // The table takes ownership of each item it is given.
  const auto set = [&](int column, const QString& value) {
    table.setItem(row, column, new QTableWidgetItem(value));
  };
  set(kName, text(control, "name"));
  set(kLabel, text(control, "label"));
  set(kGroup, text(control, "group"));
  auto* type = new QComboBox;
  type->addItems(controlTypes());
  const QString wanted = text(control, "type");
  // indexOf gives -1 for a missing or unknown type; the maximum with 0 turns that into the first
  // entry, so the box is never left without a selection.
  type->setCurrentIndex(std::max<qsizetype>(0, controlTypes().indexOf(wanted)));
  table.setCellWidget(row, kType, type);
  set(kMin, numberCell(control, "min", "0"));
  set(kMax, numberCell(control, "max", "1"));
  set(kStep, numberCell(control, "step", "0"));
  set(kDefault, defaultCell(control));
}

json controlsFromTable(const QTableWidget& table) {
  json list = json::array();
  for (int row = 0; row < table.rowCount(); ++row) {
    const QString name = cellText(table, row, kName);
    // Clearing a row's name is thus another way to drop its control on OK.
    if (name.isEmpty()) continue;
    const QString type = rowType(table, row);
    const QString label = cellText(table, row, kLabel);
    const QString cell = cellText(table, row, kDefault);
    // These four fields are written for each type; an empty label is replaced by the name. A
    // button gets nothing beyond them.
    json c{{"name", name.toStdString()},
           {"type", type.toStdString()},
           {"label", (label.isEmpty() ? name : label).toStdString()},
           {"group", cellText(table, row, kGroup).toStdString()}};
    // Min, max and step are stored for these three types only, so what the cells of another type's
    // row hold is left out.
    if (type == "knob" || type == "slider" || type == "number") {
      c["min"] = cellNumber(table, row, kMin);
      c["max"] = cellNumber(table, row, kMax);
      c["step"] = cellNumber(table, row, kStep);
      c["default"] = textNumber(cell);
    } else if (type == "toggle") {
      // "on" and "true" in any case, or "1", mean on. Other text, including an empty cell, means
      // off.
      c["default"] = cell.compare(QLatin1String("on"), Qt::CaseInsensitive) == 0 ||
                     cell.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || cell == "1";
    } else if (type == "choice") {
      json options = json::array();
      // "a, b,,c" gives the options "a", "b" and "c": the empty piece between the two commas is
      // skipped and the spaces are trimmed.
      for (const QString& piece : cell.split(',', Qt::SkipEmptyParts))
        options.push_back(piece.trimmed().toStdString());
      c["options"] = options;
    } else if (type == "xy") {
      const QStringList pieces = cell.split(',', Qt::SkipEmptyParts);
      // Anything but two pieces, such as an empty cell, gives the middle of the pad.
      c["default"] = pieces.size() == 2
                         ? json::array({textNumber(pieces[0]), textNumber(pieces[1])})
                         : json::array({0.5, 0.5});
    } else if (type == "text") {
      c["default"] = cell.toStdString();
    } else if (type == "color") {
      c["default"] = cell.isEmpty() ? std::string("#FFFFFF") : cell.toStdString();
    }
    list.push_back(std::move(c));
  }
  return list;
}

void editControls(const std::string& key, QWidget* parent) {
  auto* window = new Window(QStringLiteral("Custom Controls"), 760, 420, parent, false);
  auto* note = new QLabel(QStringLiteral(
      "Controls you add here appear in the control panel next to the ones the script declares; "
      "the script reads them as f.ctl[\"name\"]. A control with the name of a declared one "
      "replaces it (another range, another type)."));
  note->setWordWrap(true);
  note->setStyleSheet(QStringLiteral("color:#D8DADD;"));
  window->bodyLayout->addWidget(note);
  auto* table = new QTableWidget(0, kColumns);
  table->setObjectName(QStringLiteral("customControls"));
  table->setHorizontalHeaderLabels(
      {"Name", "Type", "Label", "Group", "Min", "Max", "Step", "Default / Options"});
  table->horizontalHeader()->setStretchLastSection(true);
  table->verticalHeader()->hide();
  table->setStyleSheet(QStringLiteral(
      "QTableWidget{background:#FFFFFF;color:#000;gridline-color:#D0D0D0;} "
      "QHeaderView::section{background:#E8E8E8;color:#000;border:1px solid #C8C8C8;padding:3px;} "
      "QTableWidget QLineEdit{background:#fff;color:#000;} "
      "QComboBox{background:#fff;color:#000;}"));
  // A number it cannot read gives way to what the cell holds.
  table->setItemDelegate(new CheckedCellDelegate(
      [table](const QModelIndex& index, const QString& typed) {
        return cellRefusal(*table, index.row(), index.column(), typed);
      },
      table));
  window->bodyLayout->addWidget(table, 1);
  const json params = paramsOf(key);
  // An element that is not an object still gets a row, filled from an empty object. That row has
  // no name, so it is not written back unless the operator gives it one.
  if (const auto it = params.find("controls"); it != params.end() && it->is_array())
    for (const json& c : *it) addControlRow(*table, c.is_object() ? c : json::object());

  Btn* add = window->addFooterButton(QStringLiteral("Add Control"), false, true);
  Btn* remove = window->addFooterButton(QStringLiteral("Remove"), false, true);
  Btn* ok = window->addFooterButton(QStringLiteral("OK"), true);
  Btn* cancel = window->addFooterButton(QStringLiteral("Cancel"));
  QObject::connect(add, &QPushButton::clicked, window, [table] {
    // The suggested name counts the rows: with two rows in the table the new one is called
    // "control3".
    addControlRow(*table, json{{"name", "control" + std::to_string(table->rowCount() + 1)},
                               {"type", "knob"}});
    // The new row is the last one; its name cell opens for typing at once so that the suggestion
    // can be replaced.
    const int last = table->rowCount() - 1;
    table->setCurrentCell(last, kName);
    table->editItem(table->item(last, kName));
  });
  QObject::connect(remove, &QPushButton::clicked, window, [table] {
    // currentRow is -1 when no cell is current, and then there is nothing to remove.
    if (table->currentRow() >= 0) table->removeRow(table->currentRow());
  });
  QObject::connect(ok, &QPushButton::clicked, window, [window, table, key] {
    // A cell its row's type (since changed) cannot read keeps the dialog
    // open on that cell.
    for (int row = 0; row < table->rowCount(); ++row)
      for (int column : {kMin, kMax, kStep, kDefault})
        if (const QString why = cellRefusal(*table, row, column, cellText(*table, row, column));
            !cellText(*table, row, kName).isEmpty() && !why.isEmpty()) {
          table->setCurrentCell(row, column);
          showToast(why, 3000, window);
          return;
        }
    // The array is written whole, also when it is empty, so that rows removed from the table
    // disappear from the stored list too.
    patch(key, json{{"controls", controlsFromTable(*table)}}, true);
    window->accept();
  });
  QObject::connect(cancel, &QPushButton::clicked, window, &QDialog::reject);
  runModal(*window);
  // OK and Cancel only end the modal run; the window and the table in it are freed here in both
  // cases, once the event loop gets to it.
  window->deleteLater();
}

}  // namespace brv::custom
