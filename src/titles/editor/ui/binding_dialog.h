// The dialog that binds one title field (or all fields of its kind) to a
// cell of one of the production's data sources.
#pragma once

#include <string>

class QWidget;

namespace brv::titleedit {

// Runs the dialog modally for the field `fieldName` of the title input.
void dataSourceDialog(QWidget* parent, const std::string& inputKey, const std::string& fieldName);

}  // namespace brv::titleedit
