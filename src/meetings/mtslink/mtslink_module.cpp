/*
 * Plugs the meeting type into the host at start: its source factory, service, functions and a JSON
 * state route, with shutdown() ending the service.
 */
#include "meetings/mtslink/mtslink_module.h"

#include "app/store.h"
#include "engine/module.h"
#include "engine/sources/source_manager.h"
#include "engine/sources/source_registry.h"
#include "meetings/mtslink/functions.h"
#include "meetings/mtslink/service.h"
#include "meetings/mtslink/source.h"
#include "meetings/mtslink/state_route.h"
#include "net/http/route_registry.h"
#include "state/input_state.h"

namespace brv::mtslink {

void init(ModuleContext& context) {
  // The type has to be registered before the reload at the end of init(), which is there to turn
  // existing inputs into sources of it.
  context.sourceTypes.add({"MtsLink", std::nullopt, [](const InputState& input) {
                             return std::make_unique<MtsLinkSource>(input);
                           }});
  initService(context.engine, context.audioEngine());
  context.addFunctions("Input", functions());
  HttpRouteRegistry::add("mtslink", [](const HttpRequest&) {
    HttpReply reply;
    reply.status = 200;
    reply.contentType = "application/json";
    // The replace handler puts a substitute character in place of invalid UTF-8; with the default
    // handler, dump() would throw on such a name.
    reply.body = stateDocument().dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return reply;
  });
  // Inputs made before the type was registered become MTS Link sources now.
  for (const InputState& input : std::as_const(context.store.production.inputs))
    if (input.type == "MtsLink") context.sources().reload(input.key);
}

void shutdown() { shutdownService(); }

}  // namespace brv::mtslink
