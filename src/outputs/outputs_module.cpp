// Starts the outputs manager with the application and connects it to the
// store and the engine: output source names resolve against the settings'
// output slots and External outputs and the production's inputs.

#include "outputs/outputs_module.h"
#include "app/registries/recording_marks.h"
#include "app/store.h"
#include "engine/catalog/function_catalog.h"
#include "engine/catalog/function_engine.h"
#include "engine/catalog_slots.h"
#include "engine/compositor.h"
#include "engine/engine.h"
#include "engine/module.h"
#include "engine/plan/frame_planner.h"
#include "engine/plan/multiview_pick.h"
#include "engine/switching/switcher.h"
#include "outputs/enc/secrets.h"
#include "outputs/manager/compositor_captures.h"
#include "outputs/manager/engine_tap.h"
#include "outputs/manager/outputs.h"
#include "outputs/manager/recording_border.h"
#include "outputs/manager/slot_functions.h"
#include "outputs/manager/stream_functions.h"
#include "outputs/manager/test_output.h"
#include "outputs/manager/view_names.h"
#include "outputs/record/recording_functions.h"
#include "outputs/stream/server_url_check.h"
#include "state/test_hooks.h"
#include "state/vocab/frame_rate.h"

namespace {

// Copies the slot and External levels from the store, while the input and mix lookups ask the
// engine when called. The hooks build a new context for each name they resolve, so changed
// settings count at once. The lambdas hold the engine by reference: the context must not outlive
// it.
brv::out::ViewContext viewContext(brv::Engine& engine) {
  brv::out::ViewContext c;
  const auto& settings = brv::Store::get().settings;
  for (const auto& s : settings.outputs.slots) c.slots.push_back({s.source, s.overlays, s.blackLevel, s.whiteLevel});
  for (const auto& e : settings.external.outputs) c.externals.push_back({e.blackLevel, e.whiteLevel});
  for (const auto& in : std::as_const(brv::Store::get().production.inputs))
    if (in.type == "Replay") {
      // The first Replay input in production order is used; later ones are ignored.
      c.replayKey = in.key;
      break;
    }
  c.inputKey = [&engine](const std::string& text) -> std::optional<std::string> {
    if (auto* in = engine.resolve(text, false)) return in->key;
    return std::nullopt;
  };
  c.mixKey = [&engine](int m) -> std::optional<std::string> {
    return engine.switcher().mixContextFor(std::to_string(m));
  };
  c.mainMixKey = brv::kMainMix;
  return c;
}

}  // namespace

