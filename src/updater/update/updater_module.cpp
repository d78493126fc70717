// The updater as a module: the shared "check for updates" action, the
// periodic silent checks and the test harness's update queries. Its
// windows and status bar label are the module "updater_ui".
#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include "app/registries/ui_catalog.h"
#include "state/test_hooks.h"
#include "updater/updater.h"

namespace brv::updater {

namespace {

QPointer<QTimer> g_periodic;

}  // namespace

void init(ModuleContext&) {
  UiCatalog::checkForUpdates() = [] { check(true); };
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
}

void shutdown() {
  delete g_periodic;
  UiCatalog::checkForUpdates() = nullptr;
}

}  // namespace brv::updater
