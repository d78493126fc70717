// "ReplayMoveSelectedEventsToList": the selected events exported to MP4
// files on a worker thread, then added to the List input of replay events
// (made when there is none) on the GUI thread.
#include <QDateTime>
#include <QDir>
#include <QPointer>
#include <QStringList>
#include <mutex>
#include <thread>

#include "app/queued_call.h"
#include "app/store.h"
#include "engine/engine.h"
#include "engine/inputs/input_list.h"
#include "show/replay/replay_engine.h"
#include "show/replay/replay_export.h"
#include "show/replay/replay_export_names.h"
#include "show/replay/replay_function_ops.h"
#include "show/replay/replay_module.h"
#include "state/api_error.h"

namespace brv::replay {

namespace {

bool isReplayEventsList(const InputState& in) {
  return in.type == "List" && in.source.params && in.source.params->is_object() &&
         in.source.params->value("replayEvents", false) == true;
}

// The export threads still running; joined at quit.
struct ListExports {
  std::mutex mutex;
  std::vector<std::thread> threads;
};

// The static is built on first use and shared by the code that starts an export and the code that
// joins them at quit.
ListExports& listExports() {
  static ListExports exports;
  return exports;
}

// Failed exports only reach the log here, while files that succeeded are still added, so a partly
// failed run gives a shorter list.
void addToList(ReplayEngine& engine, const QStringList& files, const QStringList& errors) {
  Store& store = Store::get();
  std::string key;
  // The loop runs on after a match, so with several marked lists the last one receives the files.
  for (const InputState& in : std::as_const(store.production.inputs))
    if (isReplayEventsList(in)) key = in.key;
  // A list is made only when at least one file was exported; a run where everything failed leaves
  // the inputs as they were.
  if (key.empty() && !files.isEmpty()) {
    InputSource source;
    source.params = nlohmann::json{{"replayEvents", true}};
    if (InputState* added = engine.engine().inputList().add("List", source, "Replay Events"))
      key = added->key;
  }
  store.update(
      [&](ProductionState& p) {
        for (InputState& in : p.inputs) {
          // The key is still empty when no list was found or made, and then nothing is appended.
          if (key.empty() || in.key != key) continue;
          if (!in.list) in.list = ListState{};
          for (const QString& f : files) in.list->items.push_back({f.toStdString(), true, std::nullopt});
        }
      },
      true);
  if (!errors.isEmpty())
    qWarning("Replay events to List: %s", qPrintable(errors.join("; ")));
}

}  // namespace

bool moveSelectedEventsToList(ReplayEngine& engine, const std::string& name, const FunctionCall&) {
  if (name != "ReplayMoveSelectedEventsToList") return false;
  const ReplaySource& c = *engine.cfg();
  const QString folder = !c.exportFolder.empty() ? QString::fromStdString(c.exportFolder)
                                                 : QDir::homePath() + "/Movies/Brivane Replay";
  QDir().mkpath(folder);
  std::vector<ReplayExportJob> jobs;
  for (ReplayEvent* e : engine.listEvents(-1)) {
    // The negated comparison drops empty and reversed ranges, and also points that are not
    // numbers.
    if (!engine.selectedIds.count(e->id) || !(e->inPoint < e->outPoint)) continue;
    // Only the first angle of an event is exported, however many it has.
    auto rec = engine.recorder(engine.anglesOf(*e).front());
    if (!rec) continue;
    ReplayExportJob job;
    job.recorder = rec;
    job.from = e->inPoint;
    job.to = e->outPoint;
    const QString file =
        QString("Replay Event %1 - %2.mp4")
            .arg(e->id)
            .arg(QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(e->inPoint)).toString("HH-mm-ss"));
    // The files are written later by the worker, so the disk alone cannot show a clash; the
    // callback also reports paths taken by earlier jobs of this run.
    job.path = freeExportPath(folder, file, [&](const QString& p) {
      for (const ReplayExportJob& j : jobs)
        if (j.path == p) return true;
      return false;
    });
    if (!job.path.isEmpty()) jobs.push_back(std::move(job));
  }
  if (jobs.empty()) throw ApiError("No selected events to move to the List");
  // The guarded pointer turns null once the engine is deleted; it is tested before queueing and
  // again when the queued call runs.
  QPointer<ReplayEngine> self(&engine);
  std::lock_guard lock(listExports().mutex);
  listExports().threads.emplace_back([self, jobs = std::move(jobs)] {
    QStringList files;
    QStringList errors;
    for (const ReplayExportJob& job : jobs) {
      QString error;
      if (exportReplayClip(job, 2, {}, &error))
        files << job.path;
      else
        errors << error;
    }
    if (self)
      queueCall(self.data(), [self, files, errors] {
        if (self) addToList(*self, files, errors);
      });
  });
  return true;
}

void stopListExports() {
  std::vector<std::thread> threads;
  {
    // The threads are swapped out under the lock and joined after it is released, so a long export
    // does not keep the mutex held.
    std::lock_guard lock(listExports().mutex);
    threads.swap(listExports().threads);
  }
  for (std::thread& t : threads)
    if (t.joinable()) t.join();
}

}  // namespace brv::replay
