// The function engine: the process-wide object that runs the named functions
// and owns the machinery that turns the production into pictures and sound
// (GPU device, compositor, audio engine, frame timer).
//
// Everything except `get` and `now` belongs to the GUI thread.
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

#include "engine/switching/switching_types.h"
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
struct CallArgs;
struct InputSource;
struct InputState;
struct TitleState;
struct ViewKind;
struct ActsLayout;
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

// Key of the main mix context.
inline const std::string MAIN = "main";

// Who issued a call. Remote callers (the TCP, HTTP and OSC surfaces) may not
// run the hidden test and diagnostic functions, whose names begin with "__".
enum class CallOrigin { Local, Remote };

class Engine : public QObject {
  Q_OBJECT

 public:
  using Handler = std::function<bool(const std::string&, const FunctionCall&)>;
  using Observer = std::function<void(const FunctionCall&)>;
  using PreviewActive = std::pair<std::optional<std::string>, std::optional<std::string>>;

  // Calls nested deeper than this fail instead of exhausting the stack.
  static constexpr int kMaxCallDepth = 64;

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
  // Runs a call; throws ApiError (or another standard exception) on failure.
  std::string execute(const FunctionCall& call, CallOrigin origin = CallOrigin::Local);
  // Runs a call; on a standard exception stores its message in `error`,
  // logs a warning naming the function and returns false.
  bool tryExecute(const FunctionCall& call, std::string* error = nullptr,
                  CallOrigin origin = CallOrigin::Local);
  // True for the hidden test and diagnostic function names ("__...").
  static bool isHiddenFunction(std::string_view name);

  // Nesting depth of execute; 0 when no call runs.
  int depth() const { return depth_; }

  // The input a call acts on: the resolved Input, else the Preview input
  // when Input is empty; throws ApiError "Input not found" otherwise.
  InputState& requireInput(const CallArgs& args);
  // The call as handlers see it: Input replaced by the resolved input's key.
  FunctionCall hookCall(const CallArgs& args) const;
  // Applies `change` to the stored input with the key of `input`, if it
  // still exists, in one store update.
  void updateInput(const InputState& input, const std::function<void(InputState&)>& change,
                   bool markUnsaved);
  // Runs `fn` on the GUI thread at the next turn of the event loop.
  void runLater(std::function<void()> fn);

  // Registered by modules at start-up; never shortened.
  std::deque<Handler> handlers;
  std::deque<Observer> observers;
  // Installed by the video-call service while it runs.
  std::function<void(const std::string&)> connectCall;

  // ---- mix contexts -------------------------------------------------------
  // The mix context a Mix parameter selects ("main" or a Mix input's key).
  std::string ctxFor(const std::string& mix) const;
  // The operator's number of a mix context: main 1, Mix inputs from 2.
  int mixNumber(const std::string& key) const;
  PreviewActive getPA(const std::string& key) const;
  void setPA(const std::string& key, const std::optional<std::string>& preview,
             const std::optional<std::string>& active);

  // ---- inputs -------------------------------------------------------------
  // The stored input a reference text names, or null.
  InputState* resolve(const std::string& text, bool previewWhenEmpty);
  std::string defaultTitle(const std::string& type, const InputSource& source) const;
  TitleState newTitleState(const std::string& templateId) const;
  // The complete state of a new input (not stored).
  InputState makeInput(const std::string& type, const InputSource& source, const std::string& title,
                       const std::function<void(InputState&)>& customise, int number) const;

  // ---- switching, transitions, tally, fades ----
  using Run = switching::Run;
  using StingerLayer = switching::StingerLayer;
  using FadeKind = switching::FadeKind;
  using VolumeFade = switching::VolumeFade;
  using FtbRamp = switching::FtbRamp;

  // Preview := the input (or none); Active unchanged.
  void previewInput(const std::optional<std::string>& input, const std::string& mix);
  // The input (else the Preview) becomes Active at once.
  void cut(const std::string& mix, const std::optional<std::string>& input);
  // Starts a timed transition to the input (else the Preview).
  void transition(const std::string& mix, const std::string& effect, double durationMs,
                  const std::optional<std::string>& input);
  // Completes a running transition: Active := its target, Preview swapped.
  void finishRun(const std::string& mix, Run run);
  // Automation and triggers at the start and the end of a switch.
  void onTransitionStart(const std::string& mix, const std::optional<std::string>& from,
                         const std::optional<std::string>& to, bool fromTbar);
  void onTransitionEnd(const std::string& mix, const std::optional<std::string>& from);
  // Drives the mix context's transition by hand, position 0 to 1.
  void setTbar(const std::string& mix, double position);
  // Transition of the input to the main program with the Quick Play settings.
  void quickPlay(const std::string& input);

  // Recomputes the program and preview tally sets and applies auto mix.
  void computeTally();
  // One character per input in list order: '1' program, '2' preview, '0'.
  std::string tallyString() const;

