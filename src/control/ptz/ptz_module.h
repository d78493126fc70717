// The module "ptz": PTZ cameras through the "PTZ..." functions (a call
// hook asked before the built-in picture moves of the "PTZ" family), the
// camera tally on every tally change and the recall of PTZ virtual inputs
// on Preview changes.
#pragma once

namespace brv {
struct ModuleContext;
}

namespace brv::ptz {

class Control;

void init(ModuleContext& context);
void shutdown();

// The running module's control; null while it is stopped.
Control* control();

}  // namespace brv::ptz
