// Clip import seen from the engine and the function "ReplayImportClip":
// the checks before anything is queued, the queue, and the events the
// imported clips become.
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <algorithm>

#include "app/safe_path.h"
#include "engine/catalog/function_engine.h"
#include "engine/engine.h"
#include "show/replay/audio_recorder.h"
#include "show/replay/camera_recorder.h"
#include "show/replay/replay_engine.h"
#include "show/replay/replay_function_ops.h"
#include "show/replay/replay_import.h"
#include "show/replay/replay_module.h"
#include "state/api_error.h"

namespace brv {

// Creates the importer on first use. importStatus, stopImports and importing test the pointer
// instead of calling this, so asking about imports does not create one. The callbacks capture this
// engine, which is also the context their queued calls go to.
ReplayImporter& ReplayEngine::importer() {
  if (!importer_)
    importer_ = std::make_unique<ReplayImporter>(
        this, [this] { return nowMs(); },
        [this](const ReplayImportResult& r) {
          // A nonzero event number marks a rendered fly-through, which belongs to an event that is
          // already there; a clip gets a new event.
          if (r.flyEvent != 0)
            finishFlyImport(r);
          else
            finishClipImport(r);
        },
        [this] { Q_EMIT changed(); });
  return *importer_;
}

// Puts clips at the back of the import queue. The checks throw before anything is queued, so one
// missing file means that none of the files is imported.
void ReplayEngine::importClips(const std::vector<std::string>& paths,
                               const std::optional<QStringList>& remoteFolders) {
  if (!cfg()) throw ApiError("No Instant Replay input");
  if (paths.empty()) throw ApiError("No file to import");
  for (const std::string& path : paths)
    if (!QFileInfo::exists(QString::fromStdString(path))) throw ApiError("File not found: " + path);
  // Recorders are brought up to date before the Clips one is fetched; having none after that is
  // reported as having no session.
  syncRecorders();
  auto camera = recorder(kClips);
  if (!camera) throw ApiError("No Instant Replay session");
  // This may be empty, in which case importFile records pictures only.
  auto audio = audioRecorder(kClips);
  // The picture size is read once and copied into each job, so a later change of the setting does
  // not touch jobs already waiting.
  const auto [w, h] = ReplayImporter::canvasSize(cfg()->size);
  std::vector<ReplayImportJob> jobs;
  for (const std::string& path : paths) {
    ReplayImportJob job;
    job.path = path;
    // Each job shares ownership of the recorders, which keeps them alive until the job is done.
    job.camera = camera;
    job.audio = audio;
    job.width = w;
    job.height = h;
    job.remoteFolders = remoteFolders;
    jobs.push_back(std::move(job));
  }
  // The last failure message is cleared with the same call. The signal goes out here only if a
  // thread was started; when one is already running, the clips just join its queue.
  if (importer().enqueue(std::move(jobs), false, true)) Q_EMIT changed();
}

QString ReplayEngine::importStatus() const { return importer_ ? importer_->status() : QString(); }

void ReplayEngine::stopImports() {
  if (importer_) importer_->stop();
}

bool ReplayEngine::importing() const { return importer_ && importer_->importing(); }

// Turns a finished clip into an event, or its failure into the message importStatus shows when
// nothing is being imported.
void ReplayEngine::finishClipImport(const ReplayImportResult& result) {
  if (!result.error.isEmpty()) {
    importer().setMessage(result.error);
    qWarning("Instant Replay import: %s", qPrintable(result.error));
    Q_EMIT changed();
    return;
  }
  // The configuration can be gone by the time the queued result arrives, and then no event is
  // made.
  if (!cfg()) return;
  int id = 1;
  // The edit hands the new id back through a captured reference, so it has to have run by the time
  // editCfg returns.
  editCfg(
      [&](ReplaySource& r) {
        int top = 0;
        for (const ReplayEvent& e : r.events) top = std::max(top, e.id);
        // One above the highest id in use: events 3 and 7 give 8, and an empty list gives 1.
        id = top + 1;
        ReplayEvent e;
        e.id = id;
        e.camera = 17;
        e.cameras = {17};
        e.inPoint = result.in;
        e.outPoint = result.out;
        e.speed = 1.0;
        // Only the last extension is removed, so "goal.final.mp4" becomes "goal.final".
        e.text = QFileInfo(QString::fromStdString(result.fileName)).completeBaseName().toStdString();
        e.list = std::clamp(r.selectedList, 0, 19);
        e.clip = result.fileName;
        e.clipStart = result.in;
        r.events.push_back(std::move(e));
        // Sorting follows the insertion, so the new event takes its place by in point; events with
        // equal in points keep their order.
        if (r.autoSort)
          std::stable_sort(r.events.begin(), r.events.end(),
                           [](const ReplayEvent& a, const ReplayEvent& b) {
                             return a.inPoint < b.inPoint;
                           });
      },
      true);
  lastEventId = id;
}

namespace replay {

namespace {

// "a.mp4 | "b c.mov"" -> the paths without the quotes and spaces around
// them; empty pieces dropped.
std::vector<std::string> importPaths(const std::string& value) {
  std::vector<std::string> paths;
  std::size_t start = 0;
  // The bound includes the end of the string, so "a|" gives one last empty piece, which is dropped
  // below.
  while (start <= value.size()) {
    // The value is split before quotes are stripped, so a bar inside quotes separates as well:
    // "a|b" in quotes gives a and b.
    const std::size_t bar = value.find('|', start);
    std::string piece =
        value.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
    while (!piece.empty() && (piece.back() == ' ' || piece.back() == '"')) piece.pop_back();
    std::size_t skip = 0;
    while (skip < piece.size() && (piece[skip] == ' ' || piece[skip] == '"')) ++skip;
    piece.erase(0, skip);
    if (!piece.empty()) paths.push_back(piece);
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  return paths;
}

// The folders a remote caller's clips may lie in: the session folder and
// the user's Videos folder.
QStringList remoteImportFolders(const ReplayEngine* engine) {
  // Without an engine only the Videos folder is listed. A folder may come back as an empty string,
  // which below treats as containing nothing.
  QStringList folders{QStandardPaths::writableLocation(QStandardPaths::MoviesLocation)};
  if (engine) folders << engine->sessionFolder();
  return folders;
}

// True if the canonical path lies strictly inside the folder; the folder itself does not count.
bool below(const QString& canonical, const QString& folder) {
  if (folder.isEmpty()) return false;
  const QString root = QFileInfo(folder).canonicalFilePath();
  // A folder that does not exist has an empty canonical path, and the prefix would then be "/",
  // which every absolute path starts with. The added slash keeps "/home/u/Videos2" from passing as
  // part of "/home/u/Videos".
  return !root.isEmpty() && canonical.startsWith(root + "/");
}

// Every path must be a regular file that may be read; a remote caller may
// name only files below the session folder or the user's Videos folder.
// The first bad path fails the call, before anything is queued; a remote
// caller is not told whether a refused file exists.
void checkImportPaths(ReplayEngine& engine, const std::vector<std::string>& paths, bool remote) {
  for (const std::string& p : paths) {
    const QString path = QString::fromStdString(p);
    QString refusal;
    if (!isCleanPathText(path)) {
      refusal = "control characters in the path";
    } else {
      const PathCheck check =
          checkPathForReading(path, remote ? PathCaller::Remote : PathCaller::Local);
      if (!check.ok()) {
        refusal = check.refusal;
      } else if (remote) {
        // Links are resolved before the comparison, so a link inside Videos that points elsewhere
        // is judged by its target. A file that has vanished gives an empty path and is refused.
        const QString canonical = QFileInfo(check.path).canonicalFilePath();
        if (!below(canonical, engine.sessionFolder()) &&
            !below(canonical, QStandardPaths::writableLocation(QStandardPaths::MoviesLocation)))
          refusal = "outside the session and Videos folders";
      }
    }
    if (refusal.isEmpty()) continue;
    // Control characters are replaced so that the path cannot break up the log line or the error
    // message.
    std::string shown = p;
    for (char& c : shown)
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    qWarning("ReplayImportClip refused %s: %s", shown.c_str(), qPrintable(refusal));
    // The log line above holds the real reason in both cases. Only a local caller, and only for a
    // file that exists, gets it in the error too.
    if (remote || !QFileInfo::exists(path)) throw ApiError("File not found: " + shown);
    throw ApiError("Cannot import " + shown + ": " + refusal.toStdString());
  }
}

// Returns false for a name that is not its own, and true once the clips are queued. A refused path
// leaves by exception.
bool runImport(ReplayEngine& engine, const std::string& name, const FunctionCall& call) {
  if (name != "ReplayImportClip") return false;
  const std::vector<std::string> paths = importPaths(call.get("Value"));
  const bool remote = engine.engine().functions().origin() == CallOrigin::Remote;
  checkImportPaths(engine, paths, remote);
  // The folders travel with a remote caller's jobs because the file is opened much later, on the
  // worker, where it is judged again. Without them importFile opens the path directly.
  engine.importClips(paths, remote ? std::optional(remoteImportFolders(&engine)) : std::nullopt);
  return true;
}

}  // namespace

std::vector<std::string> splitImportPaths(const std::string& value) { return importPaths(value); }

void registerImport() {
  // A remote caller imports clips of the session folder and of Videos only.
  declareFunctionPaths(
      "ReplayImportClip",
      {{.parameter = "Value",
        .access = PathAccess::Read,
        .kind = "clip",
        .pathsIn = [](const FunctionCall& call) { return importPaths(call.get("Value")); },
        .folders = [](const FunctionCall&) { return remoteImportFolders(ReplayEngine::active()); },
        .refusal = "File not found: %p"}});
  replayOpNames().insert("ReplayImportClip");
  replayOpNames().insert("ReplayMoveSelectedEventsToList");
  replayFunctionOps().push_back(&runImport);
  replayFunctionOps().push_back(&moveSelectedEventsToList);
  // The hook takes the engine because the list's type asks for it, but stopping list exports does
  // not use it.
  replayStopHooks().push_back([](ReplayEngine&) { stopListExports(); });
}

}  // namespace replay

}  // namespace brv
