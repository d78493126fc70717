/*
 * Gives the tool windows a common open-or-raise step, a common table style with an in-place
 * filler, a duration text and a folder opener. A window function calls raiseOrCreate first and
 * builds its contents just when it gets a window back; a null result means the existing one was
 * brought forward and needs nothing more.
 */
#include "ui/tools/tool_windows.h"

#include <QFileInfo>
#include <QHeaderView>
#include <QProcess>
#include <QTableWidget>

#include "ui/kit/window.h"

namespace brv {

Window* raiseOrCreate(QPointer<Window>& slot, const std::function<Window*()>& factory) {
  if (slot) {
    slot->raise();
    slot->activateWindow();
    return nullptr;
  }
  // The slot is a QPointer, so it turns null by itself when the window is destroyed and the next
  // call builds a new one.
  slot = factory();
  return slot;
}

QTableWidget* makeTable(const QStringList& headers) {
  auto* table = new QTableWidget(0, int(headers.size()));
  table->setHorizontalHeaderLabels(headers);
  table->verticalHeader()->hide();
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  table->setSelectionMode(QAbstractItemView::SingleSelection);
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->horizontalHeader()->setStretchLastSection(true);
  table->verticalHeader()->setDefaultSectionSize(20);
  return table;
}

void fillTable(QTableWidget* table, const std::vector<QStringList>& rows, const QString& emptyTip) {
  table->setRowCount(int(rows.size()));
  for (int r = 0; r < int(rows.size()); ++r) {
    const QStringList& row = rows[size_t(r)];
    // Texts beyond the last column are dropped; a row with fewer texts than columns leaves its
    // remaining cells as they were.
    for (int c = 0; c < std::min(int(row.size()), table->columnCount()); ++c) {
      QTableWidgetItem* item = table->item(r, c);
      if (!item) {
        item = new QTableWidgetItem;
        table->setItem(r, c, item);
      }
      if (item->text() != row[c]) {
        item->setText(row[c]);
        item->setToolTip(row[c]);
      }
    }
  }
  table->setToolTip(rows.empty() ? emptyTip : QString());
}

QString formatHms(double ms) {
  // Cuts to whole seconds: 3725900 ms gives 3725, shown as 01:02:05.
  const qint64 total = ms > 0 ? qint64(ms / 1000.0) : 0;
  return QString("%1:%2:%3")
      .arg(total / 3600, 2, 10, QChar('0'))
      .arg(total / 60 % 60, 2, 10, QChar('0'))
      .arg(total % 60, 2, 10, QChar('0'));
}

FolderOpener& folderOpener() {
  static FolderOpener opener = [](const QString& folder) {
    // The folder is one argument of its own: no shell sees it.
    QProcess::startDetached("xdg-open", {folder});
  };
  return opener;
}

void showInFolder(const QString& path) {
  // The opener can be replaced by an empty function, and calling an empty std::function throws,
  // hence the test.
  if (folderOpener()) folderOpener()(QFileInfo(path).absolutePath());
}

}  // namespace brv
