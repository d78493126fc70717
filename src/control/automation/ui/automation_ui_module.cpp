/*
 * Registers the automation windows under string ids in the dialog registry and builds each one
 * when its id is opened. A window's opener, accessor and closer share one file-level pointer,
 * which is null while no window exists. The init functions register openers, accessors and hooks
 * without building a window; the shutdown functions here close the window. The Macros window goes
 * through its own register and close functions instead of a pointer here.
 */
#include "control/automation/ui/automation_ui_module.h"

#include <QPointer>

#include "app/registries/dialog_registry.h"
#include "control/automation/autodirector/auto_director.h"
#include "control/automation/autodirector/ui/ad_window.h"
#include "control/automation/ui/click_hooks.h"
#include "control/automation/ducking/ui/duck_window.h"
#include "control/automation/macros/ui/macro_window.h"
#include "control/automation/watchdog/monitor.h"
#include "control/automation/watchdog/ui/wd_window.h"
#include "ui/kit/window.h"
#include "ui/main/window_hooks.h"
#include "ui/main_window.h"

namespace brv::automation {

namespace {

// QPointer turns null by itself when its window is destroyed, however that happens. The next open
// then builds a new window, and the accessors return null rather than a dangling pointer.
QPointer<Window> gAutoDirector;
QPointer<Window> gDucking;
QPointer<Window> gSignalMonitor;

// Raises the open window, or builds one with its content and shows it.
template <class Content>
void openOnce(QPointer<Window>& window, const QString& title, int width, int height) {
  if (window) {
    window->raise();
    window->activateWindow();
    return;
  }
  auto* host = new Window(title, width, height, MainWindow::instance(), true);
  // Stored before the content is built, so an accessor called during construction already finds
  // the window. The content pointer is not kept, so the content has to tie its lifetime to the
  // host itself.
  window = host;
  new Content(host);
  host->show();
}

void close(QPointer<Window>& window) {
  // Destroys the window at once, which also clears the pointer, so closing twice or closing a
  // window never opened does nothing.
  if (window) delete window.data();
}

}  // namespace

void openAutoDirectorWindow() {
  openOnce<AdWindow>(gAutoDirector, QStringLiteral("Auto Director"), 1000, 560);
}
void openDuckingWindow() { openOnce<DuckWindow>(gDucking, QStringLiteral("Audio Ducking"), 1000, 580); }
void openSignalMonitor() {
  openOnce<WdWindow>(gSignalMonitor, QStringLiteral("Signal Monitor"), 1200, 640);
}
QObject* autoDirectorWindow() { return gAutoDirector.data(); }
QObject* duckingWindow() { return gDucking.data(); }
QObject* signalMonitorWindow() { return gSignalMonitor.data(); }
void closeSignalMonitor() { close(gSignalMonitor); }

void initAutoDirectorUi(ModuleContext&) {
  DialogRegistry::add(QStringLiteral("autoDirector"), &openAutoDirectorWindow);
  DialogRegistry::addWindow(QStringLiteral("autoDirector"), &autoDirectorWindow);
  registerClickHooks({QStringLiteral("ad.toggle"), QStringLiteral("ad.addRow"),
                      QStringLiteral("ad.removeLastRow"), QStringLiteral("ad.removeRow0"),
                      QStringLiteral("ad.removeRow1")});
  // The AUTO badge on the Output monitor, once however often the module starts.
  static const bool badge = MonitorOverlayRegistry::add(&paintAdBadge);
  (void)badge;
}
void shutdownAutoDirectorUi() { close(gAutoDirector); }

void initDuckingUi(ModuleContext&) {
  DialogRegistry::add(QStringLiteral("ducking"), &openDuckingWindow);
  DialogRegistry::addWindow(QStringLiteral("ducking"), &duckingWindow);
  registerClickHooks({QStringLiteral("duck.toggle"), QStringLiteral("duck.add"),
                      QStringLiteral("duck.duplicate"), QStringLiteral("duck.remove")});
  // Covers rows 0 to 7; a ninth rule has no select hook.
  registerSelectHooks(QStringLiteral("duck.rules"), 8);
}
void shutdownDuckingUi() { close(gDucking); }

void initMacrosUi(ModuleContext&) { registerMacrosWindow(); }
void shutdownMacrosUi() { closeMacrosWindow(); }

void initSignalMonitorUi(ModuleContext&) {
  // Both ids open and return the same window, since they share the opener and the accessor.
  for (const char* id : {"signalMonitor", "watchdog"}) {
    DialogRegistry::add(QLatin1String(id), &openSignalMonitor);
    DialogRegistry::addWindow(QLatin1String(id), &signalMonitorWindow);
  }
  registerClickHooks({QStringLiteral("wd.toggle"), QStringLiteral("wd.clearLog"), QStringLiteral("wd.testSound"),
                      QStringLiteral("wd.builtinSound")});
  // The problem banner on the Output monitor, once however often the module
  // starts.
  static const bool banner = MonitorOverlayRegistry::add(&paintProblemBanner);
  (void)banner;
}
void shutdownSignalMonitorUi() { closeSignalMonitor(); }

}  // namespace brv::automation
