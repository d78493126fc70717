// Attaches Audio Ducking: its functions, the production's signals and the
// audio engine it sets gains on (its window is the module "ducking_ui").
#include <optional>

#include "app/presets.h"
#include "app/store.h"
#include "control/automation/automation_common.h"
#include "control/automation/automation_module.h"
#include "control/automation/ducking/ducker.h"
#include "engine/audio_engine.h"
#include "engine/catalog/function_catalog.h"
#include "engine/engine.h"
#include "engine/module.h"

namespace brv::automation {

namespace {

// A switch of the feature: `on` asks for on, off, or the other state.
FunctionDef def(const char* name, const char* help, std::optional<bool> on) {
  FunctionDef d;
  d.name = name;
  d.category = "Automation";
  d.help = help;
  d.owner = "ducking";
  d.handler = [on](Engine& engine, const CallArgs&) {
    auto& feature = Ducker::instance();
    const bool wanted = on.value_or(!feature.active);
    answerSwitch(engine, feature.setActive(wanted), "Audio Ducking", wanted);
  };
  return d;
}

}  // namespace

void initDucking(ModuleContext& context) {
  attach(&context.engine, context.engine.audioEngine());
  Ducker& ducker = Ducker::instance();
  context.addFunctions(
      "Automation",
      {def("DuckingOn", "Turn Audio Ducking (lower music while microphones are active) on.", true),
       def("DuckingOff", "Turn Audio Ducking off (all ducked inputs return to their fader level).",
           false),
       def("DuckingOnOff", "Toggle Audio Ducking on or off.", std::nullopt)});
  QObject::connect(&Presets::get(), &Presets::loaded, &ducker, [] { Ducker::instance().load(); });
  QObject::connect(&Store::get(), &Store::changed, &ducker, [](const StoreChange& change) {
    if (!change.runTimeOnly()) Ducker::instance().sync();
  });
  ducker.load();
}

void shutdownDucking() {
  Ducker& ducker = Ducker::instance();
  // Ducked inputs go back to their fader level before the audio engine goes.
  for (const auto& [key, gain] : ducker.appliedGains)
    if (AudioEngine* audio = audioEngine()) audio->setAutomationGain(key, 1.0f);
  ducker.appliedGains.clear();
  ducker.timer.stop();
  QObject::disconnect(&Presets::get(), nullptr, &ducker, nullptr);
  QObject::disconnect(&Store::get(), nullptr, &ducker, nullptr);
  attach(nullptr, nullptr);
}

}  // namespace brv::automation
