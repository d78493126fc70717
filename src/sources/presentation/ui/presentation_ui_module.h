// The module "presentation_ui": the card menu entries of the presentation
// inputs.
#pragma once

namespace brv {
struct ModuleContext;
}

namespace brv::presentation {

void initUi(ModuleContext& context);
void shutdownUi();

}  // namespace brv::presentation
