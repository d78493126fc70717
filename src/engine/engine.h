// The engine: the composition of the services that run the named functions
// and turn the production into pictures and sound. It builds the services
// (each with its own header and private state), wires them to each other,
// and owns the machinery they share (GPU device, compositor, audio engine)
// and the time base. Its own named functions (engine/functions) reach the
// services through the FunctionServices it builds from its members
// (engine/functions/function_services.h), never through the engine itself.
//
// Everything except `get`, `now` and `wallMs` belongs to the GUI thread.
#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "engine/activators/activators.h"
#include "engine/catalog/function_engine.h"
#include "engine/engine_clock.h"
#include "engine/engine_devices.h"
#include "engine/frame/frame_loop.h"
#include "engine/functions/function_services.h"
#include "engine/inputs/input_list.h"
#include "engine/mix/mix_builder.h"
#include "engine/playback/input_checks.h"
#include "engine/playback/playback.h"
#include "engine/playback/triggers.h"
#include "engine/plan/frame_planner.h"
#include "engine/sources/source_manager.h"
#include "engine/sources/source_registry.h"
#include "engine/switching/switcher.h"
#include "state/function_call.h"

namespace brv {

class AudioEngine;
class Compositor;
class Store;
struct InputState;
struct StoreChange;
struct ViewKind;

class Engine : public QObject {
  Q_OBJECT

 public:
  // The application's one engine, built on first use and destroyed at exit.
  // The engine library does not define it: the composition root does
  // (src/main.cpp), and the tests and benchmarks do in their support code.
  static Engine& get();

  // A separate engine; tests build their own. The application uses get().
  Engine();
  ~Engine() override;

  // ---- time ---------------------------------------------------------------
  // Engine time in milliseconds since the engine was built; any thread.
  double now() const { return time_.now(); }
  // Wall-clock milliseconds since the Unix epoch.
  std::int64_t wallMs() const { return time_.wallMs(); }
  // Replace the clock or the frame timer (before init; tests only).
  void setClock(std::unique_ptr<EngineClock> clock) { time_.setClock(std::move(clock)); }
  void setFrameTimer(std::unique_ptr<FrameTimer> timer) { frameLoop_.setTimer(std::move(timer)); }
  // The production's frame rate, frames per second.
  double fps() const { return time_.fps(); }
  // Sets it until the display settings are applied again (tests).
  void setFps(double fps) { time_.setFps(fps); }

  // ---- lifecycle ----------------------------------------------------------
  // Brings up the GPU device, compositor and audio engine, applies the
  // format and devices, follows the store and arms the frame timer. False
  // with the reason in `error` when the GPU device or compositor fails.
  bool init(std::string* error);
  // Stops the frame timer and takes the machinery down, in order.
  void shutdown();
  // Output size and frame rate from the display settings.
  void applyFormat();
  // Opens the playback devices whose settings changed, then updates the
  // virtual audio devices.
  void applyDevices();
  // Forgets which devices are open and opens them all again.
  void reopenAudioDevices();
  // Makes the GPU context current on the calling thread.
  void makeCurrent() { devices_.makeCurrent(); }
  // Reference-counted interest in views the compositor draws only on demand.
  void addViewInterest(const ViewKind& view) { planner_.addViewInterest(view); }
  void removeViewInterest(const ViewKind& view) { planner_.removeViewInterest(view); }

  // Sources and sound follow the production through these.
  void sync() { sources_.sync(); }
  void applyAudio() { mix_.apply(); }
  // Disposes every source and forgets the run-time state of the production
  // they played (running transitions and fades, the audio-follow memory).
  void disposeAll();

  // Runs `fn` on the GUI thread at the next turn of the event loop.
  void runLater(std::function<void()> fn);

  // The stored input a reference text names, or null.
  InputState* resolve(const std::string& text, bool previewWhenEmpty);

  // ---- services -----------------------------------------------------------
  // Cuts, transitions, tally and fades on the mix contexts.
  Switcher& switcher() { return switcher_; }
  const Switcher& switcher() const { return switcher_; }
  // Runs named functions through the catalog.
  FunctionEngine& functions() { return functions_; }
  // Adding, replacing, removing, moving and duplicating inputs.
  InputList& inputList() { return inputList_; }
  const InputList& inputList() const { return inputList_; }
  // The activator feedback table.
  Activators& activators() { return activators_; }
  const Activators& activators() const { return activators_; }
  // The source types modules register.
  SourceRegistry& sourceTypes() { return sourceTypes_; }
  // One live source per input, kept in step with the production.
  SourceManager& sources() { return sources_; }
  const SourceManager& sources() const { return sources_; }
  // The audio mix configuration and the meters.
  MixBuilder& mix() { return mix_; }
  const MixBuilder& mix() const { return mix_; }
  // The frame plans and the view interests.
  FramePlanner& planner() { return planner_; }
  const FramePlanner& planner() const { return planner_; }
  // The frame clock and loop, the clock input and the run-time status.
  FrameLoop& frameLoop() { return frameLoop_; }
  const FrameLoop& frameLoop() const { return frameLoop_; }
  // Play, pause, restart, seek, loop, rate and item selection.
  Playback& playback() { return playback_; }
  // The input triggers and the end of an input's media.
  Triggers& triggers() { return triggers_; }
  // The per-frame checks of playback times, countdowns and levels.
  InputChecks& inputChecks() { return checks_; }

  // ---- owned machinery ----------------------------------------------------
  Compositor* compositor() const { return devices_.compositor.get(); }
  AudioEngine* audioEngine() const { return devices_.audio.get(); }

 Q_SIGNALS:
  void frameRendered();
  void activatorChanged(QString event, int input, QString value);
  void tallyChanged(QString tally);
  void inputsChanged();

 private:
  friend const FunctionServices& functionServices(const Engine& engine);

  void onProductionChanged(const StoreChange& change);
  void onSettingsChanged();

  // The order matters: the sources come last, so that they stop first,
  // before anything their threads call goes (the services built before
  // them keep a reference and use it only once everything is built).
  Store* store_;
  TimeBase time_;
  EngineDevices devices_;
  SourceRegistry sourceTypes_;
  Switcher switcher_{*this, *store_, time_};
  FunctionEngine functions_{*this, *store_, switcher_};
  Activators activators_{*store_, switcher_};
  MixBuilder mix_;
  FramePlanner planner_;
  Triggers triggers_{*store_, functions_, *this};
  InputChecks checks_{triggers_};
  FrameLoop frameLoop_;
  SourceManager sources_;
  InputList inputList_{*store_, time_, sources_};
  Playback playback_{*store_, sources_, checks_};
  // What the engine's own named functions use of it.
  FunctionServices functionServices_{functions_, switcher_, inputList_, sources_,
                                     playback_, time_, *store_, *this};
  std::map<std::string, std::string> appliedDevices_;
};

}  // namespace brv
