// Export Replay Events: writes the chosen events to video files, one file
// per event and angle or one joined file, with a progress bar; and the
// Import Clips file chooser.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QUrl>
#include <QVBoxLayout>

#include "app/store.h"
#include "show/replay/replay_engine.h"
#include "show/replay/replay_export.h"
#include "show/replay/replay_export_names.h"
#include "show/replay/ui/replay_dialogs.h"
#include "show/replay/ui/replay_ui_kit.h"
#include "ui/kit/button.h"
#include "ui/kit/modal.h"
#include "ui/kit/toast.h"
#include "ui/kit/window.h"

namespace brv {

namespace replayui {

namespace {

// Makes a text usable as one part of a file name; the name and camera parts go through it before
// they enter a path.
QString filePart(const QString& text) { return replay::exportNamePart(text); }

// The path made free: numbered when a file (or an earlier job) has it.
QString freePath(const QString& path, const std::vector<ReplayExportJob>& jobs) {
  const QFileInfo info(path);
  // The callback adds the paths of jobs planned in this run. Their files are not written yet, so
  // two jobs with equal names could not be told apart by looking at the disk.
  return replay::freeExportPath(info.path(), info.fileName(), [&](const QString& p) {
    for (const ReplayExportJob& j : jobs)
      if (j.path == p) return true;
    return false;
  });
}

}  // namespace

// Cuts the camera name at its first space: "2 Main Stage" gives "Main Stage". A name without a
// space, or with nothing after it, falls back to the angle counted from 1, so angle 2 gives
// "Camera3".
QString exportCameraName(const QString& cameraName, int angle, const std::string& clip) {
  if (angle == ReplayEngine::kClips)
    return filePart(QFileInfo(QString::fromStdString(clip)).completeBaseName());
  const int space = cameraName.indexOf(' ');
  const QString rest = space < 0 ? QString() : cameraName.mid(space + 1);
  return rest.isEmpty() ? QString("Camera%1").arg(angle + 1) : filePart(rest);
}

QString exportFileName(const QString& folder, const QString& name, const ReplayEvent& event,
                       const QString& camera, int quality) {
  // Event points are milliseconds since the epoch, shown here as local clock time.
  const auto clock = [](double t) {
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(t)).toString("HH-mm-ss");
  };
  // The camera part goes in as given, so the caller must pass one already made fit for a file
  // name, as exportCameraName returns it. Quality 0 means MOV; other values mean MP4.
  QString path = QString("%1/%2 - %3 - %4 - [%5][%6].%7")
                     .arg(folder, filePart(name))
                     .arg(event.id)
                     .arg(camera)
                     .arg(clock(event.inPoint), clock(event.outPoint))
                     .arg(quality != 0 ? "mp4" : "mov");
  return path.replace(':', '-');
}

// Plans the export without writing a video. It first makes one job per event and angle, in the
// order of the ids, and then folds them into one if a joined file is wanted. Unknown ids, events
// without length and angles without a recorder are passed over, so the result can be empty.
std::vector<ReplayExportJob> buildExportJobs(ReplayEngine& replay, const std::vector<int>& ids,
                                             const QString& dir, const QString& name, int quality,
                                             bool separate) {
  std::vector<ReplayExportJob> jobs;
  for (int id : ids) {
    const ReplayEvent* e = replay.eventById(id);
    if (!e || !(e->inPoint < e->outPoint)) continue;
    for (int angle : replay.anglesOf(*e)) {
      auto rec = replay.recorder(angle);
      if (!rec) continue;
      ReplayExportJob job;
      job.recorder = rec;
      job.from = e->inPoint;
      job.to = e->outPoint;
      job.path = freePath(
          exportFileName(dir, name, *e,
                         exportCameraName(replay.cameraName(angle), angle, e->clip), quality),
          jobs);
      // An empty path drops this angle alone; the others are still exported.
      if (job.path.isEmpty()) continue;
      jobs.push_back(job);
    }
  }
  // The first job keeps its own range and takes the others as segments, in order. Two events with
  // two angles each make four jobs, which become one job with three segments. A single job has
  // nothing to join and keeps its event file name.
  if (!separate && jobs.size() >= 2) {
    for (std::size_t k = 1; k < jobs.size(); ++k)
      jobs[0].segments.push_back({jobs[k].recorder, jobs[k].from, jobs[k].to});
    jobs.resize(1);
    // The path of the first event no longer fits a joined file. The job list passed is empty
    // because the other jobs are gone and their planned names no longer count.
    jobs[0].path =
        freePath(QString("%1/%2.%3").arg(dir, filePart(name), quality != 0 ? "mp4" : "mov"), {});
    if (jobs[0].path.isEmpty()) jobs.clear();
  }
  return jobs;
}

}  // namespace replayui

using namespace replayui;

