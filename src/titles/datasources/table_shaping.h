// The common ground of the data source loaders and dialogs: the types an
// operator can create, the loader options with their readers, turning parsed
// rows into a table and turning a table's rows into columns.
#pragma once

#include <QStringList>
#include <string>
#include <vector>

#include "state/production_records.h"

namespace brv::datasources {

using Rows = std::vector<std::vector<std::string>>;

// What one data source may hold over all its tables. A document past any of
// them fails to load (the source keeps what it had), so a small file of
// millions of empty rows can neither exhaust memory nor swell every saved
// production.
struct TableLimits {
  std::size_t rows = 50000;
  std::size_t cells = 500000;
  std::size_t bytes = std::size_t{8} << 20;  // cell text
};

// Counts what a reader builds, throwing std::runtime_error with a message
// for the operator once a limit is passed.
class TableBudget {
 public:
  explicit TableBudget(const TableLimits& limits = {}) : limits_(limits) {}
  void addCell(std::size_t bytes);
  void addRow();
  // Throws when `cells` cells of `bytes` bytes more, not counted yet, would
  // pass a limit (a row still being read).
  void checkPending(std::size_t cells, std::size_t bytes) const;
  // Counts every row and cell of `tables`.
  void addTables(const std::vector<DataTable>& tables);

 private:
  TableLimits limits_;
  std::size_t rows_ = 0, cells_ = 0, bytes_ = 0;
};

// "Excel/CSV", "Google Sheets", "JSON", "RSS", "Text", "XML", "ZoomChat".
const QStringList& dataSourceTypes();

// The option under `key` when `options` is an object holding a value of that
// JSON type there; otherwise `fallback`.
bool optionFlag(const DataSource& source, const std::string& key, bool fallback);
std::string optionText(const DataSource& source, const std::string& key, const std::string& fallback);

// Rows to a table: every row padded to the longest; with `header` the first
// row names the columns (empty names become "Column<n>"). The rows are
// moved into the table, not copied.
DataTable makeTable(const std::string& name, Rows rows, bool header);
// Each column becomes a row (see the .cpp for one-column tables).
void transposeTable(DataTable& table);

}  // namespace brv::datasources
