/*
 * Hands the monitor, the status-bar dot and the settings page to the application's registries as
 * callbacks; initUi itself creates no widget, and shutdownUi does nothing.
 */
#include "control/osc/ui/osc_ui.h"

#include <QWidget>

#include "app/registries/dialog_registry.h"
#include "app/registries/settings_tabs.h"
#include "app/registries/status_bar_registry.h"

namespace brv::osc {

void initUi(ModuleContext&) {
  DialogRegistry::add("oscMonitor", [] { openOscMonitor(); });
  DialogRegistry::addWindow("oscMonitor", []() -> QObject* { return oscMonitorWindow(); });
  StatusBarRegistry::add([](QWidget* parent) { return makeOscIndicator(parent); });
  SettingsTabRegistry::add({"OSC", buildOscSettings, saveOscSettings, "auto", oscSettingsRefusal});
}

void shutdownUi() {}

}  // namespace brv::osc
