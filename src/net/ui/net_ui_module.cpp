#include "net/ui/net_ui_module.h"

#include <QDesktopServices>
#include <QUrl>

#include "app/registries/dialog_registry.h"
#include "app/store.h"

namespace brv::net {

void initUi(ModuleContext&) {
  // On the configured port even while the server is off.
  DialogRegistry::add("webController", [] {
    QDesktopServices::openUrl(
        QUrl(QString("http://localhost:%1/").arg(Store::get().settings.web.port)));
  });
}

void shutdownUi() {}

}  // namespace brv::net
