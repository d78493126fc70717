#include "show/show_module.h"

#include "app/registries/show_replace_notes.h"
#include "app/remote_import.h"
#include "app/wayback/remote_rows.h"
#include "engine/module.h"
#include "show/clocks/clock_titles.h"
#include "show/rundown/rundown.h"
#include "show/rundown/rundown_import.h"
#include "show/rundown/show_functions.h"
#include "show/schedule/scheduler.h"
#include "show/studio/show_web.h"
#include "state/production_state.h"

namespace brv::show {

namespace {

// The number of segments of the rundown a show holds; -1 when the show is
// not known.
long long incomingSegments(const ProductionState* incoming) {
  if (!incoming) return -1;
  const nlohmann::json& ext = incoming->ext;
  if (!ext.is_object()) return 0;
  const auto blob = ext.find(kRundownBlobKey);
  if (blob == ext.end() || !blob->is_object()) return 0;
  const auto segments = blob->find("segments");
  return segments != blob->end() && segments->is_array() ? static_cast<long long>(segments->size())
                                                         : 0;
}

// A show put in place of this one brings its own rundown, not started: the
// rundown on air stops there, and goes with its segments when that show
// holds none.
QString rundownReplaceNote(const ProductionState* incoming) {
  const Rundown& rd = Rundown::get();
  if (!rd.started || rd.finished) return {};
  const std::size_t count = rd.data.segments.size();
  const int at = rd.currentId.empty() ? -1 : rd.indexOf(rd.currentId);
  const QString segment = at < 0 ? QString()
                                 : QStringLiteral("%1/%2 %3")
                                       .arg(at + 1)
                                       .arg(count)
                                       .arg(QString::fromStdString(rd.data.segments[at].name));
  if (incomingSegments(incoming) == 0) {
    const QString gone = count == 1 ? QStringLiteral("its segment goes")
                                    : QStringLiteral("its %1 segments go").arg(count);
    if (rd.running)
      return segment.isEmpty()
                 ? QStringLiteral("The running rundown stops and is replaced by none: %1.")
                       .arg(gone)
                 : QStringLiteral("The running rundown (%1) stops and is replaced by none: %2.")
                       .arg(segment, gone);
    return segment.isEmpty()
               ? QStringLiteral("The rundown on hold is replaced by none: %1.").arg(gone)
               : QStringLiteral("The rundown held at %1 is replaced by none: %2.")
                     .arg(segment, gone);
  }
  if (rd.running)
    return segment.isEmpty() ? QStringLiteral("The running rundown stops.")
                             : QStringLiteral("The running rundown stops (%1).").arg(segment);
  return segment.isEmpty() ? QStringLiteral("The rundown on hold is reset.")
                           : QStringLiteral("The rundown held at %1 is reset.").arg(segment);
}

}  // namespace

void init(ModuleContext& context) {
  Rundown::get().init(context.engine);
  ShowReplaceNotes::add("rundown", &rundownReplaceNote);
  Scheduler::get().init(context.engine);
  initProductionClocks(context.engine);
  context.addFunctions("Show Control", showFunctions());
  // A remote caller's rundown file is read and parsed while its call waits.
  setCallPreparer("RundownImportCSV", &prepareRundownImport);
  registerWeb();
  // What a production a remote caller opens brings runs as that caller's.
  addProductionMarker("show", [](ProductionState& production, CallOrigin author) {
    markBlobItems(production, "scheduler", "events", author);
    markBlobItems(production, "rundown", "segments", author);
  });
  // The rundown's rows remote callers made count as theirs in the way back.
  setWaybackRemoteRows(kRundownBlobKey, &waybackRowOriginRemote);
}

void shutdown() {
  setWaybackRemoteRows(kRundownBlobKey, {});
  ShowReplaceNotes::remove("rundown");
  removeProductionMarker("show");
  removeCallPreparer("RundownImportCSV");
  shutdownProductionClocks();
  Scheduler::get().shutdown();
  Rundown::get().shutdown();
}

}  // namespace brv::show
