// Making, merging and exchanging data source records: the factory of new
// records, the save rule of the editor dialog, the exchange file of the
// Data Sources window's Import and Export, and Match Names. No widgets, no
// store writes: the windows call these inside their own store updates.
#pragma once

#include <QByteArray>
#include <QString>
#include <string>
#include <utility>
#include <vector>

#include "state/production_records.h"

namespace brv {
struct InputState;
}

namespace brv::datasources {

// A fresh record of `type`: a new id, the type's options and reload
// interval, and the type name as its name, numbered ("RSS 2") when a source
// of `existing` already has that name (ignoring case).
DataSource newDataSource(const std::string& type, const std::vector<DataSource>& existing);
// The same against the production's sources.
DataSource newDataSource(const std::string& type);

// The editor's save of `edited` over the stored record: name, location,
// interval and options from the edit, the stored "bind|" entries kept;
// tables (and the clamped table index) only when `loaded`.
void mergeEditedSource(DataSource& stored, const DataSource& edited, bool loaded,
                       std::vector<DataTable> tables);

// The exchange file: {"dataSources": [...], "format", "version"}, keys in
// ascending order, two-space indent, every source without its tables.
QByteArray exportDataSources(const std::vector<DataSource>& sources);

// Largest exchange file read on import.
constexpr qint64 kMaxImportBytes = 4LL * 1024 * 1024;

struct ImportResult {
  std::vector<DataSource> added;  // ready to append, in file order
  QString error;                  // not empty: nothing may be added
};
// Reads an exchange file (or a bare array of records) against the existing
// sources: unknown types are skipped, tables dropped, missing or taken ids
// replaced by fresh ones.
ImportResult importDataSources(const QByteArray& document, const std::vector<DataSource>& existing);

// The option key that binds a title field to a column of a source.
std::string bindingKey(const std::string& inputKey, const std::string& field);

// Match Names: (binding key, column) for every unbound non-colour field of
// a title input whose name (cut at its last "." after the first character)
// equals a column of the selected table, both trimmed and lower-cased.
std::vector<std::pair<std::string, std::string>> matchNames(const DataSource& source,
                                                            const std::vector<InputState>& inputs);

}  // namespace brv::datasources
