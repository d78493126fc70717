// The engine: the composition of the services that run the named functions
// and turn the production into pictures and sound. It owns the switcher,
// the function engine, the activator feedback and the source types (each a
// service with its own header), and the machinery the frame loop drives
// (GPU device, compositor, audio engine, frame timer).
//
// Everything except `get`, `now` and `clockFrameArrived` belongs to the GUI
// thread.
#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "engine/activators/activators.h"
#include "engine/catalog/function_engine.h"
#include "engine/frame/run_time_status.h"
#include "engine/inputs/input_list.h"
#include "engine/switching/switcher.h"
// ---- frame loop, sources, mix configuration, plans ----
#include <array>
#include <atomic>

#include "engine/sources/source_registry.h"
// ---- end frame loop, sources, mix configuration, plans ----
#include "state/function_call.h"

namespace brv {

class AudioEngine;
class Compositor;
class EngineClock;
class FrameTimer;
class GpuDevice;
class Store;
struct StoreChange;
struct CallArgs;  // engine/catalog/function_catalog.h
struct InputSource;
struct InputState;
struct TitleState;
struct ViewKind;
// ---- frame loop, sources, mix configuration, plans ----
class AudioPlugin;
class Source;
struct FramePlan;
struct FrameState;
struct MultiViewPlan;
struct OverlayPlan;
struct PluginSlot;
struct ProgramPlan;
struct SourceInfo;
// ---- end frame loop, sources, mix configuration, plans ----


class Engine : public QObject {
  Q_OBJECT

 public:
  // The process-wide engine, built on first use and destroyed at exit.
  static Engine& get();

  // A separate engine; tests build their own. The application uses get().
  Engine();
  ~Engine() override;

  // ---- time ---------------------------------------------------------------
  // Engine time in milliseconds since the engine was built; any thread.
  double now() const;
  // Wall-clock milliseconds since the Unix epoch.
  std::int64_t wallMs() const;
  // Replace the clock or the frame timer (before init; tests only).
  void setClock(std::unique_ptr<EngineClock> clock);
  void setFrameTimer(std::unique_ptr<FrameTimer> timer);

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
  void makeCurrent();
  // Reference-counted interest in views the compositor draws only on demand.
  void addViewInterest(const ViewKind& view);
  void removeViewInterest(const ViewKind& view);

  // Sources and sound follow the production through these.
  void sync();
  void disposeAll();
  void applyAudio();

  // ---- functions ----------------------------------------------------------
  // Runs `fn` on the GUI thread at the next turn of the event loop.
  void runLater(std::function<void()> fn);


  // ---- inputs -------------------------------------------------------------
  // The stored input a reference text names, or null.
  InputState* resolve(const std::string& text, bool previewWhenEmpty);
  std::string defaultTitle(const std::string& type, const InputSource& source) const;
  TitleState newTitleState(const std::string& templateId) const;
  // The complete state of a new input (not stored).
  InputState makeInput(const std::string& type, const InputSource& source, const std::string& title,
                       const std::function<void(InputState&)>& customise, int number) const;

  // ---- services ----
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


  // ---- frame loop, sources, mix configuration, plans ----
  // The frame clock. `tick` (private) runs a frame when the timer fires;
  // `frame` runs one frame at engine time `now`.
  void frame(double now);
  // Re-evaluates `clockProblem` and the compositor's clocked mode, at most
  // every 500 ms.
  void checkClock(double now);
  // Makes the input with this key (or nobody, for an empty key) the clock
  // input; a virtual input's origin takes its place.
  void setClockSource(const std::string& key);
  // The clock input published a frame (queued from its thread).
  void onClockFrame(const std::string& key);
  // A clock input is set and delivered a frame within the last two periods.
  bool genlocked() const;

  // The clock input published a frame; any thread (the source's own).
  void clockFrameArrived(const std::string& key);
  // A clock frame call waits in the event queue.
  bool clockFramePending() const { return clockFramePending_.load(); }
  void setClockFramePending(bool pending) { clockFramePending_.store(pending); }

  std::uint64_t frameCount() const { return frameCount_; }
  // Key of the clock input; empty: timer mode.
  const std::string& clockSource() const { return clockSource_; }
  // The clock input the automatic rule chose last.
  const std::string& autoClockSource() const { return autoClockSource_; }
  // Current warning about the clock input.
  const std::string& clockProblem() const { return clockProblem_; }

  // Something shows a multiview (a view interest or a temporary user).
  void setMultiviewWanted(bool wanted) { multiviewWanted_ = wanted; }
  void addMultiviewUser() { ++multiviewUsers_; }

  // Meter levels of the last frame, linear, left and right.
  using Levels = MeterPair;
  using MeterLevels = brv::MeterLevels;
  const MeterLevels& meterLevels() const { return meters_; }
  // The frame loop's last published run-time status; never null.
  std::shared_ptr<const RunTimeStatus> runTimeStatus() const { return runTimeStatus_; }
  // Replaces the levels until the next frame reads the meters (tests).
  void setMeterLevels(MeterLevels levels) { meters_ = std::move(levels); }

