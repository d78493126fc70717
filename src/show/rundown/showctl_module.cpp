#include "show/rundown/showctl_module.h"

#include "app/registries/dialog_registry.h"
#include "engine/module.h"
#include "net/http/route_registry.h"
#include "show/rundown/rundown.h"
#include "show/rundown/show_functions.h"
#include "ui/kit/window_registry.h"

namespace brv::showctl {

namespace {

// GET /rundown/state: the state document.
HttpReply stateRoute(const HttpRequest& request) {
  if (request.path == "/rundown/state")
    return {200, "application/json; charset=utf-8", Rundown::get().stateJson().dump()};
  return {404, "text/plain", "Not found"};
}

}  // namespace

void init(ModuleContext& context) {
  Rundown::get().init(context.engine);
  context.addFunctions("Show Control", showFunctions());
  HttpRouteRegistry::add("rundown", &stateRoute);
  const QString group = QStringLiteral("Show Control");
  ToolsMenuRegistry::add({QStringLiteral("Studio Clock"), [] { openDialogByName("studioClock"); }, group});
  ToolsMenuRegistry::add({QStringLiteral("Scheduler"), [] { openDialogByName("scheduler"); }, group});
  ToolsMenuRegistry::add(
      {QStringLiteral("Production Clocks"), [] { openDialogByName("productionClocks"); }, group});
}

void shutdown() { Rundown::get().shutdown(); }

}  // namespace brv::showctl
