// The automation web page and its endpoints under "/automation": the page,
// "/status" (the four features' status documents), "/exec" (automation
// functions only, by POST), "/macros" (export, or import by POST) and
// "/log" (the Signal Monitor's log text).
#pragma once

#include "net/http/route_registry.h"

namespace brv {
struct ModuleContext;
}

namespace brv::automation {

HttpReply automationRoute(const HttpRequest& request);
void initAutomationWeb(ModuleContext& context);

}  // namespace brv::automation
