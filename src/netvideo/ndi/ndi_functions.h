// The NDI named functions and the camera-command hook of NDI inputs.
#pragma once

#include <string>
#include <vector>

#include "engine/catalog/function_catalog.h"
#include "state/function_call.h"

namespace brv {
class Engine;
}

namespace brv::ndi {

std::vector<FunctionDef> functionDefs();
// Carries out a "PTZ..." call on an NDI input through its receiver; false
// leaves the call to the next hook or the virtual camera.
bool ptzHook(Engine& engine, const std::string& name, const FunctionCall& call);

}  // namespace brv::ndi
