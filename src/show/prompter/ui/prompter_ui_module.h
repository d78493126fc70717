// The module "prompter_ui": the teleprompter's window, Add Input page,
// settings tab and card menu entries.
#pragma once

namespace brv {
struct ModuleContext;
}

namespace brv::prompter {

void initUi(ModuleContext& context);
void shutdownUi();

}  // namespace brv::prompter
