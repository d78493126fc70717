// The dialog in which the operator sets up one data source: name, location,
// the type's options and the reload interval. "OK" loads the data once and
// stores settings and tables in one store update.
#pragma once

#include <QString>
#include <cmath>

#include "state/production_records.h"

class QWidget;

namespace brv::datasources {

// Shows the dialog modally over `parent` for a copy of `record` (`isNew`:
// not yet in the production); the id of the saved record, or empty when
// the dialog closed without saving.
QString editDataSource(QWidget* parent, DataSource record, bool isNew);

// A stored count as a spin box shows it: 0 when it is not a positive number,
// at most `top`, else its whole part.
inline int spinBoxValue(double value, int top) {
  if (!std::isfinite(value) || value <= 0) return 0;
  return value >= top ? top : static_cast<int>(value);
}

}  // namespace brv::datasources
