// Attaches Audio Ducking: its functions, its window id and test hooks, the
// production's signals and the audio engine it sets gains on.
#include <QPointer>

#include "app/presets.h"
#include "app/registries/dialog_registry.h"
#include "app/store.h"
#include "control/automation/automation_common.h"
#include "control/automation/automation_module.h"
#include "control/automation/ducking/ui/duck_window.h"
#include "control/automation/ducking/ducker.h"
#include "engine/audio_engine.h"
#include "engine/catalog/function_catalog.h"
#include "engine/engine.h"
#include "engine/module.h"
#include "ui/kit/window.h"
#include "ui/main_window.h"

namespace brv::automation {

namespace {

QPointer<Window> gWindow;

FunctionDef def(const char* name, const char* help, std::function<void()> run) {
  FunctionDef d;
  d.name = name;
  d.category = "Automation";
  d.help = help;
  d.owner = "ducking";
  d.handler = [run](Engine&, const CallArgs&) { run(); };
  return d;
}

}  // namespace

void openDuckingWindow() {
  if (gWindow) {
    gWindow->raise();
    gWindow->activateWindow();
    return;
  }
  auto* host = new Window(QStringLiteral("Audio Ducking"), 1000, 580, MainWindow::instance(), true);
  gWindow = host;
  new DuckWindow(host);
  host->show();
}

QObject* duckingWindow() { return gWindow.data(); }

void initDucking(ModuleContext& context) {
  attach(&context.engine, context.engine.audioEngine());
  Ducker& ducker = Ducker::instance();
  context.addFunctions(
      "Automation",
      {def("DuckingOn", "Turn Audio Ducking (lower music while microphones are active) on.",
           [] { Ducker::instance().setActive(true); }),
       def("DuckingOff", "Turn Audio Ducking off (all ducked inputs return to their fader level).",
           [] { Ducker::instance().setActive(false); }),
       def("DuckingOnOff", "Toggle Audio Ducking on or off.", [] {
         Ducker& d = Ducker::instance();
         d.setActive(!d.active);
       })});
  DialogRegistry::add(QStringLiteral("ducking"), &openDuckingWindow);
  DialogRegistry::addWindow(QStringLiteral("ducking"), &duckingWindow);
  registerClickHooks({QStringLiteral("duck.toggle"), QStringLiteral("duck.add"),
                      QStringLiteral("duck.duplicate"), QStringLiteral("duck.remove")});
  registerSelectHooks(QStringLiteral("duck.rules"), 8);
  QObject::connect(&Presets::get(), &Presets::loaded, &ducker, [] { Ducker::instance().load(); });
  QObject::connect(&Store::get(), &Store::changed, &ducker, [](const StoreChange& change) {
    if (!change.runTimeOnly()) Ducker::instance().sync();
  });
  ducker.load();
}

void shutdownDucking() {
  if (gWindow) delete gWindow.data();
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
