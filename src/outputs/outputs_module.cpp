// Starts the outputs manager with the application and connects it to the
// store and the engine: output source names resolve against the settings'
// output slots and External outputs and the production's inputs.
#include "app/store.h"
#include "engine/engine.h"
#include "outputs/manager/outputs.h"
#include "outputs/manager/test_output.h"
#include "state/vocab/frame_rate.h"
#include "outputs/manager/view_names.h"
#include "engine/module.h"
#include "outputs/outputs_module.h"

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
  c.mixKey = [](int m) -> std::optional<std::string> { return brv::Engine::get().switcher().mixContextFor(std::to_string(m)); };
  c.mainMixKey = brv::kMainMix;
  return c;
}

}  // namespace

namespace brv::out {

void init(ModuleContext& context) {
  auto& outputs = Outputs::get();
  outputs.hooks.viewKind = [](const std::string& name, int depth) {
    return resolveView(name, depth, viewContext());
  };
  outputs.hooks.slotCount = [] { return static_cast<int>(Store::get().settings.outputs.slots.size()); };
  outputs.hooks.slotSource = [](int n) {
    return Store::get().settings.outputs.slots[static_cast<size_t>(n - 1)].source;
  };
  outputs.init();
  context.engine.functions().addCallHook([](const std::string& name, const FunctionCall& call) {
    return handleTestOutput(Outputs::get(), name, call,
                            renderFps(Store::get().settings.display.frameRate));
  });
}

void shutdown() {}

}  // namespace brv::out
