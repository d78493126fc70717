// The updater as a module: the status bar label, the install report after a
// restart, the What's New window id and its opening after an upgrade, the
// periodic silent checks and the test harness's updater operations.
#include <QCoreApplication>
#include <QLabel>
#include <QSettings>
#include <QTimer>

#include "app/paths.h"
#include "app/registries/dialog_registry.h"
#include "app/registries/status_bar_registry.h"
#include "app/registries/ui_catalog.h"
#include "state/test_hooks.h"
#include "updater/update/release_notes.h"
#include "updater/update/updater_state.h"
#include "updater/update/version.h"
#include "updater/updater.h"

namespace brv::updater {

namespace {

QPointer<QTimer> g_periodic;

QLabel* makeStatusLabel(QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setObjectName("updaterStatus");
  label->setTextFormat(Qt::RichText);
  label->setStyleSheet("background:transparent;padding:0 4px;");
  QObject::connect(label, &QLabel::linkActivated, label, [](const QString&) { showWindow(); });
  state().label = label;
  statusLabel();
  return label;
}

void openWhatsNewAfterUpgrade() {
  QSettings marker(Paths::prefsFile("app"), QSettings::IniFormat);
  const MarkerStep step = upgradeMarkerStep(QCoreApplication::arguments(),
                                            marker.value("lastVersion").toString(), appVersion());
  if (step.write) marker.setValue("lastVersion", appVersion());
  if (step.open) QTimer::singleShot(2500, qApp, [] { showChangelog(); });
}

}  // namespace

void init(ModuleContext&) {
  StatusBarRegistry::add([](QWidget* parent) { return makeStatusLabel(parent); });
  for (const QString& arg : QCoreApplication::arguments())
    if (arg.startsWith("--update-result=")) {
      const QString result = arg.mid(QString("--update-result=").size());
      QTimer::singleShot(1500, Qt::PreciseTimer, qApp, [result] { reportInstall(result); });
    }
  DialogRegistry::add("whatsNew", [] { showChangelog(); });
  UiCatalog::checkForUpdates() = [] { check(true); };
  openWhatsNewAfterUpgrade();
  QTimer::singleShot(8000, qApp, [] { check(false); });
  g_periodic = new QTimer(qApp);
  g_periodic->setInterval(6 * 60 * 60 * 1000);
  QObject::connect(g_periodic, &QTimer::timeout, [] { check(false); });
  g_periodic->start();

  TestOperations::add("updateAvailable", [](const QVariantList&) {
    return QVariant(availableVersion());
  });
  TestOperations::add("checkUpdate", [](const QVariantList&) {
    check(false);
    return QVariant();
  });
  TestOperations::add("openUpdate", [](const QVariantList&) {
    showWindow();
    return QVariant();
  });
}

void shutdown() {
  delete g_periodic;
  UiCatalog::checkForUpdates() = nullptr;
}

}  // namespace brv::updater
