// Macro playback, recording and the macro functions. Every macro plays on a
// runner of its own: one single-shot timer armed for exactly the next step.
// The recorder turns the operator's successful top-level calls into steps
// of the macro being recorded, with the time between them as delays.
// GUI thread only.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "app/edit_authors.h"
#include "app/later_answer.h"
#include "control/automation/macros/macro_store.h"
#include "state/function_call.h"

namespace brv {
struct ModuleContext;
}

namespace brv::automation {

// The single-shot timer of a runner; tests install virtual ones.
class MacroTimer {
 public:
  virtual ~MacroTimer() = default;
  virtual void start(int ms) = 0;
  virtual void stop() = 0;
  std::function<void()> timeout;
};
using MacroTimerFactory = std::function<std::unique_ptr<MacroTimer>()>;
// An empty factory restores the QTimer one.
void setMacroTimerFactory(MacroTimerFactory factory);

class Runner : public QObject {
 public:
  Runner();
  // A caller still waiting is answered with what its steps did.
  ~Runner() override;

  std::function<bool()> loopQuery;
  Macro macro;
  int index = 0;
  int passes = 0;
  int executed = 0;
  bool finished = false;
  QString error;
  // The error of the first step, when it was a refusal: the caller's answer.
  std::string refusal;
  std::unique_ptr<MacroTimer> timer;
  std::function<void()> onChange;
  // Who started the playback: every step's edits are that author's.
  EditAuthor author;
  // The remote caller whose call started the playback (empty: none): its
  // heavy steps wait for that caller's turn, readied first, as its own
  // calls do. The next step is timed once the step ran.
  std::string turnCaller;
  // Held by a step waiting for its turn: once the runner is gone the step
  // is dropped.
  std::shared_ptr<char> life = std::make_shared<char>();
  // The answer of the call that started the playback, when its caller
  // waits for it (a TCP or HTTP controller): given once the first step ran,
  // when it runs at once, with its error when it was refused (by the
  // free-space floor, the rules for remote callers or a bound), else as a
  // success; given at once when the first step waits.
  std::shared_ptr<LaterAnswer> answer;

  void schedule();
  void runStep();
  // Gives the waiting caller its answer now, if it has none yet.
  void answerCaller();

 private:
  void stepDone();
  // The step just run was refused: the caller's answer, or, with none
  // waiting, told to where controllers listen (app/later_answer.h).
  void refusedStep(const std::string& function);
};

// The call of a step: Function, Input and Value when not empty, then the
// other params (never Function, Input or Value from there).
FunctionCall stepCall(const MacroStep& step);

// Playback and recording on the store. `answer`, when given, is finished
// as Runner::answer says.
void playMacro(const std::string& id, std::shared_ptr<LaterAnswer> answer = nullptr);
void stopMacro(const std::string& id);
void stopAllMacros();
bool isMacroPlaying(const std::string& id);
// Starts recording into the macro `name` (emptied first), or a new one. A
// remote `caller` records only into a macro a remote caller made: the
// operator's throws ApiError and stays as it was. While another caller's
// recording runs (the operator's or another remote caller's) it throws
// ApiError naming that caller, and the recording goes on: the functions
// let a caller stop, replay or record over its own recording only.
void startMacroRecording(const std::string& name, CallOrigin caller = CallOrigin::Local);
void stopMacroRecording();
// The engine observer: records one successful top-level call.
void recordCall(const FunctionCall& call);

nlohmann::json macrosStatus();

void initMacros(ModuleContext& context);
void shutdownMacros();

}  // namespace brv::automation
