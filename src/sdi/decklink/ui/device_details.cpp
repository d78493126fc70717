/*
 * Shows what a DeckLink device reports about itself as a two-column table in its own window.
 * showDeviceDetails looks up the device and passes its JSON description to detailsWindow, which
 * appends sections through addDetailRow in reading order. The two JSON text helpers differ in
 * strictness: one accepts only strings, the other renders any value.
 */
#include "sdi/decklink/ui/device_details.h"

#include <QHeaderView>
#include <QStringList>
#include <QTableWidget>
#include <QVBoxLayout>

#include "sdi/decklink/device_list.h"
#include "sdi/decklink/device_texts.h"
#include "ui/kit/window.h"
#include "ui/kit/button.h"
#include "ui/main_window.h"

namespace brv::decklink {

// Gives empty text for a non-object, a missing key or a value that is not a string, so callers
// need no checks. A number also comes back empty; jsonValueText is the one that shows it.
QString jsonText(const nlohmann::json& object, const char* key) {
  if (!object.is_object()) return {};
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

// Strings appear without JSON quotes; numbers, null, arrays and objects appear as compact JSON,
// with non-ASCII characters kept readable.
QString jsonValueText(const nlohmann::json& value) {
  if (value.is_boolean()) return value.get<bool>() ? "yes" : "no";
  if (value.is_string()) return QString::fromStdString(value.get<std::string>());
  return QString::fromStdString(value.dump(-1, ' ', false));
}

void addDetailRow(QTableWidget& table, const QString& name, const QString& value, bool heading) {
  const int row = table.rowCount();
  table.insertRow(row);
  auto* nameItem = new QTableWidgetItem(name);
  if (heading) {
    QFont font = nameItem->font();
    font.setWeight(QFont::Bold);
    nameItem->setFont(font);
  }
  table.setItem(row, 0, nameItem);
  table.setItem(row, 1, new QTableWidgetItem(value));
}

// Returns the window still hidden, so the caller has to show it. It deletes itself on close, and a
// kept pointer is invalid after that.
QWidget* detailsWindow(const QString& label, const nlohmann::json& details, QWidget* parent) {
  auto* window = new Window("DeckLink: " + label, 620, 640, parent, true);
  window->setAttribute(Qt::WA_DeleteOnClose);
  auto* table = new QTableWidget(0, 2);
  table->setObjectName("deckLinkDetails");
  table->horizontalHeader()->hide();
  table->verticalHeader()->hide();
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  table->horizontalHeader()->setStretchLastSection(true);
  table->verticalHeader()->setDefaultSectionSize(20);
  table->setWordWrap(true);
  auto arrayOf = [&](const char* key) {
    return details.is_object() && details.contains(key) && details[key].is_array() ? details[key]
                                                                                   : nlohmann::json::array();
  };
  // Collects the unsupported names of both the status and the attributes section, so its row can
  // be added only after both supportedRows calls.
  QStringList missing;
  auto supportedRows = [&](const char* key) {
    for (const nlohmann::json& e : arrayOf(key)) {
      if (e.is_object() && e.value("supported", false))
        addDetailRow(*table, jsonText(e, "name"), jsonValueText(e.contains("value") ? e["value"] : nlohmann::json()), false);
      else
        missing << jsonText(e, "name");
    }
  };
  addDetailRow(*table, "Status (now)", "", true);
  supportedRows("status");
  addDetailRow(*table, "Capabilities", "", true);
  supportedRows("attributes");
  addDetailRow(*table, "Formats", "", true);
  QStringList capture, playback;
  for (const nlohmann::json& m : arrayOf("modes")) {
    if (!m.is_object()) continue;
    if (m.value("input", false)) capture << jsonText(m, "name");
    if (m.value("output", false)) playback << jsonText(m, "name");
  }
  addDetailRow(*table, "Capture", capture.join(", "), false);
  addDetailRow(*table, "Playback", playback.join(", "), false);
  if (!missing.isEmpty()) addDetailRow(*table, "Not reported by this card", missing.join(", "), false);
  // Must follow the last row: it replaces the default height of 20 with one that fits wrapped text
  // such as the long mode lists.
  table->resizeRowsToContents();
  window->bodyLayout->addWidget(table, 1);
  QObject::connect(window->addFooterButton("Close", true), &QPushButton::clicked, window, &QWidget::close);
  return window;
}

void showDeviceDetails(const QString& id) {
  const auto d = dl::findDevice(id);
  // An id that no longer matches a device opens nothing.
  if (!d) return;
  QWidget* window = detailsWindow(d->label, dl::deviceDetails(*d), MainWindow::instance());
  window->show();
}

}  // namespace brv::decklink