// Collects the event ids before the window opens, then runs the window modally. The button
// handlers capture locals of this function by reference, which holds because runModal is called
// while they are all still in scope.
void openReplayExport(QWidget* parent, bool lastOnly) {
  ReplayEngine* replay = engine();
  if (!replay || !replay->cfg()) return;
  const ReplaySource& c = *replay->cfg();
  std::vector<int> all;
  std::vector<int> selected;
  for (const ReplayEvent* e : replay->listEvents(-1)) {
    all.push_back(e->id);
    if (replay->selectedIds.count(e->id)) selected.push_back(e->id);
  }
  // Replaces the user's selection with the last event. An id of 0 means there is none, and "All"
  // is then preselected.
  if (lastOnly) {
    selected.clear();
    if (replay->lastEventId != 0) selected.push_back(replay->lastEventId);
  }
  QString defaultFolder = QString::fromStdString(c.exportFolder);
  // The fallbacks in order: the export folder saved earlier, "Export" under the replay folder,
  // "Export" under the general recording folder.
  if (defaultFolder.isEmpty()) {
    const std::string base =
        !c.folder.empty() ? c.folder : Store::get().settings.recording.folder;
    defaultFolder = QString::fromStdString(base) + "/Export";
  }

  Window dialog("Export Replay Events", 520, 0, parent, false);
  dialog.setObjectName("replayExport");
  const auto labelled = [&](const QString& text) {
    auto* h = new QHBoxLayout;
    auto* l = new QLabel(text);
    l->setFixedWidth(110);
    h->addWidget(l);
    dialog.bodyLayout->addLayout(h);
    return h;
  };
  QHBoxLayout* folderRow = labelled("Export Folder");
  auto* folder = new QLineEdit(defaultFolder);
  folderRow->addWidget(folder, 1);
  auto* browse = new QPushButton("Browse");
  folderRow->addWidget(browse);
  QHBoxLayout* nameRow = labelled("Name");
  auto* name = new QLineEdit("replay");
  nameRow->addWidget(name, 1);
  QHBoxLayout* qualityRow = labelled("Quality");
  auto* quality = new QComboBox;
  // The order matters: the index is passed on as the quality, and index 0 is the one that gets the
  // "mov" ending.
  quality->addItems({"MOV (original quality)", "MP4 High Quality", "MP4 Medium Quality"});
  quality->setCurrentIndex(1);
  qualityRow->addWidget(quality);
  qualityRow->addStretch();
  QHBoxLayout* eventsRow = labelled("Events");
  auto* useSelected = new QRadioButton(QString("Selected (%1)").arg(selected.size()));
  auto* useAll = new QRadioButton(QString("All (%1)").arg(all.size()));
  (selected.empty() ? useAll : useSelected)->setChecked(true);
  eventsRow->addWidget(useSelected);
  eventsRow->addWidget(useAll);
  eventsRow->addStretch();
  auto* separate = new QCheckBox("Export each event separately");
  separate->setChecked(true);
  dialog.bodyLayout->addWidget(separate);
  auto* progress = new QProgressBar;
  progress->setRange(0, 100);
  progress->setValue(0);
  dialog.bodyLayout->addWidget(progress);
  auto* status = new QLabel;
  status->setStyleSheet("color:#AEB4BA;");
  status->setWordWrap(true);
  dialog.bodyLayout->addWidget(status);

  QObject::connect(browse, &QPushButton::clicked, &dialog, [&] {
    const QString chosen = chooseDirectory(&dialog, "Export Folder", folder->text());
    // An empty result leaves the typed folder as it was.
    if (!chosen.isEmpty()) folder->setText(chosen);
  });
  Btn* exportButton = dialog.addFooterButton("Export", true);
  Btn* cancel = dialog.addFooterButton("Cancel");
  QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
  QObject::connect(exportButton, &QPushButton::clicked, &dialog, [&] {
    const std::vector<int> ids = useSelected->isChecked() ? selected : all;
    if (ids.empty()) {
      showToast("No events to export", 2500);
      return;
    }
    const QString dir = folder->text();
    // The folder is created before the jobs are planned and written, then stored in the settings,
    // so the next export starts from it.
    QDir().mkpath(dir);
    const std::string stored = dir.toStdString();
    replay->editCfg([&](ReplaySource& r) { r.exportFolder = stored; }, true);
    const int q = quality->currentIndex();
    std::vector<ReplayExportJob> jobs =
        buildExportJobs(*replay, ids, dir, name->text(), q, separate->isChecked());
    // The loop below handles pending events to keep the window painted, which would also let a
    // second click on Export through and start a run inside this one.
    exportButton->setEnabled(false);
    QStringList errors;
    const int count = static_cast<int>(jobs.size());
    for (int k = 0; k < count; ++k) {
      status->setText("Exporting " + QFileInfo(jobs[static_cast<std::size_t>(k)].path).fileName());
      QApplication::processEvents();
      QString error;
      const bool done = exportReplayClip(
          jobs[static_cast<std::size_t>(k)], q,
          [&](double p) {
            // p is the done part of this job and k the number of jobs before it: half way through
            // the second of four gives (0.5 + 1) * 100 / 4 = 37.
            progress->setValue(static_cast<int>((p + k) * 100 / count));
            QApplication::processEvents();
          },
          &error);
      // A failed job does not stop the rest; its message is shown with any others at the end.
      if (!done) errors << error;
    }
    progress->setValue(100);
    status->setText(errors.isEmpty() ? QString("%1 file(s) exported").arg(count) : errors.join("\n"));
    exportButton->setEnabled(true);
    // The folder opens after a run without errors, unless BRV_NO_OPEN_FOLDER has a value, which
    // lets a run go through without a file manager coming up.
    if (errors.isEmpty() && qEnvironmentVariableIsEmpty("BRV_NO_OPEN_FOLDER"))
      QDesktopServices::openUrl(QUrl::fromLocalFile(dir));
  });
  runModal(dialog);
}

void chooseReplayImport(QWidget* parent) {
  ReplayEngine* replay = engine();
  if (!replay || !replay->cfg()) {
    showToast("Add an Instant Replay input first", 2500);
    return;
  }
  const QStringList files = chooseOpenFiles(
      parent, "Import Clips", QDir::homePath(),
      "Video (*.mp4 *.mov *.m4v *.mkv *.avi *.mxf *.ts *.mts *.m2ts *.mpg *.mpeg *.webm *.wmv "
      "*.flv);;All files (*)");
  if (files.isEmpty()) return;
  // The chosen files travel as one value, joined by "|".
  runReplayFunction("ReplayImportClip", files.join("|"));
}

}  // namespace brv
