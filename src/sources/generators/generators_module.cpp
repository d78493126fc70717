/*
 * Binds the generators' frame counter, rate, clocks and task posting to the running engine, then
 * registers the input types; shutdown takes three registrations back in reverse order before it
 * resets the bindings.
 */
#include "sources/generators/generators_module.h"

#include "engine/engine.h"
#include "engine/module.h"
#include "sources/generators/gen_source.h"

namespace brv::gen {

void init(ModuleContext& context) {
  Engine* engine = &context.engine;
  EngineFacts& facts = EngineFacts::current();
  facts.frameCount = [engine] { return std::int64_t(engine->frameLoop().frameCount()); };
  facts.fps = [engine] { return engine->fps(); };
  facts.steadyMs = [engine] { return engine->now(); };
  facts.wallMs = [engine] { return engine->wallMs(); };
  facts.post = [engine](std::function<void()> task) { engine->runLater(std::move(task)); };
  registerClock(context);
  registerQrCode(context);
  registerTestSignals(context);
  registerVisualizer(context);
  registerAudioMonitor(context);
}

void shutdown() {
  unregisterAudioMonitor();
  unregisterTestSignals();
  unregisterQrCode();
  // The bound lambdas hold a raw Engine pointer, so they must not outlive the engine.
  EngineFacts::current() = EngineFacts{};
}

}  // namespace brv::gen
