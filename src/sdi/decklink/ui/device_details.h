// A read-only window of everything the driver reports about one device.
#pragma once

#include <QString>
#include <nlohmann/json.hpp>

class QTableWidget;

namespace brv::decklink {

void showDeviceDetails(const QString& id);
void addDetailRow(QTableWidget& table, const QString& name, const QString& value, bool heading);
QString jsonValueText(const nlohmann::json& value);
// The text member `key` of an object; empty when missing or not text.
QString jsonText(const nlohmann::json& object, const char* key);
// The window for a details document (tests build it without a device).
QWidget* detailsWindow(const QString& label, const nlohmann::json& details, QWidget* parent);

}  // namespace brv::decklink
