// The module "jitsi": the "Jitsi" input type, the Jitsi service with its
// windows, the six Jitsi functions and the state route "jitsi".
#pragma once

#include <string>

namespace brv {
struct ModuleContext;
struct CallArgs;
class Engine;
}  // namespace brv

namespace brv::jitsi {

void init(ModuleContext& context);
void shutdown();

// The key of the Jitsi input a call addresses: the one its Input names,
// else the first Jitsi input; throws ApiError "No Jitsi input".
std::string callInput(const CallArgs& args);
// The reply body of the route "jitsi".
std::string stateJson();

}  // namespace brv::jitsi
