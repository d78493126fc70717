/*
 * Registers the Zoom input type, starts the account and the service, then attaches the windows,
 * functions and HTTP route that use them. Existing Zoom inputs are reloaded last, and shutdown
 * stops only the service.
 */
#include "meetings/zoom/zoom_module.h"

#include "app/store.h"
#include "engine/engine.h"
#include "engine/module.h"
#include "engine/sources/source_manager.h"
#include "engine/sources/source_registry.h"
#include "meetings/zoom/account.h"
#include "meetings/zoom/zoom.h"
#include "meetings/zoom/zoom_source.h"

namespace brv::zoom {

void init(ModuleContext& context) {
  context.sourceTypes.add({"Zoom", std::nullopt, [](const InputState& input) {
                             return std::make_unique<ZoomSource>(input);
                           }});
  initAccount();
  initService(context.engine);
  registerUi();
  context.addFunctions("Input", functionDefs());
  HttpRouteRegistry::add("zoom", [](const HttpRequest&) { return stateJson(); });
  // Reloading goes last so that a source it creates finds the factory registered and the service
  // started.
  for (const std::string& key : zoomInputKeys()) context.engine.sources().reload(key);
}

void shutdown() { shutdownService(); }

}  // namespace brv::zoom
