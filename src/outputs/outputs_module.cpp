// Starts the outputs manager with the application and connects it to the
// store and the engine: output source names resolve against the settings'
// output slots and External outputs and the production's inputs.
#include <QTimer>

#include "app/store.h"
#include "engine/engine.h"
#include "outputs/enc/secrets.h"
#include "outputs/manager/outputs.h"
#include "outputs/manager/stream_functions.h"
#include "outputs/manager/test_output.h"
#include "state/vocab/frame_rate.h"
#include "outputs/manager/view_names.h"
#include "state/module_registry.h"

namespace {

brv::out::ViewContext viewContext() {
  brv::out::ViewContext c;
  const auto& settings = brv::Store::get().settings;
  for (const auto& s : settings.outputs.slots) c.slots.push_back({s.source, s.overlays, s.blackLevel, s.whiteLevel});
  for (const auto& e : settings.external.outputs) c.externals.push_back({e.blackLevel, e.whiteLevel});
  for (const auto& in : brv::Store::get().production.inputs)
    if (in.type == "Replay") {
      c.replayKey = in.key;
      break;
    }
  c.inputKey = [](const std::string& text) -> std::optional<std::string> {
    if (auto* in = brv::Engine::get().resolve(text, false)) return in->key;
    return std::nullopt;
  };
  c.mixKey = [](int m) -> std::optional<std::string> { return brv::Engine::get().ctxFor(std::to_string(m)); };
  c.mainMixKey = brv::MAIN;
  return c;
}

}  // namespace

BRV_REGISTER_MODULE(60, outputs);

static void brv_module_init_outputs() {
  auto& outputs = brv::Outputs::get();
  outputs.hooks.viewKind = [](const std::string& name, int depth) {
    return brv::out::resolveView(name, depth, viewContext());
  };
  outputs.hooks.slotCount = [] { return static_cast<int>(brv::Store::get().settings.outputs.slots.size()); };
  outputs.hooks.slotSource = [](int n) {
    return brv::Store::get().settings.outputs.slots[static_cast<size_t>(n - 1)].source;
  };
  outputs.hooks.tryFunction = [](const std::string& name, const std::string& value, std::string* error) {
    return brv::Engine::get().tryExecute(brv::makeCall(name, {}, value), error);
  };
  brv::enc::installLogMask();
  outputs.init();
  // The first sync only notes the SRT settings; later changes restart what changed.
  outputs.syncSrt();
  QObject::connect(&brv::Store::get(), &brv::Store::settingsChanged, &outputs, [] { brv::Outputs::get().syncSrt(); });
  // The options read now decide what starts two seconds later.
  const bool startExternal = brv::Store::get().settings.options.startExternal;
  const bool startSrt = brv::Store::get().settings.options.startSrt;
  QTimer::singleShot(2000, &outputs, [startExternal, startSrt] {
    auto& o = brv::Outputs::get();
    auto attempt = [&o](const std::function<void()>& start) {
      try {
        start();
      } catch (const std::exception& e) {
        o.addLog(e.what());
      }
    };
    if (startExternal) attempt([&o] { o.startExternal(); });
    if (startSrt) attempt([&o] { o.startSrt(std::nullopt); });
  });
  brv::Engine::get().handlers.push_back([](const std::string& name, const brv::FunctionCall& call) {
    if (brv::handleStreamFunction(brv::Outputs::get(), name, call)) return true;
    return brv::handleTestOutput(brv::Outputs::get(), name, call,
                                 brv::renderFps(brv::Store::get().settings.display.frameRate));
  });
}
