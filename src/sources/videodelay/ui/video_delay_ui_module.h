// The module "videodelay_ui": a video delay's save errors in an error box,
// its saved clips announced in a toast.
#pragma once

namespace brv {
struct ModuleContext;
}

namespace brv::videodelay {

void initUi(ModuleContext& context);
void shutdownUi();

}  // namespace brv::videodelay
