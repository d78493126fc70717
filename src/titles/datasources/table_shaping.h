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

// "Excel/CSV", "Google Sheets", "JSON", "RSS", "Text", "XML", "ZoomChat".
const QStringList& dataSourceTypes();

// The option under `key` when `options` is an object holding a value of that
// JSON type there; otherwise `fallback`.
bool optionFlag(const DataSource& source, const std::string& key, bool fallback);
std::string optionText(const DataSource& source, const std::string& key, const std::string& fallback);

// Rows to a table: every row padded to the longest; with `header` the first
// row names the columns (empty names become "Column<n>").
DataTable makeTable(const std::string& name, const Rows& rows, bool header);
// Each column becomes a row (see the .cpp for one-column tables).
void transposeTable(DataTable& table);

}  // namespace brv::datasources
