/*
 * Fills the dialog, Tools menu, main window, status bar and monitor overlay registries with this
 * module's entry points, then sets the studio clock's full-screen action. The dialog ids tie the
 * tables together: a menu entry that opens its window by name relies on the id added at the top of
 * the same function. Shutdown undoes one thing, the full-screen action, and leaves the registry
 * entries in place.
 */
#include "show/ui/show_ui_module.h"

#include "app/registries/dialog_registry.h"
#include "app/registries/status_bar_registry.h"
#include "show/clocks/ui/clocks_panel.h"
#include "show/clocks/ui/clocks_window.h"
#include "show/rundown/show_functions.h"
#include "show/rundown/ui/rundown_status.h"
#include "show/rundown/ui/rundown_window.h"
#include "show/schedule/ui/scheduler_window.h"
#include "show/studio/ui/studio_clock.h"
#include "ui/kit/window_registry.h"
#include "ui/main/window_hooks.h"

namespace brv::show {

void initUi(ModuleContext&) {
  DialogRegistry::add("rundown", &openRundown);
  DialogRegistry::add("studioClock", &openStudioClock);
  DialogRegistry::add("scheduler", &openScheduler);
  DialogRegistry::add("productionClocks", &openProductionClocks);
  const QString group = QStringLiteral("Show Control");
  ToolsMenuRegistry::add({QStringLiteral("Rundown"), &openRundown, group, 85});
  // The id is a plain string resolved at the click, so renaming it in one place compiles but
  // breaks this entry.
  ToolsMenuRegistry::add(
      {QStringLiteral("Studio Clock"), [] { openDialogByName("studioClock"); }, group, 85});
  ToolsMenuRegistry::add(
      {QStringLiteral("Scheduler"), [] { openDialogByName("scheduler"); }, group, 85});
  ToolsMenuRegistry::add({QStringLiteral("Production Clocks"),
                          [] { openDialogByName("productionClocks"); }, group, 85});
  // The clocks' label stands left of the rundown's status.
  MainWindowHooks::add(&installProductionClocks);
  StatusBarRegistry::add(&createProductionClocksStatus);
  StatusBarRegistry::add(&createRundownStatus);
  MonitorOverlayRegistry::add(&drawMonitorCountdown);
  studioClockFullscreenAction() = &studioClockFullscreen;
}

void shutdownUi() { studioClockFullscreenAction() = nullptr; }

}  // namespace brv::show
