/*
 * Connects the SDI data layer to the application and takes the connections down again. init
 * installs the hooks other parts call, then starts two timers and three signal connections that
 * keep the on-air snapshot, data table, settings and input list current. shutdown works from the
 * same ModuleState and does nothing unless init has completed.
 */
#include "sdi/data/sdi_module.h"

#include <QTimer>
#include <memory>

#include "app/registries/tile_badges.h"
#include "app/store.h"
#include "engine/engine.h"
#include "engine/module.h"
#include "net/http/route_registry.h"
#include "outputs/record/file_names.h"
#include "sdi/data/controls.h"
#include "sdi/data/functions.h"
#include "sdi/data/input_state.h"
#include "sdi/data/production_links.h"
#include "sdi/data/route.h"
#include "sdi/data/sdi_state.h"
#include "sdi/data/simulated_feed.h"
#include "state/test_hooks.h"

namespace brv::sdidata {

namespace {

struct ModuleState {
  std::unique_ptr<QTimer> tallyTimer, dataTimer;
  QMetaObject::Connection tally, settings, changes;
  bool running = false;
};

ModuleState& module() {
  static ModuleState s;
  return s;
}

}  // namespace

void init(ModuleContext& context) {
  ModuleState& m = module();
  Engine* engine = &context.engine;
  out::recordingTimecode() = &recordingTimecodeFor;
  InputTileBadges::get() = [](const std::string& key, InputTileBadges::Info& info) {
    return tileBadges(key, info);
  };
  TestHooks::add("sdiFeed", &sdiFeed);
  productionFps() = [engine] { return engine->fps(); };
  loadStoredSettings(false);
  context.addFunctions("SDI", sdiFunctions());
  // A frozen registry is left alone, so the route exists only if init runs before the freeze.
  if (!HttpRouteRegistry::frozen()) HttpRouteRegistry::add("sdi", &routeSdi);

  m.tallyTimer = std::make_unique<QTimer>();
  QObject::connect(m.tallyTimer.get(), &QTimer::timeout, engine, [engine] { refreshTallySnapshot(*engine); });
  // Every 40 ms, or 25 times a second, for changes that come without a tallyChanged signal; the
  // signal refreshes at once.
  m.tallyTimer->start(40);
  m.tally = QObject::connect(engine, &Engine::tallyChanged, engine,
                             [engine](const QString&) { refreshTallySnapshot(*engine); });
  m.dataTimer = std::make_unique<QTimer>();
  QObject::connect(m.dataTimer.get(), &QTimer::timeout, engine, [] { feedDataTable(); });
  m.dataTimer->start(250);
  m.settings = QObject::connect(&context.store, &Store::settingsChanged, engine,
                                [] { loadStoredSettings(true); });
  m.changes = QObject::connect(&context.store, &Store::changed, engine, [](const StoreChange& change) {
    // Run-time-only changes are passed over, sparing them the walk through the captured keys.
    if (!change.runTimeOnly()) removeStaleInputs();
  });
  // Fills the snapshot now, before the first timer tick.
  refreshTallySnapshot(*engine);
  m.running = true;
}

void shutdown() {
  ModuleState& m = module();
  if (!m.running) return;
  QObject::disconnect(m.tally);
  QObject::disconnect(m.settings);
  QObject::disconnect(m.changes);
  m.tallyTimer.reset();
  m.dataTimer.reset();
  stopAllFeeds();
  out::recordingTimecode() = nullptr;
  InputTileBadges::get() = nullptr;
  // The installed function holds a raw engine pointer, so it must not outlive the engine; callers
  // that test it fall back to 25.
  productionFps() = nullptr;
  m.running = false;
}

}  // namespace brv::sdidata
