// The Zoom module: the "Zoom" input type, the account and the service, the
// windows, the six Zoom functions and the HTTP route "zoom".
#pragma once

#include <string>
#include <vector>

#include "engine/catalog/function_catalog.h"
#include "net/http/route_registry.h"

namespace brv {
struct ModuleContext;
}

namespace brv::zoom {

void init(ModuleContext& context);
void shutdown();

// The six functions, with their handlers.
std::vector<FunctionDef> functionDefs();
// The key of the Zoom input a call targets; throws "No Zoom input".
std::string targetInput(const FunctionCall& call);
// The Zoom state document ("/zoom"), passcodes masked.
HttpReply stateJson();
// Attaches the windows, menus, pages and tabs (zoom_ui.cpp).
void registerUi();

}  // namespace brv::zoom
