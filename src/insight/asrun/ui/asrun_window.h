// The As-Run Log window: a live table of the log with filters, the session
// or recording clock, the export range, markers, clearing, the export and
// options menus, and the Screen Time page.
#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <cstdint>
#include <vector>

class QWidget;

namespace brv::insight {

// Opens (or raises) the one As-Run Log window on the tab "Log" or
// "Screen Time".
void openAsRunLog(const QString& tab);
// The open window, or null.
QWidget* asRunLogWindow();

// The log's events as table rows; rows are indexes into the log, so a log
// that shrank between two refreshes gives empty cells, never a bad read.
class AsRunModel : public QAbstractTableModel {
 public:
  using QAbstractTableModel::QAbstractTableModel;
  ~AsRunModel() override;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  // Rebuilds the rows when `full` or the log changed since the last
  // rebuild, else only the running durations; true when rows were rebuilt.
  bool refresh(bool full);
  // The six cells of the given rows (in ascending row order), tab-separated,
  // one line each.
  QString copyRows(std::vector<int> rows) const;

  int kindFilter = -1;
  QString search;
  std::vector<int> rows;
  std::vector<double> durations;
  std::vector<char> open;
  std::int64_t revision = -1;
};

}  // namespace brv::insight
