/*
 * Ties DeckLink playout to the engine, the settings store and the SDI layer through callbacks.
 * initOutput installs the engine services first, because starting, retargeting and stopping
 * outputs go through them, then registers the functions, the renderer entry and the device
 * directory and connects the signals. shutdownOutput stops the outputs while those services still
 * work, and only then cuts the signals and empties the callbacks, several of which hold a
 * reference to the engine.
 */
#include "sdi/decklink/output/output_module.h"

#include <QCoreApplication>
#include <QTimer>

#include "app/presets.h"
#include "app/store.h"
#include "sdi/decklink/device_list.h"
#include "sdi/decklink/device_texts.h"
#include "sdi/decklink/device_users.h"
#include "sdi/decklink/genlock/genlock.h"
#include "sdi/decklink/output/output_functions.h"
#include "sdi/decklink/output/output_settings.h"
#include "sdi/decklink/output/playout.h"
#include "engine/engine.h"
#include "engine/frame/frame_loop.h"
#include "engine/module.h"
#include "outputs/manager/outputs.h"
#include "sdi/data/sdi_state.h"
#include "state/input_state.h"

namespace brv::decklink {

namespace {

std::vector<QMetaObject::Connection> connections;

void installServices(Engine& engine) {
  PlayoutServices& s = playoutServices();
  s.compositor = engine.compositor();
  s.audio = engine.audioEngine();
  s.viewKind = [](const std::string& source) { return Outputs::get().viewKind(source, 0); };
  s.fps = [&engine] { return engine.fps(); };
  s.clockKey = [&engine] { return engine.frameLoop().clockSource(); };
  // Raises or lowers what the engine must render for a view: +1 when an output starts on it, -1
  // when it leaves. Views that are neither a multiview nor an input need no request and fall
  // through.
  s.demand = [&engine](const ViewKind& view, int change) {
    if (view.kind == ViewKind::kMultiView)
      change > 0 ? engine.planner().addMultiviewUser() : engine.planner().removeMultiviewUser();
    else if (view.kind == ViewKind::kInput)
      change > 0 ? engine.addViewInterest(view) : engine.removeViewInterest(view);
  };
  s.makeCurrent = [&engine] { engine.makeCurrent(); };
}

void installDirectory() {
  sdidata::DeviceDirectory& dir = sdidata::deviceDirectory();
  dir.driverResponding = [] { return dl::driverResponding(); };
  dir.deviceStatuses = [] {
    nlohmann::json list = nlohmann::json::array();
    // With a driver that does not respond the list stays empty and the devices are not enumerated.
    if (!dl::driverResponding()) return list;
    for (const dl::Device& d : dl::devices(false)) list.push_back(dl::deviceStatus(d));
    return list;
  };
  dir.deviceDetails = [](const std::string& id) -> std::optional<nlohmann::json> {
    const auto d = dl::findDevice(QString::fromStdString(id));
    // The id must match exactly; a device found under another id counts as not found.
    if (!d || d->id.toStdString() != id) return std::nullopt;
    return dl::deviceDetails(*d);
  };
  dir.outputStats = [](int index) { return outputCounters(index); };
  dl::runningOutputDevices() = [] {
    std::vector<std::pair<int, QString>> list;
    for (const auto& [index, runner] : runners()) list.emplace_back(index, runner->deviceId);
    return list;
  };
}

}  // namespace

void initOutput(ModuleContext& context) {
  Engine& engine = context.engine;
  installServices(engine);
  context.addFunctions("Output", outputFunctions());
  connections.push_back(QObject::connect(&Store::get(), &Store::settingsChanged, &engine, [] { retargetOutputs(); }));
  addRendererEntry();
  installDirectory();
  connections.push_back(
      QObject::connect(&Presets::get(), &Presets::loaded, &engine, [&engine] { restoreGenlock(engine); }));
  connections.push_back(QObject::connect(&Store::get(), &Store::changed, &engine,
                                         [&engine](const StoreChange&) { releaseMissingGenlock(engine); }));
  connections.push_back(QObject::connect(&engine, &Engine::frameRendered, &engine, [] { refreshClockKey(); }));
  // Runs on the first turn of the event loop, after initOutput has returned; with the engine as
  // context it is discarded if the engine is destroyed before that.
  QTimer::singleShot(0, &engine, [&engine] {
    restoreGenlock(engine);
    migrateOutputs();
  });
  if (QCoreApplication::instance())
    connections.push_back(QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit,
                                           [] { stopAllOutputs(); }));
}

void shutdownOutput() {
  // Must come first: stopOutput still needs the demand, audio and compositor services that are
  // cleared below.
  stopAllOutputs();
  for (const auto& c : connections) QObject::disconnect(c);
  connections.clear();
  sdidata::deviceDirectory() = {};
  dl::runningOutputDevices() = nullptr;
  playoutServices() = {};
}

}  // namespace brv::decklink
