/*
 * Registers the import report window under its dialog id, so it can be opened by name.
 */
#include "interop/zaro/ui/zaro_ui_module.h"

#include "app/registries/dialog_registry.h"
#include "interop/zaro/ui/report_window.h"

namespace brv::zaro {

void initUi(ModuleContext&) {
  DialogRegistry::add(QStringLiteral("zaroImportReport"), [] { showReportWindow(); });
}

void shutdownUi() {}

}  // namespace brv::zaro
