#include "engine/inputs/input_list_functions.h"
#include "engine/switching/switching_functions.h"
#include "engine/engine.h"

#include <QCoreApplication>
#include <QTimer>

#include "app/store.h"
#include "engine/audio_engine.h"
#include "engine/compositor.h"
#include "engine/engine_clock.h"
#include "engine/gpu.h"

namespace brv {

Engine& Engine::get() {
  static Engine engine;
  return engine;
}

Engine::Engine() : store_(&Store::get()) {
  // The first use may come from a source thread; the engine and its timers
  // belong to the GUI thread all the same.
  if (QCoreApplication* app = QCoreApplication::instance(); app && thread() != app->thread())
    moveToThread(app->thread());
  frameTimer_ = makeQtFrameTimer(this);
  // The engine's own functions come with it.
  registerSwitchingFunctions();
  registerInputListFunctions();
  // Engine time starts at the end of construction.
  clock_ = makeSystemClock();
}

Engine::~Engine() {
  vaudio::reset(true);
  // The members go in reverse order; the audio engine is destroyed here.
}

double Engine::now() const { return clock_->elapsedMs(); }

std::int64_t Engine::wallMs() const { return clock_->wallMs(); }

void Engine::setClock(std::unique_ptr<EngineClock> clock) {
  if (clock) clock_ = std::move(clock);
}

void Engine::setFrameTimer(std::unique_ptr<FrameTimer> timer) {
  if (timer) frameTimer_ = std::move(timer);
}

void Engine::runLater(std::function<void()> fn) { QTimer::singleShot(0, this, std::move(fn)); }

}  // namespace brv
