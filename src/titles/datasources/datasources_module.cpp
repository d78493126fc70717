/*
 * Ties the data source registry to the rest of the program. init() subscribes it to store and
 * preset signals, loads the global list, brings the timers in line and then installs the function
 * hook and the title data slot; shutdown() takes these two out before it ends the registry.
 */
#include "titles/datasources/datasources_module.h"

#include <QObject>

#include "app/presets.h"
#include "app/store.h"
#include "titles/datasources/data_source_functions.h"
#include "titles/datasources/data_source_services.h"
#include "titles/datasources/data_sources.h"
#include "engine/catalog_slots.h"
#include "engine/engine.h"
#include "engine/module.h"

namespace brv::datasources {
namespace {

struct ModuleState {
  Engine* engine = nullptr;
  FunctionEngine::HookId hook = 0;
};

ModuleState& moduleState() {
  static ModuleState s;
  return s;
}

}  // namespace

void init(ModuleContext& context) {
  ModuleState& s = moduleState();
  DataSources& registry = DataSources::instance();
  Store& store = Store::get();
  QObject::connect(&store, &Store::changed, &registry, [&registry](const StoreChange& change) {
    // Run-time-only changes neither touch the timers nor save the global list.
    if (change.runTimeOnly()) return;
    registry.reconcile();
    registry.saveGlobal();
  });
  QObject::connect(&store, &Store::settingsChanged, &registry, [&registry] { registry.saveGlobal(); });
  QObject::connect(&Presets::get(), &Presets::loaded, &registry, [&registry] { registry.loadGlobal(); });
  registry.loadGlobal();
  registry.reconcile();
  s.engine = &context.engine;
  s.hook = context.engine.functions().addCallHook(&handleDataSourceFunction);
  Catalog::refreshTitleData() = [](const std::string& key) { refreshDataSourcesOfInput(key); };
}

void shutdown() {
  ModuleState& s = moduleState();
  // The engine is null when init() has not run. The hook and slot go before destroy(), since a
  // later instance() call would build a new registry.
  if (s.engine) s.engine->functions().removeCallHook(s.hook);
  Catalog::refreshTitleData() = nullptr;
  DataSources::destroy();
  s = ModuleState();
}

}  // namespace brv::datasources
