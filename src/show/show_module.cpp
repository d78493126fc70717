#include "show/show_module.h"

#include "app/remote_import.h"
#include "engine/module.h"
#include "show/clocks/clock_titles.h"
#include "show/rundown/rundown.h"
#include "show/rundown/show_functions.h"
#include "show/schedule/scheduler.h"
#include "show/studio/show_web.h"

namespace brv::show {

void init(ModuleContext& context) {
  Rundown::get().init(context.engine);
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
}

void shutdown() {
  removeProductionMarker("show");
  removeCallPreparer("RundownImportCSV");
  shutdownProductionClocks();
  Scheduler::get().shutdown();
  Rundown::get().shutdown();
}

}  // namespace brv::show
