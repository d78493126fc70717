// The NDI named functions and the camera-command hook of NDI inputs.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/catalog/function_catalog.h"
#include "state/function_call.h"

namespace brv {
class Engine;
}

namespace brv::ndi {

std::vector<FunctionDef> functionDefs();
// Sends a camera command as VISCA over IP to host:port; true when it left.
// The composition root installs the PTZ module's sender; empty: no VISCA.
using ViscaSender = std::function<bool(const std::string& host, int port, const std::string& function, double speed)>;
ViscaSender& viscaSender();
// Carries out a "PTZ..." call on an NDI input through its receiver; false
// leaves the call to the next hook or the virtual camera.
bool ptzHook(Engine& engine, const std::string& name, const FunctionCall& call);

}  // namespace brv::ndi
