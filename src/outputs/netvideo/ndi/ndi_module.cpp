/*
 * Connects NDI to the running engine: init registers the input type, the functions, the camera
 * hook, the source menu and the output controller, then starts discovery and the tally refresh.
 * Tally flows from the switcher through refreshTally to each NdiSource, on a change signal and on
 * a timer. File-level pointers hold what init created, and shutdown undoes it through them, so it
 * has to run while the engine still exists.
 */
#include "outputs/netvideo/ndi/ndi_module.h"

#include <QCoreApplication>
#include <QTimer>

#include "app/registries/menu_sources.h"
#include "app/registries/net_sender_stats.h"
#include "app/store.h"
#include "engine/catalog/function_engine.h"
#include "engine/engine.h"
#include "engine/module.h"
#include "engine/sources/source_manager.h"
#include "engine/compositor.h"
#include "engine/plan/frame_planner.h"
#include "engine/switching/switcher.h"
#include "outputs/netvideo/ndi/ndi_sender.h"
#include "outputs/netvideo/netout/engine_services.h"
#include "outputs/netvideo/netout/output_controller.h"
#include "outputs/manager/outputs.h"
#include "outputs/stream/stream_quality.h"
#include "outputs/netvideo/ndi/ndi_discovery.h"
#include "outputs/netvideo/ndi/ndi_functions.h"
#include "outputs/netvideo/ndi/ndi_loader.h"
#include "outputs/netvideo/ndi/ndi_source.h"
#include "state/input_state.h"

namespace brv::ndi {

namespace {

QTimer* tallyTimer = nullptr;
netout::OutputController* controller = nullptr;

FunctionEngine::HookId ptzHookId = 0;
Engine* hookedEngine = nullptr;

}  // namespace

// Matches by input key in both tally sets, so an input can be on program and preview at once.
// Virtual inputs are passed over, and the cast gives null for an input that has no NdiSource at
// the moment.
void refreshTally(Engine& engine) {
  const auto& program = engine.switcher().programTally();
  const auto& preview = engine.switcher().previewTally();
  for (const InputState& in : std::as_const(Store::get().production.inputs)) {
    if (in.type != "NDI" || !in.virtualOf.empty()) continue;
    auto* source = dynamic_cast<NdiSource*>(engine.sources().source(in.key));
    if (source) source->setTally(program.count(in.key) > 0, preview.count(in.key) > 0);
  }
}

void init(ModuleContext& context) {
  Engine& engine = context.engine;
  context.sourceTypes.add({"NDI", std::nullopt, [](const InputState& in) -> std::unique_ptr<Source> {
                             // An input with a non-empty desktopSourceId gets no NdiSource from
                             // this factory, even though its type is "NDI".
                             if (!in.source.desktopSourceId.value_or("").empty()) return nullptr;
                             return std::make_unique<NdiSource>(in);
                           }});
  context.addFunctions("NDI", functionDefs());
  hookedEngine = &engine;
  ptzHookId = engine.functions().addCallHook(
      [&engine](const std::string& name, const FunctionCall& call) { return ptzHook(engine, name, call); });
  MenuSources::ndiSources() = [] { return ndiSources(); };
  // Loads the runtime now, so a failure is logged at startup. Registration carries on regardless:
  // inputs show the error as a card and ndiAvailable reports it for outputs.
  if (!lib()) qWarning().noquote() << "NDI:" << QString::fromStdString(status().error);
  startDiscovery();  // the list is ready by the time a window or a function asks

  AudioEngine* audio = engine.audioEngine();
  controller = new netout::OutputController(
      &engine, "ndi", netout::Proto::Ndi,
      [audio](const netout::SenderPlan& plan, std::string* error) { return makeNdiSender(plan, error, audio); },
      ndiAvailable, netout::engineServices(engine));

  // Reads the global at each call, so it answers an empty list once shutdown has cleared the
  // controller.
  NetSenderStatsSlots::ndi() = [] { return controller ? controller->stats() : std::vector<NetSenderStats>{}; };

  tallyTimer = new QTimer(&engine);
  QObject::connect(tallyTimer, &QTimer::timeout, &engine, [&engine] { refreshTally(engine); });
  // The timer is the context object, so deleting it also ends this connection.
  QObject::connect(&engine, &Engine::tallyChanged, tallyTimer, [&engine] { refreshTally(engine); });
  // A source created after the last tally change gets its state at the next tick, within about
  // half a second. Unchanged values stop in setTally, which keeps the repetition cheap.
  tallyTimer->start(500);
  if (auto* app = QCoreApplication::instance())
    QObject::connect(app, &QCoreApplication::aboutToQuit, tallyTimer, [] {
      if (tallyTimer) tallyTimer->stop();
      stopDiscovery();
    });
}

const netout::OutputController* outputController() { return controller; }

// The timer is a child of the engine and the hook is removed through the engine, so both steps
// need it alive. Discovery may already have been stopped by aboutToQuit, so stopDiscovery has to
// tolerate a second call.
void shutdown() {
  delete controller;
  controller = nullptr;
  delete tallyTimer;
  tallyTimer = nullptr;
  if (hookedEngine) hookedEngine->functions().removeCallHook(ptzHookId);
  hookedEngine = nullptr;
  MenuSources::ndiSources() = nullptr;
  NetSenderStatsSlots::ndi() = nullptr;
  stopDiscovery();
}

}  // namespace brv::ndi
