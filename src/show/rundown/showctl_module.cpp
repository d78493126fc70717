#include "show/rundown/showctl_module.h"

#include "app/registries/dialog_registry.h"
#include "app/registries/status_bar_registry.h"
#include "engine/module.h"
#include "show/clocks/ui/clock_titles.h"
#include "show/clocks/clocks_panel.h"
#include "show/clocks/ui/clocks_window.h"
#include "show/rundown/rundown.h"
#include "show/rundown/ui/rundown_status.h"
#include "show/rundown/show_functions.h"
#include "show/rundown/ui/rundown_window.h"
#include "show/schedule/scheduler.h"
#include "show/schedule/ui/scheduler_window.h"
#include "show/studio/show_web.h"
#include "show/studio/studio_clock.h"
#include "ui/kit/window_registry.h"
#include "ui/main/window_hooks.h"

namespace brv::showctl {

void init(ModuleContext& context) {
  Rundown::get().init(context.engine);
  Scheduler::get().init(context.engine);
  initProductionClocks(context.engine);
  context.addFunctions("Show Control", showFunctions());
  DialogRegistry::add("rundown", &openRundown);
  DialogRegistry::add("studioClock", &openStudioClock);
  DialogRegistry::add("scheduler", &openScheduler);
  DialogRegistry::add("productionClocks", &openProductionClocks);
  const QString group = QStringLiteral("Show Control");
  ToolsMenuRegistry::add({QStringLiteral("Rundown"), &openRundown, group});
  ToolsMenuRegistry::add({QStringLiteral("Studio Clock"), [] { openDialogByName("studioClock"); }, group});
  ToolsMenuRegistry::add({QStringLiteral("Scheduler"), [] { openDialogByName("scheduler"); }, group});
  ToolsMenuRegistry::add(
      {QStringLiteral("Production Clocks"), [] { openDialogByName("productionClocks"); }, group});
  // The clocks' label stands left of the rundown's status.
  MainWindowHooks::add(&installProductionClocks);
  StatusBarRegistry::add(&createProductionClocksStatus);
  StatusBarRegistry::add(&createRundownStatus);
  registerWeb();
  MonitorOverlayRegistry::add(&drawMonitorCountdown);
}

void shutdown() {
  shutdownProductionClocks();
  Scheduler::get().shutdown();
  Rundown::get().shutdown();
}

}  // namespace brv::showctl
