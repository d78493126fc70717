// The dialog in which the operator sets up one data source: name, location,
// the type's options and the reload interval. "OK" loads the data once and
// stores settings and tables in one store update.
#pragma once

#include <QString>

#include "state/production_records.h"

class QWidget;

namespace brv::datasources {

// Shows the dialog modally over `parent` for a copy of `record` (`isNew`:
// not yet in the production); the id of the saved record, or empty when
// the dialog closed without saving.
QString editDataSource(QWidget* parent, DataSource record, bool isNew);

}  // namespace brv::datasources
