/*
 * Starts the rundown, scheduler and production clocks on the engine before registering the "Show
 * Control" functions and the web side that reach them; shutdown takes the three down in reverse
 * order.
 */
#include "show/rundown/showctl_module.h"

#include "engine/module.h"
#include "show/clocks/clock_titles.h"
#include "show/rundown/rundown.h"
#include "show/rundown/show_functions.h"
#include "show/schedule/scheduler.h"
#include "show/studio/show_web.h"

namespace brv::showctl {

void init(ModuleContext& context) {
  Rundown::get().init(context.engine);
  Scheduler::get().init(context.engine);
  initProductionClocks(context.engine);
  context.addFunctions("Show Control", showFunctions());
  registerWeb();
}

void shutdown() {
  shutdownProductionClocks();
  Scheduler::get().shutdown();
  Rundown::get().shutdown();
}

}  // namespace brv::showctl
