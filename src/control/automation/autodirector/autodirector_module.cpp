// Attaches the Auto Director: its functions, the production's signals and
// the main mix it switches (its window and Output badge are the module
// "autodirector_ui").
#include <optional>

#include "app/presets.h"
#include "app/store.h"
#include "control/automation/autodirector/auto_director.h"
#include "control/automation/automation_common.h"
#include "control/automation/automation_module.h"
#include "engine/catalog/function_catalog.h"
#include "engine/engine.h"
#include "engine/module.h"
#include "engine/switching/switcher.h"

namespace brv::automation {

namespace {

// A switch of the feature: `on` asks for on, off, or the other state.
FunctionDef def(const char* name, const char* help, std::optional<bool> on) {
  FunctionDef d;
  d.name = name;
  d.category = "Automation";
  d.help = help;
  d.owner = "autodirector";
  // Captures `on` by value, because the handler is kept after def() has returned.
  d.handler = [on](Engine& engine, const CallArgs&) {
    auto& feature = AutoDirector::instance();
    // Without a fixed wish the toggle asks for the opposite of the present state. setActive() then
    // tells whether anything changed, and the answer is built from that.
    const bool wanted = on.value_or(!feature.config.active);
    answerSwitch(engine, feature.setActive(wanted), "the Auto Director", wanted);
  };
  return d;
}

}  // namespace

void initAutoDirector(ModuleContext& context) {
  Engine& engine = context.engine;
  // Done before the load at the end, which can start the timer at once if the production has the
  // director turned on.
  attach(&engine, engine.audioEngine());
  AutoDirector& ad = AutoDirector::instance();
  context.addFunctions(
      "Automation",
      {def("AutoDirectorOn", "Turn the Auto Director (voice-activated camera switching) on.", true),
       def("AutoDirectorOff", "Turn the Auto Director off.", false),
       def("AutoDirectorOnOff", "Toggle the Auto Director on or off.", std::nullopt)});
  // The hooks follow the member order of AdSwitch: cut, transition, transitionRuns. They hold the
  // engine by reference, which is why shutdownAutoDirector() empties them.
  ad.setSwitch({[&engine](const std::string& input) { engine.switcher().cut(kMainMix, input); },
                [&engine](const std::string& effect, double ms, const std::string& input) {
                  engine.switcher().transition(kMainMix, effect, ms, input);
                },
                [&engine] { return engine.switcher().transitionOf(kMainMix) != nullptr; }});
  // A loaded preset is read without comparing, while the store's signal below goes through sync()
  // and loads only if the stored settings differ.
  QObject::connect(&Presets::get(), &Presets::loaded, &ad, [] { AutoDirector::instance().load(); });
  QObject::connect(&Store::get(), &Store::changed, &ad, [](const StoreChange& change) {
    // Changes that concern only the run time are passed over, which saves comparing the settings
    // for them.
    if (!change.runTimeOnly()) AutoDirector::instance().sync();
  });
  // Takes over the settings of a production that was there before the signals were connected.
  ad.load();
}

// The director is a static object that lives until the program ends, so it has to be detached by
// hand. The timer stops first, so no timed tick follows once the hooks are empty.
void shutdownAutoDirector() {
  AutoDirector& ad = AutoDirector::instance();
  ad.timer.stop();
  ad.setSwitch({});
  QObject::disconnect(&Presets::get(), nullptr, &ad, nullptr);
  QObject::disconnect(&Store::get(), nullptr, &ad, nullptr);
}

}  // namespace brv::automation