  // Toggles fade to black.
  void fadeToBlack();
  // Starts (or restarts) a fade of one volume to `target` (0 to 100).
  void fade(FadeKind kind, const std::string& key, double target, double durationMs);

  // Running transitions by mix context key.
  std::map<std::string, Run> runs;
  switching::StartGuard startGuard;
  std::string tbarEffect = "Fade";
  // Tally sets of the last computation and the auto-mix memory.
  std::set<std::string> programTally;
  std::set<std::string> previewTally;
  std::map<std::string, bool> audioFollowOnAir;
  bool audioFollowReset = false;
  // Running audio fades in start order and the fade-to-black ramp.
  std::vector<VolumeFade> fades;
  FtbRamp ftbRamp;
  // ---- end switching, transitions, tally, fades ----

  // ---- activator feedback ----
  // Announces a changed tally text (`tallyChanged`), then rebuilds the
  // activator values and announces every new or changed one (`acts`), in
  // key order. The frame loop runs it on every second frame.
  void updateActs();
  // The value of an activator event for an input number (0 for the global
  // events); empty when there is none.
  std::string actsValue(const std::string& name, int number) const;

  // The tally text last announced.
  std::string lastTally;
  // The activator values of the last update, keyed "<event>|<number>".
  std::map<std::string, std::string> actValues;
  // ---- end activator feedback ----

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

  std::uint64_t frameCount = 0;  // frames run so far
  std::string clockSource;       // key of the clock input; empty: timer mode
  std::string autoClockSource;   // the clock input the automatic rule chose last
  std::string clockProblem;      // current warning about the clock input
  double lastClockCheck = 0;
  double lastClockFrame = -1e9;  // time of the last frame run by the clock input
  std::int64_t lastClockSequence = 0;
  double lastFrameTime = 0;
  std::atomic<bool> clockFramePending{false};
  // Something shows a multiview (a view interest or a temporary user).
  bool multiviewWanted = false;
  std::int32_t multiviewUsers = 0;
  // Meter levels of the last frame, linear, left and right.
  using Levels = std::array<float, 2>;
  std::map<std::string, Levels> inputLevels;
  Levels masterLevels{0, 0};
  std::map<char, Levels> busLevels;
  Levels headphonesLevels{0, 0};

  // Sources: one per input that is not virtual. `source` gives a virtual
  // input its origin's source; null when there is none.
  Source* source(const std::string& key) const;
  // The text that decides whether a changed input rebuilds its source.
  std::string signature(const InputState& input) const;
  void createSource(const InputState& input);
  void disposeSource(const std::string& key, bool notify);
  // Rebuilds the input's source even when nothing changed.
  void reload(const std::string& key);
  // A new source for the input's type (registered factories first), or none.
  std::unique_ptr<Source> buildSource(const InputState& input) const;

  // The audio mix configuration. `applyInputAudio` rebuilds the whole
  // snapshot too; the key is not used.
  void applyInputAudio(const std::string& key);
  // Installed by the plug-in host: the instance of a plug-in slot of an
  // owner (an input key or a bus effects key), or none.
  using PluginFactory =
      std::function<std::shared_ptr<AudioPlugin>(const std::string&, const PluginSlot&)>;
  PluginFactory pluginFactory;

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
  double fps = 29.97;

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
  void acts(QString event, int input, QString value);
  void tallyChanged(QString tally);
  void inputsChanged();

 private:
  std::string executeImpl(const FunctionCall& call);
  bool offerToHandlers(const std::string& name, const FunctionCall& hook);
  void notifyObservers(const FunctionCall& call);
  void tick();
  void onProductionChanged();
  void onSettingsChanged();

  Store* store_;
  std::unique_ptr<EngineClock> clock_;
  std::unique_ptr<FrameTimer> frameTimer_;
  std::unique_ptr<GpuDevice> gpu_;
  std::unique_ptr<Compositor> compositor_;
  std::unique_ptr<AudioEngine> audioEngine_;
  int depth_ = 0;
  double nextDeadline_ = 0;
  std::map<std::string, std::int32_t> inputViewInterest_;
  std::map<std::int32_t, std::int32_t> maskViewInterest_;
  std::int32_t multiviewInterest_[2] = {0, 0};
  std::map<std::string, std::string> appliedDevices_;
  // The activator table's keys in key order with the values last
  // announced, kept while the input numbers and the Mix inputs stay the same.
  std::shared_ptr<ActsLayout> actsLayout_;

  // ---- frame loop, sources, mix configuration, plans ----
  void stepInputs(double now, bool& changed);
  void chooseClockInput();
  void readMeters();
  void updateStatistics(double now);
  void runFrameCaught(double now);
  void applySourceInfo(const std::string& key, const SourceInfo& info);
  void applySourceIndex(const std::string& key, int index);
  void installFrameArrivalHook();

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
