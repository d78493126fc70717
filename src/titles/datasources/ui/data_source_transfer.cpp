/*
 * Moves data source records between exchange files and the store, with the file dialogs and
 * messages around that. Import reads the bytes under a size limit, checks them against the sources
 * already present, adds the result in one store update and then asks whether to load it. Export
 * writes the store's current list and confirms only a completed write.
 */
#include "titles/datasources/ui/data_source_transfer.h"

#include <QMessageBox>
#include <QPushButton>

#include "app/atomic_file.h"
#include "app/safe_path.h"
#include "app/store.h"
#include "titles/datasources/data_source_records.h"
#include "titles/datasources/data_sources.h"
#include "ui/kit/modal.h"
#include "ui/kit/toast.h"

namespace brv::datasources {
namespace {

// Imported locations are read only after the operator saw them: a file
// from elsewhere could point the program at any address or path.
bool confirmLoad(QWidget* parent, const std::vector<DataSource>& added) {
  QStringList lines;
  for (const DataSource& s : added)
    lines << QString("%1: %2").arg(QString::fromStdString(s.name),
                                   s.url.empty() ? QString("(no location)") : QString::fromStdString(s.url));
  QMessageBox box(QMessageBox::Question, "Brivane",
                  "Load the data of the imported Data Sources now? They read these locations:",
                  QMessageBox::NoButton, parent);
  // Names and locations come from the imported file, so markup in them is shown as typed and not
  // rendered.
  box.setTextFormat(Qt::PlainText);
  box.setDetailedText(lines.join('\n'));
  // At most ten sources are listed here: 12 sources give ten lines and an ellipsis, while the
  // detailed text holds all 12.
  box.setInformativeText(lines.mid(0, 10).join('\n') + (lines.size() > 10 ? QString::fromUtf8("\n\u2026") : ""));
  QPushButton* load = box.addButton("Load now", QMessageBox::AcceptRole);
  box.addButton("Later", QMessageBox::RejectRole);
  box.setDefaultButton(load);
  runModal(box);
  return box.clickedButton() == load;
}

}  // namespace

void importDataSourcesFile(QWidget* parent) {
  const QString path =
      chooseOpenFile(parent, "Import Data Sources", QString(), "Data Sources (*.json);;All Files (*)");
  if (path.isEmpty()) return;
  QString reason;
  const auto bytes = readRegularFile(path, kMaxImportBytes, &reason);
  if (!bytes) {
    // Unreadable files end the action silently; an oversized one says so.
    if (reason.contains("too large")) showError("Unable to import data sources: " + reason);
    return;
  }
  ImportResult result = importDataSources(*bytes, Store::get().production.dataSources);
  if (!result.error.isEmpty()) {
    showError("Unable to import data sources: " + result.error);
    return;
  }
  // hold runs for the new ids before the update below, so whatever reacts to that update finds
  // them already passed to it.
  for (const DataSource& s : result.added) DataSources::instance().hold(s.id);
  Store::get().update(
      [&result](ProductionState& p) {
        for (const DataSource& s : result.added) p.dataSources.push_back(s);
      },
      true);
  const int n = static_cast<int>(result.added.size());
  // With nothing added the question is skipped. After "Later" no refresh is started here, and the
  // toast still gives the count.
  if (n > 0 && confirmLoad(parent, result.added))
    for (const DataSource& s : result.added) DataSources::instance().refresh(s.id);
  showToast(QString("Imported %1 Data Source%2").arg(n).arg(n == 1 ? "" : "s"), 2500);
}

void exportDataSourcesFile(QWidget* parent) {
  const QString path =
      chooseSaveFile(parent, "Export Data Sources", "DataSources.json", "Data Sources (*.json)");
  if (path.isEmpty()) return;
  if (writeFileAtomically(path, exportDataSources(Store::get().production.dataSources)) !=
      AtomicWriteResult::Written)
    return;
  showToast("Data Sources exported", 2500);
}

}  // namespace brv::datasources
