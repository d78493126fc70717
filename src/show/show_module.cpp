#include "show/show_module.h"

#include <optional>
#include <vector>

#include "app/registries/running_parts.h"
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

// The rundown a show holds, as the open reads it; null when the show is
// not known.
std::optional<RundownData> incomingRundown(const ProductionState* incoming) {
  if (!incoming) return std::nullopt;
  const nlohmann::json& ext = incoming->ext;
  const auto blob = ext.is_object() ? ext.find(kRundownBlobKey) : ext.end();
  if (!ext.is_object() || blob == ext.end()) return RundownData{};
  return rundownFromJsonAsStored(*blob);
}

// The same segments, whatever ids a blob stored without them was given.
bool sameSegments(std::vector<Segment> a, std::vector<Segment> b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].id.empty() || b[i].id.empty()) a[i].id = b[i].id = {};
  return a == b;
}

QString segmentCount(std::size_t n) {
  return n == 1 ? QStringLiteral("1 segment") : QStringLiteral("%1 segments").arg(n);
}

// A show put in place of this one brings its own rundown, not started: the
// rundown on air stops there, a held one is reset, and every one, started
// or not, says whether its segments go, give way to the incoming show's or
// stay. A show not read yet (an open before the file is chosen) brings a
// rundown of its own all the same.
// The running rundown, for the notice of what an abnormal end left off.
QString runningRundownPart() {
  const Rundown& rd = Rundown::get();
  if (!rd.running) return {};
  const int at = rd.currentId.empty() ? -1 : rd.indexOf(rd.currentId);
  if (at < 0) return QStringLiteral("the running rundown");
  return QStringLiteral("the running rundown (%1/%2 %3)")
      .arg(at + 1)
      .arg(rd.data.segments.size())
      .arg(QString::fromStdString(rd.data.segments[at].name));
}

QString rundownReplaceNote(const ProductionState* incoming, const QString& whose) {
  const Rundown& rd = Rundown::get();
  const std::size_t count = rd.data.segments.size();
  const std::optional<RundownData> next = incomingRundown(incoming);
  const bool unknown = !incoming;
  const bool none = next && next->segments.empty();
  const bool other = next && !none && !sameSegments(rd.data.segments, next->segments);
  const QString gone = count == 1 ? QStringLiteral("its segment goes")
                                  : QStringLiteral("its %1 segments go").arg(count);
  const QString replacedBy =
      unknown ? QStringLiteral("gives way to %1").arg(whose)
      : none  ? QStringLiteral("is replaced by none: %1").arg(gone)
              : QStringLiteral("is replaced by %1 (%2)")
                   .arg(whose, other ? segmentCount(next->segments.size()) : QString());
  const bool changes = unknown || none || other;
  if (!rd.started) {
    // Loaded and not started: nothing of it runs, but its segments go or
    // give way all the same.
    if (count == 0 || !changes) return {};
    return QStringLiteral("The loaded rundown (%1, not started) %2.")
        .arg(segmentCount(count), replacedBy);
  }
  const int at = rd.currentId.empty() ? -1 : rd.indexOf(rd.currentId);
  const QString segment = at < 0 ? QString()
                                 : QStringLiteral("%1/%2 %3")
                                       .arg(at + 1)
                                       .arg(count)
                                       .arg(QString::fromStdString(rd.data.segments[at].name));
  // A finished show has nothing left to lose but its segments.
  if (rd.finished)
    return count == 0 || !changes ? QString()
                                  : QStringLiteral("The finished rundown (%1) %2.")
                                        .arg(segmentCount(count), replacedBy);
  if (changes) {
    if (rd.running)
      return segment.isEmpty() ? QStringLiteral("The running rundown stops and %1.").arg(replacedBy)
                               : QStringLiteral("The running rundown (%1) stops and %2.")
                                     .arg(segment, replacedBy);
    return segment.isEmpty()
               ? QStringLiteral("The rundown on hold %1.").arg(replacedBy)
               : QStringLiteral("The rundown held at %1 %2.").arg(segment, replacedBy);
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
  RunningParts::add("rundown", &runningRundownPart);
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
  RunningParts::remove("rundown");
  removeProductionMarker("show");
  removeCallPreparer("RundownImportCSV");
  shutdownProductionClocks();
  Scheduler::get().shutdown();
  Rundown::get().shutdown();
}

}  // namespace brv::show
