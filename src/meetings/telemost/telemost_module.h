// The module "telemost": the Telemost input type, the service, the named
// functions and the state route "telemost".
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>

namespace brv {
struct ModuleContext;
struct FunctionCall;
}  // namespace brv

namespace brv::telemost {

void init(ModuleContext& context);
void shutdown();

// The body of the route "telemost": the client's live state.
std::string stateJson();

}  // namespace brv::telemost
