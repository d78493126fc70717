/*
 * Builds a window that converts a list of files one at a time through a single JobRunner. A shared
 * ConverterState holds the items, the chosen folder and the stop flag, and a refresh function
 * redraws the table and buttons from it after a change. Added files are probed and queued. The
 * begin button starts the first queued item, and the completion callback starts the next one until
 * none is queued or stop is set. The status strings drive this chain, so they must be spelled
 * alike wherever they are set and compared.
 */
#include "ui/tools/media_converter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <memory>
#include <vector>

#include "app/safe_path.h"
#include "ui/kit/modal.h"
#include "ui/kit/toast.h"
#include "ui/kit/window.h"
#include "ui/main_window.h"
#include "ui/tools/job_runner.h"
#include "ui/tools/media/media_jobs.h"
#include "ui/tools/tool_windows.h"

namespace brv {

namespace converter {

// The base name is cut at the last dot, so "a.b.avi" gives "a.b.mov". With source "/v/clip.mov",
// folder "/v" and an existing "/v/clip - ProRes.mov", the base becomes "/v/clip - ProRes" and the
// loop returns "/v/clip - ProRes 2.mov".
QString outputFor(const QString& source, const QString& folder, const QStringList& taken) {
  QString base = folder + "/" + QFileInfo(source).completeBaseName();
  // Empty when the source does not exist. The empty check below is needed because a missing
  // candidate has an empty canonical path too, and the two would count as the same file.
  const QString canonicalSource = QFileInfo(source).canonicalFilePath();
  // Canonical paths resolve links and "..", so a source reached through another spelling is still
  // recognised and not chosen as its own output.
  auto sameAsSource = [&](const QString& path) {
    return path == source ||
           (!canonicalSource.isEmpty() && QFileInfo(path).canonicalFilePath() == canonicalSource);
  };
  if (sameAsSource(base + ".mov")) base += " - ProRes";
  QString candidate = base + ".mov";
  // Numbering starts at 2 because the plain name counts as the first. `taken` covers names that
  // are no longer on disk.
  for (int n = 2; QFileInfo::exists(candidate) || taken.contains(candidate) || sameAsSource(candidate);
       ++n)
    candidate = base + QString(" %1.mov").arg(n);
  return candidate;
}

}  // namespace converter

namespace {

// One row of the table; the index in ConverterState::items is also the row number.
struct Item {
  QString path;
  double durationMs = 0;
  QString info;
  QString status;  // "Queued", "Converting", "Done", "Failed", "Cancelled"
  // The output path while the status is "Converting" or "Done", the error text once it is "Failed"
  // or "Cancelled". The list of taken names relies on this.
  QString detail;
  // A fraction from 0 to 1, scaled to the bar's 0 to 1000.
  double progress = 0;
};

struct ConverterState {
  std::vector<Item> items;
  QString folder;
  // Set when the operator stops the run. It makes the completion callback write "Cancelled"
  // instead of "Failed" and keeps it from starting another item.
  bool stop = false;
};

QPointer<Window>& mediaConverterSlot() {
  static QPointer<Window> window;
  return window;
}

// Add Files of the open window, for the harness.
std::function<void(const QStringList&)>& addToOpen() {
  // Set by openMediaConverter() and emptied when the window is destroyed, because the stored
  // function captures pointers to the window's widgets.
  static std::function<void(const QStringList&)> add;
  return add;
}

const char* const kBeginStyle =
    "QPushButton{background:#0B7A0B;color:#fff;border:1px solid #1D9A1D;font-weight:700;}";

}  // namespace

bool addMediaConverterFiles(const QStringList& paths) {
  if (!addToOpen() || !mediaConverterSlot()) return false;
  addToOpen()(paths);
  return true;
}

void openMediaConverter() {
  Window* w = raiseOrCreate(mediaConverterSlot(), [] {
    return new Window("Brivane Media Converter", 840, 500, MainWindow::instance(), true);
  });
  if (!w) return;
  w->setSizeGripEnabled(true);
  w->hideFooter();

  auto* title = new QLabel("Convert Brivane AVI to ProRes MOV");
  title->setStyleSheet("font-size:15px;font-weight:600;color:#fff;");
  w->bodyLayout->addWidget(title);
  QTableWidget* table = makeTable({"Filename", "Duration", "Information", "Progress"});
  table->setParent(w->bodyWidget);
  table->setColumnWidth(0, 220);
  table->setColumnWidth(1, 80);
  table->setColumnWidth(2, 280);
  w->bodyLayout->addWidget(table, 1);
  QHBoxLayout* controls = row();
  auto* add = new QPushButton("Add Files");
  auto* remove = new QPushButton("Remove Files From List");
  auto* useFolder = new QCheckBox("Specify Output Folder");
  auto* folderLabel = new QLabel;
  folderLabel->setStyleSheet("color:#AEB4BA;");
  auto* quality = new QComboBox;
  quality->setObjectName("quality");
  quality->addItems({"LT", "Standard", "HQ"});
  auto* begin = new QPushButton("Begin Conversion");
  begin->setObjectName("begin");
  begin->setMinimumHeight(30);
  controls->addWidget(add);
  controls->addWidget(remove);
  controls->addWidget(useFolder);
  controls->addWidget(folderLabel);
  controls->addStretch(1);
  controls->addWidget(new QLabel("Quality"));
  controls->addWidget(quality);
  controls->addWidget(begin);
  w->bodyLayout->addLayout(controls);
  // The window owns the runner, while the state below is shared by the callbacks that capture it
  // and lives until the last of them is gone.
  auto* runner = new JobRunner;
  runner->setParent(w);
  auto state = std::make_shared<ConverterState>();

  // Cells and bars are created once per row and then reused. Text is set when it differs, so
  // frequent progress calls leave unchanged cells alone.
  auto refreshTable = [=] {
    table->setRowCount(int(state->items.size()));
    for (int r = 0; r < int(state->items.size()); ++r) {
      const Item& item = state->items[size_t(r)];
      const QString duration = item.durationMs > 0 ? formatHms(item.durationMs) : QString();
      // A failed item shows its error in place of the media summary; a cancelled one keeps the
      // summary.
      const QString info = item.status == "Failed" ? "Failed: " + item.detail : item.info;
      const QString cells[3] = {QFileInfo(item.path).fileName(), duration, info};
      const QString tips[3] = {item.path, duration, info};
      for (int c = 0; c < 3; ++c) {
        QTableWidgetItem* cell = table->item(r, c);
        if (!cell) table->setItem(r, c, cell = new QTableWidgetItem);
        if (cell->text() != cells[c]) cell->setText(cells[c]);
        if (cell->toolTip() != tips[c]) cell->setToolTip(tips[c]);
      }
      auto* bar = qobject_cast<QProgressBar*>(table->cellWidget(r, 3));
      if (!bar) {
        bar = new QProgressBar;
        bar->setRange(0, 1000);
        table->setCellWidget(r, 3, bar);
      }
      bar->setValue(int(item.progress * 1000));
      // A progress of 0.5 sets the bar to 500 and shows "50%". A queued item has no text, and a
      // finished, failed or cancelled one shows its status word.
      bar->setFormat(item.status == "Converting" ? QString("%p%")
                     : item.status == "Queued"   ? QString()
                                                 : item.status);
    }
    const bool busy = runner->running();
    begin->setText(busy ? "Stop Conversion" : "Begin Conversion");
    begin->setStyleSheet(busy ? QString() : QString(kBeginStyle));
    add->setEnabled(!busy);
    useFolder->setEnabled(!busy);
    quality->setEnabled(!busy);
    // Depends on the current row, which is why a selection change also calls this refresh.
    remove->setEnabled(!busy && table->currentRow() >= 0);
    folderLabel->setText(useFolder->isChecked() ? state->folder : QString());
  };

  // The function has to call itself from a later callback. It captures a weak pointer to itself,
  // since a shared one would be a cycle that is never freed; the begin button's handler holds the
  // owning pointer.
  auto startNext = std::make_shared<std::function<void()>>();
  *startNext = [=, next = std::weak_ptr<std::function<void()>>(startNext)] {
    if (state->stop) return refreshTable();
    // The list is searched from the top for each file, so items added during a run are picked up
    // by the same chain.
    auto it = std::find_if(state->items.begin(), state->items.end(),
                           [](const Item& i) { return i.status == "Queued"; });
    if (it == state->items.end()) return refreshTable();
    // The callbacks keep an index, not the iterator: files can be added from outside during a run,
    // and push_back may move the vector's storage. Removal is disabled while the runner is busy,
    // so the index stays with its item.
    const int index = int(it - state->items.begin());
    const QString folder = useFolder->isChecked() && !state->folder.isEmpty()
                               ? state->folder
                               : QFileInfo(it->path).path();
    // Outputs of files already converted here are taken too, even where
    // the operator moved them away meanwhile.
    QStringList taken;
    for (const Item& item : state->items)
      if (item.status == "Done") taken << item.detail;
    const QString out = converter::outputFor(it->path, folder, taken);
    it->status = "Converting";
    it->progress = 0;
    it->detail = out;
    // LT gives 1, Standard 2 and HQ 3, so the order of the combo box entries matters.
    const int profile = quality->currentIndex() + 1;
    const QString in = it->path;
    runner->run(
        [in, out, profile](const std::atomic<bool>& cancel, const JobRunner::ProgressFn& p,
                           QString* error) {
          // The source is opened only when it is a regular file.
          const PathCheck check = checkPathForReading(in, PathCaller::Local);
          if (!check.ok()) {
            *error = "Unable to open " + in + ": " + check.refusal;
            return false;
          }
          return media::toProRes(in, out, profile, cancel, p, error);
        },
        [=](double v) {
          if (index < int(state->items.size())) state->items[size_t(index)].progress = v;
          refreshTable();
        },
        [=](bool ok, const QString& error) {
          if (index < int(state->items.size())) {
            Item& item = state->items[size_t(index)];
            if (ok) {
              item.status = "Done";
              item.progress = 1;
            } else {
              // A stop request decides the word, whatever error the job reported. The output path
              // in `detail` is replaced here, so this item no longer adds to the taken names.
              item.status = state->stop ? "Cancelled" : "Failed";
              item.detail = error;
            }
          }
          refreshTable();
          // A failed file does not end the run; the next queued one still starts. The lock gives
          // null once the window's connections have released the function.
          if (!state->stop)
            if (auto run = next.lock()) (*run)();
        });
    refreshTable();
  };

  // A path already listed is skipped in any status, so a finished file must be removed before it
  // can be added again. The comparison is by exact text.
  auto addFiles = [=](const QStringList& paths) {
    for (const QString& path : paths) {
      if (std::any_of(state->items.begin(), state->items.end(),
                      [&](const Item& i) { return i.path == path; }))
        continue;
      Item item;
      item.path = path;
      // A refused path is not probed, yet it is still listed, as "Unknown format"; the check
      // inside the job then gives the reason for the failure.
      const bool readable = checkPathForReading(path, PathCaller::Local).ok();
      const media::ProbeInfo info = readable ? media::probe(path) : media::ProbeInfo{};
      item.durationMs = info.durationMs;
      item.info = info.summary.isEmpty() ? QString("Unknown format") : info.summary;
      item.status = "Queued";
      state->items.push_back(item);
    }
    refreshTable();
  };
  QObject::connect(add, &QPushButton::clicked, w, [=] {
    addFiles(chooseOpenFiles(
        w, "Add Files", QString(),
        "Brivane AVI (*.avi);;Video Files (*.mp4 *.mov *.avi *.mkv *.mxf *.ts *.webm *.m4v *.mpg "
        "*.wmv);;All Files (*)"));
  });
  addToOpen() = addFiles;
  QObject::connect(w, &QObject::destroyed, [] { addToOpen() = nullptr; });
  QObject::connect(remove, &QPushButton::clicked, w, [=] {
    const int r = table->currentRow();
    if (r < 0 || r >= int(state->items.size())) return;
    // Items and rows share their numbers, so both are removed at the same index.
    state->items.erase(state->items.begin() + r);
    table->removeRow(r);
    refreshTable();
  });
  QObject::connect(table, &QTableWidget::itemSelectionChanged, w, refreshTable);
  QObject::connect(useFolder, &QCheckBox::toggled, w, [=](bool on) {
    if (on) {
      const QString chosen = chooseDirectory(w, "Specify Output Folder", state->folder);
      if (chosen.isEmpty()) {
        // Keeps the uncheck from calling this handler a second time.
        const QSignalBlocker block(useFolder);
        useFolder->setChecked(false);
      } else {
        state->folder = chosen;
      }
    }
    refreshTable();
  });
  QObject::connect(begin, &QPushButton::clicked, w, [=] {
    if (runner->running()) {
      // Set before cancel(), so that the completion callback already sees it when it picks the
      // status and decides about the next item.
      state->stop = true;
      runner->cancel();
      return;
    }
    if (state->items.empty()) {
      showError("Click Add Files to add files to convert.", "Brivane");
      return;
    }
    state->stop = false;
    // A new run retries failed and cancelled items along with the queued ones, in list order;
    // finished items stay as they are.
    for (Item& item : state->items)
      if (item.status == "Failed" || item.status == "Cancelled") {
        item.status = "Queued";
        item.progress = 0;
      }
    (*startNext)();
  });
  refreshTable();
  w->show();
}

}  // namespace brv
