// The module "syphon": the "Syphon" input type and add-input page, the
// Syphon output controller, and the server and output lists for the test
// harness.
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
