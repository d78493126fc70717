// Export seen from outside the replay engine: the function that opens the
// export window for the last event, and the scripting operation that
// exports the last event's first camera angle.
#include <QTimer>

#include "app/registries/dialog_registry.h"
#include "show/replay/replay_engine.h"
#include "show/replay/replay_export.h"
#include "show/replay/replay_function_ops.h"
#include "show/replay/replay_module.h"
#include "state/test_hooks.h"

namespace brv::replay {

namespace {

// The event with the greatest in-point that has a length.
const ReplayEvent* lastPlayable(const ReplaySource& cfg) {
  const ReplayEvent* best = nullptr;
  for (const ReplayEvent& e : cfg.events)
    if (e.inPoint < e.outPoint && (!best || e.inPoint > best->inPoint)) best = &e;
  return best;
}

}  // namespace

QString exportLastEvent(ReplayEngine& engine, int quality, const QString& path) {
  const ReplaySource* cfg = engine.cfg();
  const ReplayEvent* event = cfg ? lastPlayable(*cfg) : nullptr;
  if (!event) return "no event";
  ReplayExportJob job;
  job.recorder = engine.recorder(engine.anglesOf(*event).front());
  job.from = event->inPoint;
  job.to = event->outPoint;
  job.path = path;
  QString error;
  return exportReplayClip(job, quality, {}, &error) ? QString() : error;
}

void registerExport() {
  replayOpNames().insert("ReplayExportLastEvent");
  replayFunctionOps().push_back([](ReplayEngine&, const std::string& name, const FunctionCall&) {
    if (name != "ReplayExportLastEvent") return false;
    // The window opens after the call has returned.
    QTimer::singleShot(0, [] { DialogRegistry::open("replayExportLast"); });
    return true;
  });
  TestOperations::add("replayExportLast", [](const QVariantList& args) {
    ReplayEngine* engine = ReplayEngine::active();
    if (!engine) return QVariant(QString("no event"));
    return QVariant(exportLastEvent(*engine, args.value(0).toInt(), args.value(1).toString()));
  });
}

}  // namespace brv::replay
