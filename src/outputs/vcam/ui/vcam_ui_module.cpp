/*
 * Puts a handler into UiCatalog that shows the install or removal text in a message box;
 * shutdownUi clears it, so the catalog keeps no callback into this module.
 */
#include "outputs/vcam/ui/vcam_ui_module.h"

#include <QString>

#include "app/registries/ui_catalog.h"
#include "outputs/vcam/vcam_functions.h"
#include "ui/kit/modal.h"

namespace brv::vcam {

void initUi(ModuleContext&) {
  UiCatalog::installVirtualCameras() = [](bool install) {
    showMessage(QMessageBox::Information, "Brivane Virtual Cameras",
                QString::fromStdString(virtualCameraInstallText(install)));
  };
}

void shutdownUi() { UiCatalog::installVirtualCameras() = nullptr; }

}  // namespace brv::vcam
