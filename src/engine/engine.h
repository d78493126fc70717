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

#include "state/function_call.h"

namespace brv {

class AudioEngine;
class Compositor;
class EngineClock;
class FrameTimer;
class Gpu;
class Store;
struct CallArgs;
struct InputSource;
struct InputState;
struct TitleState;
struct ViewKind;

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

  // ---- switching ----------------------------------------------------------
  void cut(const std::string& mix, const std::optional<std::string>& input);
  void transition(const std::string& mix, const std::string& effect, double durationMs,
                  const std::optional<std::string>& input);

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
  std::unique_ptr<Gpu> gpu_;
  std::unique_ptr<Compositor> compositor_;
  std::unique_ptr<AudioEngine> audioEngine_;
  int depth_ = 0;
  double nextDeadline_ = 0;
  std::map<std::string, std::int32_t> inputViewInterest_;
  std::map<std::int32_t, std::int32_t> maskViewInterest_;
  std::int32_t multiviewInterest_[2] = {0, 0};
  std::map<std::string, std::string> appliedDevices_;
};

}  // namespace brv
