// The Teams module: the "Teams" input type on the meeting kit's participant
// source, the service, the windows and menus, six named functions and the
// "teams" state route.
#pragma once

#include <string>

namespace brv {
struct CallArgs;
struct ModuleContext;
}  // namespace brv

namespace brv::teams {

void init(ModuleContext& context);
void shutdown();

// The Teams input a call means: the one named by Input when it is a Teams
// input, else the first; throws "No Teams input".
std::string callInput(const CallArgs& args);
// The state route's document.
std::string stateJson();

}  // namespace brv::teams