  // Sources: one per input that is not virtual. `source` gives a virtual
  // input its origin's source; null when there is none.
  Source* source(const std::string& key) const;
  // The text that decides whether a changed input rebuilds its source.
  std::string signature(const InputState& input) const;
  void createSource(const InputState& input);
  void disposeSource(const std::string& key, bool notify);
  // Rebuilds the input's source even when nothing changed.
  void reload(const std::string& key);
  // A new source for the input's type, or none.
  std::unique_ptr<Source> buildSource(const InputState& input) const;
  // The source types modules register.
  SourceRegistry& sourceTypes() { return sourceTypes_; }

  // The audio mix configuration. `applyInputAudio` rebuilds the whole
  // snapshot too; the key is not used.
  void applyInputAudio(const std::string& key);
  // Installed by the plug-in host: the instance of a plug-in slot of an
  // owner (an input key or a bus effects key), or none.
  using PluginFactory =
      std::function<std::shared_ptr<AudioPlugin>(const std::string&, const PluginSlot&)>;
  void setPluginFactory(PluginFactory factory) { pluginFactory_ = std::move(factory); }

  // The frame plan and its parts; they read the store and the engine and
  // change nothing.
  FramePlan buildPlan() const;
  std::shared_ptr<const FrameState> frameState() const;
  ProgramPlan programPlan(const std::string& key) const;
  std::vector<OverlayPlan> overlayPlans(bool preview) const;
  // MultiView 1 (index 0) or 2 (index 1); built only while something shows
  // a multiview, unless `force`.
  std::optional<MultiViewPlan> multiviewPlan(int index, bool force) const;
  // ---- end frame loop, sources, mix configuration, plans ----

  // ---- format -------------------------------------------------------------
  // The production's frame rate, frames per second.
  double fps() const { return fps_; }
  // Sets it until the display settings are applied again (tests).
  void setFps(double fps) { fps_ = fps; }

  // ---- owned machinery and view interests (read by the frame loop) --------
  Compositor* compositor() const { return compositor_.get(); }
  AudioEngine* audioEngine() const { return audioEngine_.get(); }
  const std::map<std::string, std::int32_t>& inputViewInterest() const {
    return inputViewInterest_;
  }
  const std::map<std::int32_t, std::int32_t>& maskViewInterest() const { return maskViewInterest_; }
  // Users of MultiView 2 for index 1, of any other multiview for index 0.
  std::int32_t multiviewInterest(int index) const { return multiviewInterest_[index == 1 ? 1 : 0]; }

 Q_SIGNALS:
  void frameRendered();
  void activatorChanged(QString event, int input, QString value);
  void tallyChanged(QString tally);
  void inputsChanged();

 private:
  void tick();
  void onProductionChanged(const StoreChange& change);
  void onSettingsChanged();

  Store* store_;
  Switcher switcher_{*this, *store_};
  FunctionEngine functions_{*this, *store_};
  Activators activators_{*this, *store_};
  InputList inputList_{*this, *store_};
  std::unique_ptr<EngineClock> clock_;
  std::unique_ptr<FrameTimer> frameTimer_;
  std::unique_ptr<GpuDevice> gpu_;
  std::unique_ptr<Compositor> compositor_;
  std::unique_ptr<AudioEngine> audioEngine_;
  double nextDeadline_ = 0;
  std::map<std::string, std::int32_t> inputViewInterest_;
  std::map<std::int32_t, std::int32_t> maskViewInterest_;
  std::int32_t multiviewInterest_[2] = {0, 0};
  std::map<std::string, std::string> appliedDevices_;

  // ---- frame loop, sources, mix configuration, plans ----
  void stepInputs(double now, bool& changed);
  void chooseClockInput();
  void readMeters();
  void updateStatistics(double now);
  void runFrameCaught(double now);
  void applySourceInfo(const std::string& key, const SourceInfo& info);
  void applySourceIndex(const std::string& key, int index);
  void installFrameArrivalHook();
  void publishRunTimeStatus(double now);

  SourceRegistry sourceTypes_;
  double fps_ = 29.97;
  std::uint64_t frameCount_ = 0;
  std::string clockSource_;
  std::string autoClockSource_;
  std::string clockProblem_;
  double lastClockCheck_ = 0;
  double lastClockFrame_ = -1e9;  // time of the last frame run by the clock input
  std::int64_t lastClockSequence_ = 0;
  double lastFrameTime_ = 0;
  std::atomic<bool> clockFramePending_{false};
  bool multiviewWanted_ = false;
  std::int32_t multiviewUsers_ = 0;
  MeterLevels meters_;
  std::shared_ptr<const RunTimeStatus> runTimeStatus_ = std::make_shared<const RunTimeStatus>();
  PluginFactory pluginFactory_;
  std::map<std::string, SourcePtr> sources_;
  std::map<std::string, std::string> signatures_;
  bool syncing_ = false;
  std::uint64_t flywheelSeen_ = 0;
  double lastStatsTime_ = 0;
  std::uint32_t lastRenderedCount_ = 0;
  double droppedCarry_ = 0;
  double lastPublish_ = 0;
  // ---- end frame loop, sources, mix configuration, plans ----
};

}  // namespace brv