namespace brv::out {

void init(ModuleContext& context) {
  // The hooks outlive this call, so they capture plain pointers by value instead of the `context`
  // parameter.
  Engine* engine = &context.engine;
  auto& outputs = Outputs::get();
  outputs.hooks.viewKind = [engine](const std::string& name, int depth) {
    return resolveView(name, depth, viewContext(*engine));
  };
  outputs.hooks.slotCount = [] { return static_cast<int>(Store::get().settings.outputs.slots.size()); };
  // Slots are numbered from 1: n = 1 reads slots[0]. The index is not checked, so n must lie
  // between 1 and slotCount().
  outputs.hooks.slotSource = [](int n) {
    return Store::get().settings.outputs.slots[static_cast<size_t>(n - 1)].source;
  };
  // Without an audio engine the caller gets a null tap.
  outputs.hooks.addTap = [engine](const std::string& name, int channels) -> std::shared_ptr<enc::TapReader> {
    if (AudioEngine* audio = engine->audioEngine()) return addEngineTap(*audio, name, channels);
    return nullptr;
  };
  outputs.hooks.removeTap = [](const std::shared_ptr<enc::TapReader>& tap) { removeEngineTap(tap); };
  FunctionEngine* functions = &context.functions();
  outputs.hooks.tryFunction = [functions](const std::string& name, const std::string& value, std::string* error) {
    return functions->tryExecute(makeCall(name, {}, value), error);
  };
  // Hands out a copy of the input's state, so the caller keeps no pointer into the engine's
  // inputs.
  outputs.hooks.resolveInput = [engine](const std::string& text) -> std::optional<InputState> {
    if (const InputState* in = engine->resolve(text, false)) return *in;
    return std::nullopt;
  };
  FramePlanner* planner = &context.planner();
  outputs.hooks.viewInterest = [planner](const ViewKind& view, bool take) {
    take ? planner->addViewInterest(view) : planner->removeViewInterest(view);
  };
  Switcher* switcher = &context.switcher();
  // Only a hit on an input does something: it goes to preview in the main mix. Other hits are
  // dropped.
  outputs.hooks.multiviewClick = [planner, switcher](int index, double x, double y) {
    const MultiviewHit hit = multiviewInputAt(*planner, index, x, y);
    if (hit.result == MultiviewPick::Input) switcher->previewInput(hit.key, kMainMix);
  };
  // The catalog resolves output names by the same rules as the outputs manager, starting at depth
  // 0.
  Catalog::outputViewKind() = [engine](const std::string& name) {
    return resolveView(name, 0, viewContext(*engine));
  };
  // Only the sign of `change` counts: +1 and +3 both add one user, while 0 and below remove one.
  // Adds and removes have to balance, one call for each user.
  outputs.hooks.multiviewCaptures = [engine](int change) {
    if (change > 0)
      engine->planner().addMultiviewUser();
    else
      engine->planner().removeMultiviewUser();
  };
  Compositor* compositor = engine->compositor();
  // With no compositor, captures, outputSize and readPicture are left as they were, so their users
  // must cope with unset hooks.
  if (compositor) {
    outputs.hooks.captures = std::make_shared<CompositorCaptures>(*compositor);
    outputs.hooks.outputSize = [compositor] {
      return std::pair<int, int>(compositor->outputWidth(), compositor->outputHeight());
    };
    outputs.hooks.readPicture = [compositor](const ViewKind& view, std::vector<std::uint8_t>& rgba, int& width,
                                             int& height) {
      // The size is written before the read, so the caller gets the output size even when readView
      // reports a failure.
      width = compositor->outputWidth();
      height = compositor->outputHeight();
      return compositor->readView(view, width, height, rgba);
    };
  }
  enc::installLogMask();
  // The hooks go in once, however often the module starts.
  outputs.init([compositor, engine] {
    // Every drawn frame feeds the sessions from the render thread.
    if (compositor)
      compositor->addFrameHook([](long long frame, double fps) { Outputs::get().onFrame(frame, fps); });
    // The frame rate is read from the store at each call, so a changed display setting reaches the
    // test output without a restart.
    engine->functions().addCallHook([](const std::string& name, const FunctionCall& call) {
      return handleTestOutput(Outputs::get(), name, call, renderFps(Store::get().settings.display.frameRate));
    });
  });
  std::vector<FunctionDef> defs;
  // All stream functions share one handler body, which tells them apart by args.name; a new entry
  // in streamFunctions() is registered here without further code.
  for (const auto& [name, parameters] : streamFunctions()) {
    FunctionDef def;
    def.name = name;
    def.parameters = parameters;
    def.owner = "outputs";
    def.handler = [](Engine& engine, const CallArgs& args) {
      std::string reply;
      std::string unchanged;
      handleStreamFunction(Outputs::get(), args.name, args.call, engine.functions().origin(),
                           &reply, &unchanged);
      // At most one of the two texts is passed on: a "nothing matched" text wins over a reply, and
      // if both are empty neither is set.
      if (!unchanged.empty())
        engine.functions().setNothingMatched(std::move(unchanged));
      else if (!reply.empty())
        engine.functions().setReply(std::move(reply));
    };
    // A remote caller's destination address follows the address rule.
    if (name == "StreamingSetURL")
      def.paths = {
          {.parameter = "Value",
           .access = PathAccess::Address,
           .kind = "stream destination",
           .pathsIn =
               [](const FunctionCall& call) { return addressesOf(streamUrlOfValue(call.value())); },
           .refusal = "Unable to open %p",
           // An address no stream can be sent to is told so first.
           .valueRefusal =
               [](const FunctionCall& call) {
                 return serverUrlRefusal(streamUrlOfValue(call.value()));
               }}};
    // Marks the two functions whose value is itself a credential.
    def.secretValue = name == "StreamingSetKey" || name == "StreamingSetPassword";
    defs.push_back(std::move(def));
  }
  for (auto& d : recordingFunctions(outputs)) defs.push_back(std::move(d));
  for (auto& d : slotFunctions()) defs.push_back(std::move(d));
  registerFunctions("Output", defs);
  installRecordingMarks();
  // Lets a test script wait until a session has encoded its first picture.
  TestHooks::add("outputStats", [](const std::string&) { return Outputs::get().statsJson().toStdString(); });
}

void shutdown() {
  auto& outputs = Outputs::get();
  // Sessions stop first, while the hooks are still set, so that stopping can still use them, for
  // example to remove a tap. Clearing a hook before this would take it away from sessions that are
  // still running.
  outputs.stopAll(true);
  // The function lives outside this module and holds the engine pointer, so it is dropped here
  // before the engine can go away.
  Catalog::outputViewKind() = nullptr;
  // Taps belong to the audio engine, which goes after the modules.
  outputs.hooks.addTap = nullptr;
  outputs.hooks.removeTap = nullptr;
  outputs.hooks.readPicture = nullptr;
  outputs.hooks.resolveInput = nullptr;
  outputs.hooks.viewInterest = nullptr;
  outputs.hooks.multiviewClick = nullptr;
  outputs.hooks.outputSize = nullptr;
  RecordingMarks::recorded() = nullptr;
  RecordingMarks::paintBorder() = nullptr;
}

}  // namespace brv::out
