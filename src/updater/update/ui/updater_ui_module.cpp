// The module "updater_ui": the status bar label, the install report after a
// restart, the What's New window id and its opening after an upgrade, and
// the test harness's "openUpdate".
#include <QCoreApplication>
#include <QSettings>
#include <QTimer>

#include "app/paths.h"
#include "app/registries/dialog_registry.h"
#include "app/registries/status_bar_registry.h"
#include "state/test_hooks.h"
#include "updater/update/release_notes.h"
#include "updater/update/ui/updater_windows.h"
#include "updater/update/updater_state.h"
#include "updater/update/version.h"

namespace brv::updater {

namespace {

void openWhatsNewAfterUpgrade() {
  QSettings marker(Paths::prefsFile("app"), QSettings::IniFormat);
  const MarkerStep step = upgradeMarkerStep(QCoreApplication::arguments(),
                                            marker.value("lastVersion").toString(), appVersion());
  if (step.write) marker.setValue("lastVersion", appVersion());
  if (step.open) QTimer::singleShot(2500, qApp, [] { showChangelog(); });
}

}  // namespace

UpdaterWindows& windows() {
  static UpdaterWindows w;
  return w;
}

void attachWindows() {
  state().releaseChanged = [] { statusLabel(); };
  state().showRelease = [] { showWindow(); };
}

void initUi(ModuleContext&) {
  attachWindows();
  StatusBarRegistry::add([](QWidget* parent) { return makeStatusLabel(parent); });
  for (const QString& arg : QCoreApplication::arguments())
    if (arg.startsWith("--update-result=")) {
      const QString result = arg.mid(QString("--update-result=").size());
      QTimer::singleShot(1500, Qt::PreciseTimer, qApp, [result] { reportInstall(result); });
    }
  DialogRegistry::add("whatsNew", [] { showChangelog(); });
  openWhatsNewAfterUpgrade();
  TestOperations::add("openUpdate", [](const QVariantList&) {
    showWindow();
    return QVariant();
  });
}

// The windows close with the main window, their parent.
void shutdownUi() {
  state().releaseChanged = nullptr;
  state().showRelease = nullptr;
}

}  // namespace brv::updater
