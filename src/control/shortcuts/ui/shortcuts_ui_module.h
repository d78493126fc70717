// The module "shortcuts_ui", after "shortcuts": the key filter on the
// application's windows, the toasts of failed shortcuts, and the modal
// dialogs that hold MIDI and gamepad bindings back.
#pragma once

namespace brv {
struct ModuleContext;
}

namespace brv::shortcuts {

void initUi(ModuleContext& context);
void shutdownUi();

}  // namespace brv::shortcuts
