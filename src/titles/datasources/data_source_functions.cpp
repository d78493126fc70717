/*
 * Runs the named data source functions against the DataSources registry. The call's "Value" is
 * resolved to a source first, then the name is looked up in a static table of flag changes, which
 * go through edit, or matched to a row move, which goes through step or select and so also refills
 * the bound title fields.
 */
#include "titles/datasources/data_source_functions.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <map>

#include "titles/datasources/data_sources.h"
#include "state/api_error.h"

namespace brv::datasources {
namespace {

using Change = std::function<void(DataSource&)>;

const std::map<std::string, Change>& switches() {
  static const std::map<std::string, Change> table{
      {"DataSourceAutoNextOn", [](DataSource& s) { s.autoNext = true, s.paused = false; }},
      {"DataSourceAutoNextOff", [](DataSource& s) { s.autoNext = false; }},
      {"DataSourceAutoNextOnOff", [](DataSource& s) { s.autoNext = !s.autoNext; }},
      {"DataSourcePlay", [](DataSource& s) { s.paused = false; }},
      {"DataSourcePause", [](DataSource& s) { s.paused = true; }},
      {"DataSourcePlayPause", [](DataSource& s) { s.paused = !s.paused; }},
  };
  return table;
}

// The third comma part is used as a zero-based index: "Scores,Sheet1,4" gives 4, the fifth row. A
// missing or non-numeric part gives 0.
int rowOf(const std::string& value) {
  const QStringList parts = QString::fromStdString(value).split(',');
  if (parts.size() < 3) return 0;
  bool ok = false;
  const int row = parts[2].trimmed().toInt(&ok, 10);
  return ok ? row : 0;
}

}  // namespace

bool handleDataSourceFunction(const std::string& name, const FunctionCall& call) {
  if (!name.starts_with("DataSource")) return false;
  const std::string value = call.get("Value");
  DataSources& registry = DataSources::instance();
  // This lookup also switches the source's selected table when the value names another one, so the
  // row moves below act on that table.
  const auto id = registry.byNameTable(value);
  if (!id) throw ApiError("Data Source not found: " + value);
  if (const auto it = switches().find(name); it != switches().end()) {
    registry.edit(*id, it->second, true);
    return true;
  }
  if (name == "DataSourceNextRow") {
    registry.step(*id, 1);
  } else if (name == "DataSourcePreviousRow") {
    registry.step(*id, -1);
  } else if (name == "DataSourceSelectRow") {
    registry.select(*id, rowOf(value));
  } else {
    return false;
  }
  return true;
}

}  // namespace brv::datasources
