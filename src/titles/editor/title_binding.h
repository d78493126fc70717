// Binding title fields to data-source cells: which table, column and cell a
// binding means, the text it gives, and the one production change that
// binds (or unbinds) fields and keeps the sources' row-following entries.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "state/input_records.h"
#include "state/production_state.h"

namespace brv::titleedit {

// The source with the binding's id (the first), or null.
const DataSource* boundSource(const ProductionState& production, const DataSourceBinding& binding);
// The named table, else the source's selected table, else its first; null
// when there is none.
const DataTable* boundTable(const ProductionState& production, const DataSourceBinding& binding);
// The column a binding means for one field ("Auto" or apply-to-all: by the
// field's name, then its position among `sameKindNames`).
std::string resolveColumn(const ProductionState& production, const DataSourceBinding& binding,
                          bool applyToAll, const std::string& fieldName,
                          const std::vector<std::string>& sameKindNames);
// The cell of the column at the binding's row; empty when there is none.
std::string boundCellValue(const ProductionState& production, const DataSourceBinding& binding,
                           const std::string& column);
// The format ("{0}" when empty) with every "{0}" replaced by the value.
std::string formatBoundValue(const std::string& format, const std::string& value);

struct FieldBindingPlan {
  std::string fieldName;
  std::string column;
  std::string value;
  bool keepText = false;
};

// The option key by which a source writes its selected row into a field.
std::string optionBindingKey(const std::string& inputKey, const std::string& fieldName);

// Binds (sourceId not empty) or unbinds the targets in one production
// change marked unsaved. A source whose options are not a JSON object counts
// as having none.
void commitFieldBinding(const std::string& inputKey, const std::vector<std::string>& targets,
                        const std::vector<FieldBindingPlan>& plans, const std::string& sourceId,
                        const std::string& tableName, const std::string& row,
                        const std::string& format, bool followsSelectedTable);
// The same change on a production, for callers that hold one.
void applyFieldBinding(ProductionState& production, const std::string& inputKey,
                       const std::vector<std::string>& targets,
                       const std::vector<FieldBindingPlan>& plans, const std::string& sourceId,
                       const std::string& tableName, const std::string& row,
                       const std::string& format, bool followsSelectedTable);

}  // namespace brv::titleedit
