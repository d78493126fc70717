#include "show/replay/replay_module.h"

#include <regex>
#include <set>

#include "app/registries/replay_channels.h"
#include "app/store.h"
#include "engine/catalog/function_catalog.h"
#include "engine/compositor.h"
#include "engine/engine.h"
#include "engine/module.h"
#include "engine/sources/source_registry.h"
#include "net/http/route_registry.h"
#include "show/replay/fly_worker.h"
#include "show/replay/replay_engine.h"
#include "show/replay/replay_input.h"
#include "show/replay/replay_names.h"
#include "state/api_error.h"

namespace brv {

namespace {

FunctionDef replayFunction(const std::string& name) {
  FunctionDef def;
  def.name = name;
  def.parameters = {"Value", "Channel"};
  def.owner = "replay";
  def.handler = [](Engine&, const CallArgs& args) {
    ReplayEngine* engine = ReplayEngine::active();
    if (!engine) throw ApiError("No Instant Replay input");
    engine->run(args.name, args.call);
  };
  return def;
}

}  // namespace

namespace replay {

void registerParts(ModuleContext& context) {
  static const bool extensions = [] {
    registerExport();
    registerFly();
    registerEditing();
    registerImport();
    return true;
  }();
  (void)extensions;
  context.sourceTypes.add({"Replay", std::nullopt, [](const InputState& input) {
                             return std::make_unique<ReplayInputSource>(input);
                           }});
  std::vector<FunctionDef> defs;
  for (const std::string& name : functionsInCategory("Replay"))
    if (replayNameBuilt(name)) defs.push_back(replayFunction(name));
  // Listed among the input functions, run by the replay: the slow-motion
  // speed of its channels.
  defs.push_back(replayFunction("SetRateSlowMotion"));
  context.addFunctions("Replay", defs);
}

namespace {

// The application's replay engine, on the engine and store the module is
// handed. It lives to the end of the process; a start on another engine
// (tests) replaces the stopped one.
ReplayEngine* processReplay = nullptr;

}  // namespace

void init(ModuleContext& context) {
  if (!processReplay || &processReplay->engine() != &context.engine) {
    delete processReplay;
    processReplay = new ReplayEngine(context.engine, context.store);
  }
  processReplay->init();
  registerParts(context);
  // The fly-through object of the status document; null without a
  // configuration.
  HttpRouteRegistry::add("replay", [](const HttpRequest& request) {
    HttpReply reply;
    reply.contentType = "application/json";
    if (request.path != "/replay/fly") {
      reply.status = 404;
      reply.body = "{\"error\":\"Not found\"}";
      return reply;
    }
    ReplayEngine* engine = ReplayEngine::active();
    reply.body = (engine ? engine->flyJson() : nlohmann::json(nullptr)).dump();
    return reply;
  });
  ReplayChannels::current() = []() -> std::optional<ReplayChannelView> {
    ReplayEngine* engine = ReplayEngine::active();
    if (!engine || !engine->cfg()) return std::nullopt;
    const auto status = engine->status();
    ReplayChannelView view;
    for (int i = 0; i < 2; ++i) {
      view.position[i] = status->position[i];
      view.speed[i] = status->speed[i];
    }
    return view;
  };
}

void shutdown() {
  ReplayChannels::current() = nullptr;
  FlyWorker::get().end();
  if (processReplay) processReplay->shutdown();
}

}  // namespace replay

}  // namespace brv
