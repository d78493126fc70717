/*
 * Resolves a field's binding step by step, from source to table to column to cell to formatted
 * text, and writes bindings into a production. The lookups only read the production they are given
 * and answer with null or empty text when a step finds nothing. Writing works from plans whose
 * column and value are already worked out, and also keeps the per-source option entries in step
 * with the fields.
 */
#include "titles/editor/title_binding.h"

#include <QRegularExpression>
#include <QString>
#include <cctype>
#include <cstdlib>

#include "app/store.h"

namespace brv::titleedit {
namespace {

bool sameIgnoringCase(const std::string& a, const std::string& b) {
  return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive) == 0;
}

// The integer at the start of a row text (blanks and a sign allowed).
long leadingInteger(const std::string& text) {
  // " 12abc" gives 12, "-3" gives -3, and text without leading digits gives 0.
  std::size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long n = 0;
  // The limit on n stops reading after nine significant digits, so the result is at most 999999999
  // and fits a 32-bit long.
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) && n < 100000000)
    n = n * 10 + (text[i++] - '0');
  return negative ? -n : n;
}

}  // namespace

const DataSource* boundSource(const ProductionState& production, const DataSourceBinding& binding) {
  for (const DataSource& source : production.dataSources)
    if (source.id == binding.id) return &source;
  return nullptr;
}

// The pointer leads into the production's own tables, so it must not outlive the production or a
// change to its sources.
const DataTable* boundTable(const ProductionState& production, const DataSourceBinding& binding) {
  const DataSource* source = boundSource(production, binding);
  if (!source || source->tables.empty()) return nullptr;
  for (const DataTable& table : source->tables)
    if (table.name == binding.table) return &table;
  if (source->selectedTable >= 0 && source->selectedTable < int(source->tables.size()))
    return &source->tables[source->selectedTable];
  return &source->tables.front();
}

std::string resolveColumn(const ProductionState& production, const DataSourceBinding& binding,
                          bool applyToAll, const std::string& fieldName,
                          const std::vector<std::string>& sameKindNames) {
  const DataTable* table = boundTable(production, binding);
  if (!table) return {};
  // An explicit column is returned without checking that the table has it; boundCellValue then
  // gives empty text for an unknown one.
  if (binding.column != "Auto" && !applyToAll) return binding.column;
  if (table->columns.empty()) return {};
  static const QRegularExpression suffix("\\.(Text|Source|Fill\\.Color)$",
                                         QRegularExpression::CaseInsensitiveOption);
  // "Name.Text" is compared as "Name" first, so it finds a column "name"; the full field name is
  // tried only after that.
  const std::string layer = QString::fromStdString(fieldName).remove(suffix).toStdString();
  for (const std::string& column : table->columns)
    if (sameIgnoringCase(column, layer)) return column;
  for (const std::string& column : table->columns)
    if (sameIgnoringCase(column, fieldName)) return column;
  // No name matched, so the field's position decides: the second of `sameKindNames` gets the
  // second column. A field missing from the list, or one placed past the last column, gets the
  // first column.
  std::size_t index = 0;
  for (std::size_t i = 0; i < sameKindNames.size(); ++i)
    if (sameKindNames[i] == fieldName) {
      index = i;
      break;
    }
  return index < table->columns.size() ? table->columns[index] : table->columns.front();
}

std::string boundCellValue(const ProductionState& production, const DataSourceBinding& binding,
                           const std::string& column) {
  const DataSource* source = boundSource(production, binding);
  const DataTable* table = boundTable(production, binding);
  if (!source || !table) return {};
  int col = -1;
  // This comparison is case-sensitive, unlike the one in resolveColumn, which hands back the
  // table's own spelling for a name match. Of two columns with the same name the first wins.
  for (std::size_t i = 0; i < table->columns.size(); ++i)
    if (table->columns[i] == column) {
      col = int(i);
      break;
    }
  if (col < 0) return {};
  long row = 0;
  if (binding.row == "Selected") {
    row = source->selectedRow;
    if (row < 0) return {};
  } else {
    // Row texts count from 1: "3" reads index 2, while "1", "0", negative numbers and text without
    // a number all read the first row.
    const long n = leadingInteger(binding.row);
    row = n < 2 ? 0 : n - 1;
  }
  if (row >= long(table->rows.size())) return {};
  const auto& cells = table->rows[row];
  // A row may hold fewer cells than the table has columns; the missing ones read as empty.
  return col < int(cells.size()) ? cells[col] : std::string();
}

std::string formatBoundValue(const std::string& format, const std::string& value) {
  const std::string f = format.empty() ? "{0}" : format;
  std::string out;
  std::size_t pos = 0;
  while (true) {
    // The search goes on behind the placeholder in the format, so a "{0}" inside the value itself
    // is not replaced again. "{0} pts" with "12" gives "12 pts".
    const std::size_t hit = f.find("{0}", pos);
    if (hit == std::string::npos) break;
    out += f.substr(pos, hit - pos) + value;
    pos = hit + 3;
  }
  return out + f.substr(pos);
}

std::string optionBindingKey(const std::string& inputKey, const std::string& fieldName) {
  return "bind|" + inputKey + "|" + fieldName;
}

void applyFieldBinding(ProductionState& production, const std::string& inputKey,
                       const std::vector<std::string>& targets,
                       const std::vector<FieldBindingPlan>& plans, const std::string& sourceId,
                       const std::string& tableName, const std::string& row,
                       const std::string& format, bool followsSelectedTable) {
  InputState* input = nullptr;
  for (InputState& candidate : production.inputs)
    if (candidate.key == inputKey) input = &candidate;
  if (!input || !input->gt) return;
  // Old entries are removed from all sources before any new one is written, so a field moved to
  // another source is no longer tied to the former one. This covers every target, including those
  // without a plan.
  for (DataSource& source : production.dataSources) {
    if (!source.options.is_object()) continue;
    for (const std::string& name : targets) source.options.erase(optionBindingKey(inputKey, name));
  }
  for (const FieldBindingPlan& plan : plans) {
    for (TitleField& field : input->gt->fields) {
      if (field.name != plan.fieldName) continue;
      // Unbinding drops only the binding; the field keeps the text it last showed.
      if (sourceId.empty()) {
        field.dataSource.reset();
        continue;
      }
      field.dataSource = DataSourceBinding{sourceId, tableName, plan.column, row, format};
      // The text stays as it was when the plan asks for that or no column was found, though the
      // binding itself is stored either way.
      if (!plan.column.empty() && !plan.keepText) field.value = plan.value;
      // Only a binding to the selected row gets an entry; a fixed row number has no selection to
      // follow.
      if (row == "Selected" && followsSelectedTable && !plan.column.empty())
        for (DataSource& source : production.dataSources) {
          if (source.id != sourceId) continue;
          if (!source.options.is_object()) source.options = json::object();
          source.options[optionBindingKey(inputKey, plan.fieldName)] = plan.column;
        }
    }
  }
}

void commitFieldBinding(const std::string& inputKey, const std::vector<std::string>& targets,
                        const std::vector<FieldBindingPlan>& plans, const std::string& sourceId,
                        const std::string& tableName, const std::string& row,
                        const std::string& format, bool followsSelectedTable) {
  Store::get().update(
      [&](ProductionState& production) {
        applyFieldBinding(production, inputKey, targets, plans, sourceId, tableName, row, format,
                          followsSelectedTable);
      },
      true);
}

}  // namespace brv::titleedit
