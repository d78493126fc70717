// Attaches the Signal Monitor: its functions, the settings it follows and
// the frames it looks at (its window and the banner on the Output monitor
// are the module "watchdog_ui").

#include <optional>

#include "app/store.h"
#include "control/automation/automation_common.h"
#include "control/automation/watchdog/monitor.h"
#include "engine/audio_engine.h"
#include "engine/catalog/function_catalog.h"
#include "engine/engine.h"
#include "engine/module.h"

namespace brv::automation {

namespace {

Engine* gEngine = nullptr;

// A switch of the feature: `on` asks for on, off, or the other state.
FunctionDef def(const char* name, const char* help, std::optional<bool> on) {
  FunctionDef d;
  d.name = name;
  d.category = "Automation";
  d.help = help;
  d.owner = "watchdog";
  d.handler = [on](Engine& engine, const CallArgs&) {
    auto& feature = Monitor::get();
    const bool wanted = on.value_or(!feature.active);
    answerSwitch(engine, feature.setActive(wanted), "the Signal Monitor", wanted);
  };
  return d;
}

}  // namespace

void initSignalMonitor(ModuleContext& context) {
  if (!engine()) attach(&context.engine, audioEngine() ? audioEngine() : context.engine.audioEngine());
  context.addFunctions(
      "Automation",
      {def("SignalMonitorOn",
           "Turn the Signal Monitor (black / frozen picture, silence, clipping, input error and fps watchdog) on.",
           true),
       def("SignalMonitorOff", "Turn the Signal Monitor off.", false),
       def("SignalMonitorOnOff", "Toggle the Signal Monitor on or off.", std::nullopt)});
  Monitor& m = Monitor::get();
  gEngine = &context.engine;
  QObject::connect(&Store::get(), &Store::settingsChanged, &m, [] { Monitor::get().syncFromSettings(); });
  QObject::connect(&context.engine, &Engine::frameRendered, &m, [] { Monitor::get().analyseFrame(); });
  m.load();
  if (m.active) m.addLog(QStringLiteral("INFO"), QStringLiteral("Signal Monitor started"));
}

void shutdownSignalMonitor() {
  Monitor& m = Monitor::get();
  m.shutdown();
  QObject::disconnect(&Store::get(), nullptr, &m, nullptr);
  if (gEngine) QObject::disconnect(gEngine, nullptr, &m, nullptr);
  gEngine = nullptr;
}

}  // namespace brv::automation
