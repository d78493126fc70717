// The Rundown window's commands: Reset, the countdown setting, CSV import
// and export, the presenter page and the table's context menu.
#include <QDesktopServices>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>
#include <QTableWidget>
#include <QUrl>

#include "app/module_ext.h"
#include "app/store.h"
#include "show/rundown/rundown.h"
#include "show/rundown/ui/rundown_window.h"
#include "ui/kit/modal.h"
#include "ui/kit/toast.h"

namespace brv::show {

// The question comes up only while the show is running. Answering no leaves the rundown as it is,
// and a stopped show is reset without asking.
void RundownWindow::resetShow() {
  if (Rundown::get().running && !askYesNo("The show is running. Reset the rundown?", "Brivane"))
    return;
  runFunction("RundownReset", "");
}

void RundownWindow::setMonitorOverlay(bool on) {
  // The whole "rundown" value is read, changed in one key and written back, so that other keys
  // kept in it survive. A value that is not an object is replaced by an empty one, since a key
  // can't be set on, say, a number or a string.
  nlohmann::json blob = settingsExt("rundown");
  if (!blob.is_object()) blob = nlohmann::json::object();
  blob["monitorOverlay"] = on;
  setSettingsExt("rundown", blob);
}

void RundownWindow::openPresenterView() {
  const int port = Store::get().settings.web.port;
  QDesktopServices::openUrl(QUrl(QStringLiteral("http://127.0.0.1:%1/rundown").arg(port)));
}

// Asks for the file first and for the way of importing second, so a cancelled file dialog ends the
// command before the rundown is touched.
void RundownWindow::importCsv() {
  const QString path =
      chooseOpenFile(this, "Import Rundown",
                     QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation),
                     "CSV files (*.csv *.txt);;All files (*)");
  if (path.isEmpty()) return;
  bool append = false;
  // With no segments there is nothing to lose, so the question is skipped and append stays false.
  if (!Rundown::get().data.segments.empty()) {
    QMessageBox box(QMessageBox::Question, "Import Rundown",
                    "Replace the current rundown or append the imported segments?",
                    QMessageBox::Cancel, this);
    QPushButton* replace = box.addButton("Replace", QMessageBox::AcceptRole);
    QPushButton* add = box.addButton("Append", QMessageBox::AcceptRole);
    runModal(box);
    // The clicked button is compared by pointer. Cancel, or closing the box, matches neither
    // button and returns without importing.
    if (box.clickedButton() == add)
      append = true;
    else if (box.clickedButton() != replace)
      return;
  }
  QString error;
  if (!Rundown::get().importCsv(path, append, &error)) showError(error, "Brivane");
}

// Proposes the show's title as the file name, or "Rundown.csv" when the title is empty. An empty
// path means the dialog was cancelled.
void RundownWindow::exportCsv() {
  const std::string title = Rundown::get().data.title;
  const QString proposed = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + "/" +
                           (title.empty() ? QStringLiteral("Rundown") : QString::fromStdString(title)) +
                           ".csv";
  const QString path = chooseSaveFile(this, "Export Rundown", proposed, "CSV files (*.csv)");
  if (path.isEmpty()) return;
  QString error;
  if (Rundown::get().exportCsv(path, &error))
    showToast("Rundown exported", 2500);
  else
    showError(error, "Brivane");
}

void RundownWindow::contextMenu(const QPoint& pos) {
  Rundown& rd = Rundown::get();
  // The position is in the viewport's coordinates, which is what rowAt expects. It gives -1 below
  // the last row, and the menu then offers just Add Segment.
  const int row = table->rowAt(pos.y());
  QMenu menu(this);
  const QPoint global = table->viewport()->mapToGlobal(pos);
  if (row < 0) {
    connect(menu.addAction("Add Segment"), &QAction::triggered, this, [this] {
      // The size is read when the entry is chosen, not when the menu opens, so the segment lands
      // at the end even if the rundown grew meanwhile.
      insertSegment(static_cast<int>(Rundown::get().data.segments.size()), nullptr);
    });
    runMenu(menu, global);
    return;
  }
  // Selecting the row first matters for Remove, which works on the selection through
  // removeSelected.
  table->selectRow(row);
  // The show goes on while the menu is open: the rundown may move, change
  // or be replaced by another show's. Each entry acts on the segment it was
  // opened on, where that now stands, and on none when it is gone.
  const std::string id =
      row < static_cast<int>(rd.data.segments.size()) ? rd.data.segments[row].id : std::string();
  // Captures the id by value and looks the index up again at each use. A segment opened at index 2
  // that has since moved to 4 gives 4, and one that is gone gives -1, which the entries below test
  // for.
  const auto at = [id] { return id.empty() ? -1 : Rundown::get().indexOf(id); };
  connect(menu.addAction("Put On Air"), &QAction::triggered, this, [this, at] {
    // RundownSelect takes a position counted from 1, so index 2 is sent as "3".
    if (const int now = at(); now >= 0) runFunction("RundownSelect", std::to_string(now + 1));
  });
  connect(menu.addAction("Run Actions Now (Test)"), &QAction::triggered, this, [at] {
    const int now = at();
    if (now < 0) return;
    std::string errors;
    Rundown::get().runActions(now, &errors);
    if (!errors.empty()) showToast(QString::fromStdString(errors), 2500);
  });
  menu.addSeparator();
  const auto edit = [this, at](int column) {
    // The row is checked against the table as well as the rundown, because item() gives null for a
    // row the table does not have. Column 1 is the name, column 2 the duration.
    if (const int now = at(); now >= 0 && now < table->rowCount())
      table->editItem(table->item(now, column));
  };
  connect(menu.addAction("Edit Name"), &QAction::triggered, this, [edit] { edit(1); });
  connect(menu.addAction("Edit Duration"), &QAction::triggered, this, [edit] { edit(2); });
  menu.addSeparator();
  connect(menu.addAction("Insert Segment Above"), &QAction::triggered, this, [this, at] {
    if (const int now = at(); now >= 0) insertSegment(now, nullptr);
  });
  connect(menu.addAction("Insert Segment Below"), &QAction::triggered, this, [this, at] {
    if (const int now = at(); now >= 0) insertSegment(now + 1, nullptr);
  });
  connect(menu.addAction("Duplicate"), &QAction::triggered, this, [this, at] {
    const int now = at();
    if (now < 0) return;
    // Copied by value, so that the insertion does not read from a reference into the list it is
    // adding to.
    const Segment copy = Rundown::get().data.segments[now];
    insertSegment(now + 1, &copy);
  });
  QAction* remove = menu.addAction("Remove");
  const int onAir = rd.currentId.empty() ? -1 : rd.indexOf(rd.currentId);
  // The segment on air can't be removed until the show has finished: with index 2 on air, row 2
  // has Remove greyed out and row 3 does not. An empty currentId gives -1, which matches no row.
  remove->setEnabled(!(onAir >= 0 && onAir == row && !rd.finished));
  connect(remove, &QAction::triggered, this, [this] { removeSelected(); });
  runMenu(menu, global);
}

}  // namespace brv::show
