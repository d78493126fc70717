/*
 * Connects the Custom input type to the application. init keeps the engine, loads the Python
 * setting, then registers the source type, the named functions, the caller watch and the route.
 * shutdown takes back the setting's connection, the caller watch and the stored engine pointers,
 * using the ModuleState that init filled.
 */
#include "sources/custom/custom_module.h"

#include <QObject>

#include "app/module_ext.h"
#include "app/store.h"
#include "engine/engine.h"
#include "engine/module.h"
#include "net/http/route_registry.h"
#include "sources/custom/approval.h"
#include "sources/custom/custom_functions.h"
#include "sources/custom/custom_source.h"
#include "sources/custom/python_env.h"

namespace brv::custom {

namespace {

struct ModuleState {
  Engine* engine = nullptr;
  QMetaObject::Connection settings;
};

ModuleState& moduleState() {
  static ModuleState s;
  return s;
}

// A blob that is no object, or a "python" member that is absent or not text, is remembered as an
// empty string, so removing the setting also takes effect.
void readPythonSetting() {
  const nlohmann::json blob = settingsExt("custom");
  const auto it = blob.is_object() ? blob.find("python") : blob.end();
  rememberPythonSetting(blob.is_object() && it != blob.end() && it->is_string()
                            ? QString::fromStdString(it->get<std::string>())
                            : QString());
}

}  // namespace

void init(ModuleContext& context) {
  moduleState().engine = &context.engine;
  // Read once directly, since the connection below reports only later changes.
  readPythonSetting();
  moduleState().settings =
      QObject::connect(&Store::get(), &Store::settingsChanged, [] { readPythonSetting(); });
  registerSource(context.engine, context.sourceTypes);
  context.addFunctions("Custom", functionDefs());
  watchCallers(context.engine.functions());
  HttpRouteRegistry::add("custom", [](const HttpRequest&) {
    return HttpReply{200, "application/json", routeBody()};
  });
}

void shutdown() {
  QObject::disconnect(moduleState().settings);
  if (moduleState().engine) stopWatchingCallers(moduleState().engine->functions());
  moduleState().engine = nullptr;
  forgetEngine();
}

}  // namespace brv::custom
