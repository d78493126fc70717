// The running engine's compositor, output views and sizes, as every
// protocol's output controller uses them.
#pragma once

#include "outputs/netvideo/netout/output_controller.h"

namespace brv {
class Engine;
}

namespace brv::netout {

ControllerServices engineServices(Engine& engine);

}  // namespace brv::netout
