#include "engine/engine.h"
#include "engine/module.h"

#include <QCoreApplication>
#include <QTimer>

#include "app/show_replace_words.h"
#include "app/store.h"
#include "engine/audio_engine.h"
#include "engine/compositor.h"
#include "engine/functions/audio_functions.h"
#include "engine/functions/bus_patterns.h"
#include "engine/functions/function_support.h"
#include "engine/functions/input_list_functions.h"
#include "engine/functions/layer_functions.h"
#include "engine/functions/picture_functions.h"
#include "engine/functions/picture_patterns.h"
#include "engine/functions/playback_functions.h"
#include "engine/functions/stingers.h"
#include "engine/functions/switching_functions.h"
#include "engine/functions/title_functions.h"
#include "engine/functions/transition_functions.h"
#include "engine/functions/virtual_ptz.h"
#include "engine/gpu.h"
#include "engine/inputs/input_reference.h"
#include "engine/sources/source.h"
#include "engine/status/alerts.h"
#include "engine/switching/automation.h"

namespace brv {

namespace {

// The sound of the source of an input, for the mix configuration.
std::optional<MixBuilder::SourceSound> soundOf(const SourceManager& sources, const std::string& key) {
  const Source* s = sources.source(key);
  if (!s) return std::nullopt;
  return MixBuilder::SourceSound{s->audioRing.load(), s->live()};
}

// Switching plays, pauses, restarts and selects items of the inputs it
// brings in and takes out, and fires their triggers, through these slots.
void installAutomation() {
  switching::Automation& slots = switching::automation();
  slots.play = [](Engine& e, const std::string& key) { e.playback().play(key); };
  slots.pause = [](Engine& e, const std::string& key) { e.playback().pause(key); };
  slots.restart = [](Engine& e, const std::string& key) { e.playback().restart(key); };
  slots.selectIndex = [](Engine& e, const std::string& key, int index) {
    e.playback().selectIndex(key, index);
  };
  slots.fireTrigger = [](Engine& e, const std::string& key, const std::string& event) {
    e.triggers().fire(key, event);
  };
}

}  // namespace

Engine::Engine()
    : store_(&Store::get()),
      mix_(*store_, devices_, switcher_,
           [this](const std::string& key) { return soundOf(sources_, key); }),
      planner_(*this, *store_, time_, devices_, switcher_, sources_, mix_),
      frameLoop_(*store_, time_, devices_, switcher_, activators_, sources_, mix_, planner_, checks_,
                 *this),
      sources_(*store_, devices_, sourceTypes_, *this) {
  // The first use may come from a source thread; the engine and its timers
  // belong to the GUI thread all the same.
  if (QCoreApplication* app = QCoreApplication::instance(); app && thread() != app->thread())
    moveToThread(app->thread());
  frameLoop_.setTimer(makeQtFrameTimer(this));

  // The services tell each other through these.
  switcher_.setOnSoundChanged([this] { mix_.apply(); });
  sources_.setOnSoundChanged([this] { mix_.apply(); });
  activators_.setListeners(
      {[this](const QString& tally) { Q_EMIT tallyChanged(tally); },
       [this](const QString& event, int input, const QString& value) {
         Q_EMIT activatorChanged(event, input, value);
       }});
  inputList_.setOnListChanged([this] { Q_EMIT inputsChanged(); });
  inputList_.setOnReplaced([this](const std::string& key) { switcher_.inputReplaced(key); });
  frameLoop_.setOnFrameRendered([this] { Q_EMIT frameRendered(); });
  sources_.setOnCompleted([this](const std::string& key) { triggers_.completed(key); });
  installAutomation();

  // A transition under way ends with the show it runs in: the questions
  // before a replacement name it.
  setPassingNote(this, [this] { return switcher_.replaceNote(); });

  // The engine's own functions come with it.
  registerSwitchingFunctions();
  registerTransitionFunctions();
  registerInputListFunctions();
  registerPlaybackFunctions();
  addAlertTestOperation();
  stingers::installAutomation();
  registerPicturePatterns();
  registerBusPatterns();
  registerVirtualPtz();
  registerLayerFunctions();
  registerPictureFunctions();
  registerAudioFunctions();
  registerTitleFunctions();
  // Catalog names the families run count as built.
  fn::bindFamilyNames();
  // Engine time starts at the end of construction.
  time_.setClock(makeSystemClock());
}

Engine::~Engine() {
  clearPassingNote(this);
  vaudio::reset(true);
  // The members go in reverse order; the audio engine is destroyed here.
}

void Engine::disposeAll() {
  sources_.disposeAll();
  // The run-time state of the old production goes with its sources, the
  // overlay channel timers and the preview overlays with it.
  switcher_.forgetRunState();
}

InputState* Engine::resolve(const std::string& text, bool previewWhenEmpty) {
  return resolveInput(*store_, text, previewWhenEmpty);
}

void Engine::runLater(std::function<void()> fn) { QTimer::singleShot(0, this, std::move(fn)); }

const FunctionServices& functionServices(const Engine& engine) { return engine.functionServices_; }

// The services a module's context hands out are the composition's.
Switcher& ModuleContext::switcher() const { return engine.switcher(); }
InputList& ModuleContext::inputList() const { return engine.inputList(); }
SourceManager& ModuleContext::sources() const { return engine.sources(); }
FunctionEngine& ModuleContext::functions() const { return engine.functions(); }
FramePlanner& ModuleContext::planner() const { return engine.planner(); }
Compositor* ModuleContext::compositor() const { return engine.compositor(); }
AudioEngine* ModuleContext::audioEngine() const { return engine.audioEngine(); }

}  // namespace brv
