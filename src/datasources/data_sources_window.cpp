/*
 * Shows the production's data sources in a table, one row per source, with buttons that act on the
 * selected one. A click reads the source's id from the selected row and hands that id, not the row
 * number, to DataSources. The table is filled anew from the store after each change that is not
 * run-time only, and when a refresh reports back. One window is tracked through a guarded pointer,
 * which empties once closing has deleted it.
 */
#include "datasources/data_sources_window.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPointer>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

#include "app/store.h"
#include "datasources/data_sources.h"

namespace brv::datasources {
namespace {

class DataSourcesWindow : public QDialog {
 public:
  DataSourcesWindow() {
    setWindowTitle("Data Sources");
    setAttribute(Qt::WA_DeleteOnClose);
    resize(900, 360);
    model_.setHorizontalHeaderLabels({"Name", "Type", "Location", "Table", "Row", "Rows", "Auto Next", "Status"});
    table_.setModel(&model_);
    table_.setSelectionBehavior(QAbstractItemView::SelectRows);
    table_.setSelectionMode(QAbstractItemView::SingleSelection);
    table_.setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_.horizontalHeader()->setStretchLastSection(true);
    table_.verticalHeader()->hide();
    auto* buttons = new QHBoxLayout;
    auto button = [this, buttons](const QString& text, auto action) {
      auto* b = new QPushButton(text, this);
      buttons->addWidget(b);
      // With no row selected the id is empty and the click does nothing, so the actions below can
      // rely on having an id.
      connect(b, &QPushButton::clicked, this, [this, action] {
        const std::string id = selectedId();
        if (!id.empty()) action(id);
      });
    };
    button("Refresh", [this](const std::string& id) {
      // A refresh may finish after the window has been closed and deleted; the guarded pointer is
      // then null and the result is dropped.
      DataSources::instance().refresh(id, [self = QPointer<DataSourcesWindow>(this)](const QString&) {
        if (self) self->fill();
      });
    });
    button("Previous", [](const std::string& id) { DataSources::instance().step(id, -1); });
    button("Next", [](const std::string& id) { DataSources::instance().step(id, 1); });
    button("Auto Next", [](const std::string& id) {
      DataSources::instance().edit(id, [](DataSource& s) { s.autoNext = !s.autoNext; }, true);
    });
    buttons->addStretch();
    auto* close = new QPushButton("Close", this);
    buttons->addWidget(close);
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(&table_);
    layout->addLayout(buttons);
    connect(&Store::get(), &Store::changed, this, [this](const StoreChange& change) {
      if (!change.runTimeOnly()) fill();
    });
    fill();
  }

  void fill() {
    // Read before the model is emptied, which loses the current row. The position is clamped when
    // restored: with row 4 selected and three sources left, row 2 is selected.
    const int selected = table_.currentIndex().isValid() ? table_.currentIndex().row() : 0;
    model_.setRowCount(0);
    DataSources& registry = DataSources::instance();
    for (const DataSource& s : Store::get().production.dataSources) {
      // Guards both table lookups below: without a valid selected table the Table cell is blank
      // and Rows shows 0.
      const bool tableOk = s.selectedTable >= 0 && s.selectedTable < static_cast<int>(s.tables.size());
      const QString error = registry.lastError(s.id);
      // Loading takes precedence, so an earlier error is hidden while a new load runs.
      QString status = registry.loading(s.id) ? "Loading" : error.isEmpty() ? "OK" : error;
      QList<QStandardItem*> row;
      for (const QString& text : QStringList{QString::fromStdString(s.name), QString::fromStdString(s.type), QString::fromStdString(s.url),
            tableOk ? QString::fromStdString(s.tables[s.selectedTable].name) : QString(),
            QString::number(s.selectedRow + 1),
            tableOk ? QString::number(s.tables[s.selectedTable].rows.size()) : QString("0"),
            QString(s.autoNext ? (s.paused ? "Paused" : "On") : "Off"), status}) {
        auto* item = new QStandardItem(text);  // plain text: markup from a feed stays text
        item->setToolTip(text.toHtmlEscaped());
        item->setData(QString::fromStdString(s.id), Qt::UserRole);
        row << item;
      }
      model_.appendRow(row);
    }
    if (model_.rowCount() > 0) table_.selectRow(std::min(selected, model_.rowCount() - 1));
  }

 private:
  std::string selectedId() const {
    const QModelIndex index = table_.currentIndex();
    // Column 0 is enough whichever cell is current, since fill stores the id in every cell of a
    // row.
    return index.isValid() ? model_.index(index.row(), 0).data(Qt::UserRole).toString().toStdString()
                           : std::string();
  }

  // Declared before the view, so that it is destroyed after it.
  QStandardItemModel model_;
  QTableView table_;
};

QPointer<DataSourcesWindow>& current() {
  static QPointer<DataSourcesWindow> window;
  return window;
}

}  // namespace

void openDataSources() {
  if (!current()) current() = new DataSourcesWindow();
  current()->show();
  current()->raise();
  current()->activateWindow();
}

}  // namespace brv::datasources
