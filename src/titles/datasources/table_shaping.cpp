/*
 * Turns parsed rows into tables within the limits a caller sets, and reads the loader options. A
 * reader counts cells and rows through TableBudget as it builds them, so an oversized document
 * stops by exception partway through. makeTable() then squares the rows off and names the columns,
 * and transposeTable() can turn the result on its side.
 */
#include "titles/datasources/table_shaping.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace brv::datasources {

const QStringList& dataSourceTypes() {
  static const QStringList types{"Excel/CSV", "Google Sheets", "JSON", "RSS", "Text", "XML", "ZoomChat"};
  return types;
}

// A value of another JSON type counts as missing: a flag stored as the string "true" gives
// `fallback`.
bool optionFlag(const DataSource& source, const std::string& key, bool fallback) {
  if (!source.options.is_object()) return fallback;
  const auto it = source.options.find(key);
  return it != source.options.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

std::string optionText(const DataSource& source, const std::string& key, const std::string& fallback) {
  if (!source.options.is_object()) return fallback;
  const auto it = source.options.find(key);
  return it != source.options.end() && it->is_string() ? it->get<std::string>() : fallback;
}

// Tests without counting, so a row still being read can be measured again as it grows. Reaching a
// limit is allowed: with 499,999 of 500,000 cells counted, one more passes and two throw.
void TableBudget::checkPending(std::size_t cells, std::size_t bytes) const {
  if (cells_ + cells > limits_.cells)
    throw std::runtime_error("The data source has more than " + std::to_string(limits_.cells) + " cells");
  if (bytes_ + bytes > limits_.bytes)
    throw std::runtime_error("The data source has more than " + std::to_string(limits_.bytes >> 20) +
                             " MB of text");
}

void TableBudget::addCell(std::size_t bytes) {
  checkPending(1, bytes);
  ++cells_;
  bytes_ += bytes;
}

void TableBudget::addRow() {
  if (++rows_ > limits_.rows)
    throw std::runtime_error("The data source has more than " + std::to_string(limits_.rows) + " rows");
}

// Column names count as cells but not as a row; table names are not counted.
void TableBudget::addTables(const std::vector<DataTable>& tables) {
  for (const DataTable& table : tables) {
    for (const std::string& column : table.columns) addCell(column.size());
    for (const auto& row : table.rows) {
      addRow();
      for (const std::string& cell : row) addCell(cell.size());
    }
  }
}

// With `header`, the rows {a, ""} and {1, 2, 3} give the columns a, Column2, Column3 and one row.
// No rows at all give a table with only its name, whatever `header` says.
DataTable makeTable(const std::string& name, Rows rows, bool header) {
  DataTable table;
  table.name = name;
  size_t count = 0;
  for (const auto& row : rows) count = std::max(count, row.size());
  if (rows.empty()) return table;
  size_t first = 0;
  if (header) {
    table.columns = rows.front();
    table.columns.resize(count);
    for (size_t i = 0; i < count; ++i)
      if (table.columns[i].empty()) table.columns[i] = "Column" + std::to_string(i + 1);
    first = 1;
  } else {
    for (size_t i = 0; i < count; ++i) table.columns.push_back("Column" + std::to_string(i + 1));
  }
  table.rows.reserve(rows.size() - first);
  for (size_t r = first; r < rows.size(); ++r) {
    table.rows.push_back(std::move(rows[r]));
    table.rows.back().resize(count);
    // A row padded takes no room past its cells.
    table.rows.back().shrink_to_fit();
  }
  return table;
}

// Columns A, B with rows {1, 2}, {3, 4} become columns Column, Row1, Row2 with rows {A, 1, 3}, {B,
// 2, 4}. The result is built apart because the old cells are read until the end.
void transposeTable(DataTable& table) {
  const size_t n = table.rows.size();
  DataTable out;
  out.name = table.name;
  if (table.columns.size() >= 2) {
    out.columns.push_back("Column");
    for (size_t r = 0; r < n; ++r) out.columns.push_back("Row" + std::to_string(r + 1));
    for (size_t c = 0; c < table.columns.size(); ++c) {
      std::vector<std::string> row{table.columns[c]};
      for (const auto& old : table.rows) row.push_back(c < old.size() ? old[c] : std::string());
      out.rows.push_back(std::move(row));
    }
  } else if (n > 0) {
    // One column (or none): its cells side by side in one row.
    const std::string base = table.columns.empty() ? "Column" : table.columns.front();
    // A column Name with the cells x and y gives the columns Name1, Name2 and the single row {x,
    // y}.
    std::vector<std::string> row;
    for (size_t r = 0; r < n; ++r) {
      out.columns.push_back(base + std::to_string(r + 1));
      row.push_back(table.rows[r].empty() ? std::string() : table.rows[r].front());
    }
    out.rows.push_back(std::move(row));
  }
  table = std::move(out);
}

}  // namespace brv::datasources
