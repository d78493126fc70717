// The "Custom Controls" dialog of a Custom input's settings tab: a table of
// the controls the operator added (they join the script's and replace a
// declared one of the same name), stored on OK.
#pragma once

#include <QStringList>
#include <nlohmann/json.hpp>
#include <string>

class QTableWidget;
class QWidget;

namespace brv::custom {

// knob, slider, number, toggle, button, text, choice, color, xy.
const QStringList& controlTypes();
// Appends a row filled from a control object.
void addControlRow(QTableWidget& table, const nlohmann::json& control);
// The control objects of the rows that have a name, in table order.
nlohmann::json controlsFromTable(const QTableWidget& table);
// Runs the dialog (modal); OK replaces the input's added controls.
void editControls(const std::string& key, QWidget* parent);

}  // namespace brv::custom
