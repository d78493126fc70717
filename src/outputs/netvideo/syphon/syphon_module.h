// The module "syphon": the "Syphon" input type, the Syphon output
// controller, and the server and output lists for the test harness. Its
// Add Input page is the module "syphon_ui".
#pragma once

namespace brv {
struct ModuleContext;
}

namespace brv::netout {
class OutputController;
}

namespace brv::syphon {

void init(ModuleContext& context);
void shutdown();
const netout::OutputController* outputController();

}  // namespace brv::syphon
