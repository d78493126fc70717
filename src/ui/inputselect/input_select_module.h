// The Add Input dialog's and the Layer Designer's module: fills the services
// that other features call, the window id and the input menu entry, and the
// test harness's operations.
#pragma once

namespace brv {
struct ModuleContext;
}

namespace brv::inputselect {

void init(ModuleContext& context);
void shutdown();

}  // namespace brv::inputselect
