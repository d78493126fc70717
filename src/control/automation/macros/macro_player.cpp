#include "control/automation/macros/macro_player.h"

#include <QTimer>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <optional>
#include <utility>

#include "app/call_turns.h"
#include "app/edit_authors.h"
#include "app/store.h"
#include "app/wayback/ledger.h"
#include "app/wayback/room.h"
#include "app/wayback/settings_parts.h"
#include "control/automation/automation_common.h"
#include "engine/catalog/calls_in_turn.h"
#include "engine/catalog/function_catalog.h"
#include "engine/catalog/function_engine.h"
#include "engine/engine.h"
#include "engine/module.h"
#include "state/api_error.h"
#include "state/api_refusal.h"
#include "state/json_map.h"

namespace brv::automation {

namespace {

class QtMacroTimer : public MacroTimer {
 public:
  QtMacroTimer() {
    timer_.setSingleShot(true);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      if (timeout) timeout();
    });
  }
  void start(int ms) override { timer_.start(ms); }
  void stop() override { timer_.stop(); }

 private:
  QTimer timer_;
};

MacroTimerFactory& timerFactory() {
  static MacroTimerFactory factory;
  return factory;
}

int waitMs(double delay) { return delay > 0 ? static_cast<int>(std::min(delay, 2147483647.0)) : 0; }

Macros& store() { return Macros::get(); }

// The engine whose calls the recorder sees.
Engine* gRecorderEngine = nullptr;

}  // namespace

void setMacroTimerFactory(MacroTimerFactory factory) { timerFactory() = std::move(factory); }

Runner::Runner() {
  timer = timerFactory() ? timerFactory()() : std::make_unique<QtMacroTimer>();
  timer->timeout = [this] { runStep(); };
}

Runner::~Runner() { answerCaller(); }

void Runner::answerCaller() {
  if (const std::shared_ptr<LaterAnswer> waiting = std::exchange(answer, nullptr))
    waiting->finish(refusal);
}

void Runner::schedule() {
  if (index < static_cast<int>(macro.steps.size())) {
    const int wait = waitMs(macro.steps[index].delay);
    timer->start(wait);
    if (wait > 0) answerCaller();
  } else {
    if (loopQuery) macro.loop = loopQuery();
    if (macro.loop && !macro.steps.empty()) {
      index = 0;
      ++passes;
      double total = 0;
      for (const MacroStep& s : macro.steps) total += s.delay > 0 ? s.delay : 0;
      const double first = macro.steps.front().delay;
      timer->start(first < 100 && total < 100 ? 100 : waitMs(first));
      answerCaller();
    } else {
      finished = true;
      answerCaller();
    }
  }
  if (onChange) onChange();
}

void Runner::runStep() {
  if (finished || index >= static_cast<int>(macro.steps.size())) return;
  const MacroStep step = macro.steps[index];
  Engine* engine = automation::engine();
  if (step.fn.empty() || !engine) {
    if (!step.fn.empty())
      error = QStringLiteral("Step %1 (%2): The engine is not running")
                  .arg(index + 1)
                  .arg(QString::fromStdString(step.fn));
    stepDone();
    return;
  }
  const FunctionCall call = stepCall(step);
  const int number = index + 1;
  const auto failed = [this, number, fn = QString::fromStdString(step.fn)](const std::string& why) {
    error = QStringLiteral("Step %1 (%2): %3").arg(number).arg(fn, QString::fromStdString(why));
  };
  runInCallersTurn(
      engine->functions(), turnCaller, call, step.origin, life,
      [this, call, origin = step.origin, failed] {
        // Stopped while the step waited for its turn: it no longer runs.
        if (finished) return;
        const EditsBy by(author);
        // Played on a remote caller's word, the step is weighed as that
        // caller's own call, whoever's macro it is.
        const StepOnCallersWord onItsWord;
        const std::uint64_t refusalsBefore = wayBackRefusals();
        std::string message;
        bool refused = false;
        if (!runFunction(call, &message, origin, &refused)) {
          failed(message);
          if (refused) refusedStep(call.function());
          // What the way back refused the caller ends the playback there:
          // the steps after it would pass the caller's share too.
          if (refused && author.isRemote() && wayBackRefusals() != refusalsBefore) {
            timer->stop();
            finished = true;
          }
        }
        stepDone();
      },
      [this, failed, function = call.function()](const std::string& why) {
        if (finished) return;
        // Refused at a bound (too many calls waiting their turn).
        failed(why);
        refusedStep(function);
        stepDone();
      });
}

void Runner::refusedStep(const std::string& function) {
  refusal = error.toStdString();
  // No caller waits for this answer (any longer): OSC's feedback hears it.
  if (!answer) tellLateRefusal(function, "Macro " + macro.name + ": " + refusal);
}

void Runner::stepDone() {
  ++executed;
  ++index;
  // The caller hears how the first step went, and waits no longer: a long
  // macro never holds its answer.
  answerCaller();
  // A step that stopped or replayed its own macro ends this playback here.
  if (finished) {
    answerCaller();
    if (onChange) onChange();
    return;
  }
  schedule();
}

FunctionCall stepCall(const MacroStep& step) {
  FunctionCall call = makeCall(step.fn, step.input, step.value);
  for (const auto& [key, value] : step.params)
    if (key != "Function" && key != "Input" && key != "Value") call[key] = value;
  return call;
}

void playMacro(const std::string& id, std::shared_ptr<LaterAnswer> answer) {
  Macros& s = store();
  const auto found = std::find_if(s.macros.begin(), s.macros.end(),
                                  [&](const Macro& m) { return m.id == id; });
  if (found == s.macros.end()) return;
  if (s.recording && s.recordingId == id) stopMacroRecording();
  auto runner = std::make_unique<Runner>();
  runner->macro = *found;
  runner->author = currentEditAuthor();
  runner->turnCaller = currentTurnCaller();
  runner->onChange = [] { ++store().revision; };
  runner->answer = std::move(answer);
  runner->loopQuery = [id] {
    for (const Macro& m : store().macros)
      if (m.id == id) return m.loop;
    return false;
  };
  Runner* started = runner.get();
  auto& slot = s.runners[id];
  Macros::retire(std::move(slot));
  slot = std::move(runner);
  started->schedule();
  ++s.revision;
}

void stopMacro(const std::string& id) {
  Macros& s = store();
  const auto it = s.runners.find(id);
  if (it == s.runners.end() || !it->second) return;
  it->second->timer->stop();
  it->second->finished = true;
  it->second->answerCaller();
  ++s.revision;
}

void stopAllMacros() {
  Macros& s = store();
  for (auto& [id, runner] : s.runners) {
    runner->timer->stop();
    runner->finished = true;
    runner->answerCaller();
  }
  ++s.revision;
}

bool isMacroPlaying(const std::string& id) {
  const auto it = store().runners.find(id);
  return it != store().runners.end() && it->second && !it->second->finished;
}

void stopMacroRecording() {
  Macros& s = store();
  if (!s.recording) return;
  s.recording = false;
  s.stepsBeforeRecording.reset();
  ++s.revision;
  s.save();
}

namespace {

// Who a recording is of: empty for the operator, else the remote caller by
// the name its turns are taken under.
WaybackCaller recorderOf(CallOrigin caller) {
  if (!caller.remote()) return {};
  WaybackCaller who = waybackCallerNow();
  if (who.empty()) who = currentTurnCaller();
  return who.empty() ? WaybackCaller(kWaybackUnknownMaker) : who;
}

std::string recorderWords(const WaybackCaller& who) {
  if (who.empty()) return "the operator";
  if (who == kWaybackUnknownMaker) return "a remote caller";
  return waybackCallerWords(who).toStdString();
}

std::string recordingName() {
  const Macro* macro = store().findById(store().recordingId);
  return macro ? macro->name : store().recordingId;
}

// A recording is its maker's: another caller neither stops it nor starts
// one of its own over it, and is told whose it is.
void refuseAnothersRecording(CallOrigin caller, const char* what) {
  const Macros& s = store();
  if (!s.recording || recorderOf(caller) == s.recordingCaller) return;
  throw ApiError("The macro \"" + recordingName() + "\" is being recorded by " +
                 recorderWords(s.recordingCaller) + ": " + what);
}

// Another caller's playback of the macro being recorded would end that
// recording.
void refusePlayOfAnothersRecording(const std::string& id) {
  if (store().recording && store().recordingId == id && gRecorderEngine)
    refuseAnothersRecording(gRecorderEngine->functions().origin(),
                            "it plays once that recording stops");
}

}  // namespace

void startMacroRecording(const std::string& name, CallOrigin caller) {
  Macros& s = store();
  refuseAnothersRecording(caller, "a new recording starts once that one stops");
  // The Value names a macro as MacroPlay's does: by its id, else its name.
  Macro* existing = name.empty() ? nullptr : s.findById(name);
  if (!existing && !name.empty()) existing = s.findByName(name);
  if (existing && !mayChange(*existing, caller))
    throw ApiError("The macro \"" + existing->name +
                   "\" is the operator's: a remote caller records only into a macro of its own or "
                   "a new one");
  stopMacroRecording();
  std::string id;
  if (Macro* m = existing) {
    id = m->id;
    if (const auto it = s.runners.find(id); it != s.runners.end() && it->second) {
      it->second->timer->stop();
      it->second->finished = true;
      it->second->answerCaller();
      ++s.revision;
    }
    std::vector<MacroStep> before = std::exchange(m->steps, {});
    s.save();
    s.stepsBeforeRecording = std::move(before);
  } else {
    id = s.create(name, caller).id;
    s.stepsBeforeRecording.reset();
  }
  s.recordingId = id;
  s.recordingCaller = recorderOf(caller);
  s.recording = true;
  s.recordingStopped.clear();
  s.lastStepMs = s.recordStartMs = nowMs();
  ++s.revision;
}

namespace {

// Puts back the steps `macro` had before the recording into it started:
// they are the program's to keep, not a change of the caller's, so nobody
// makes it. What the words of the recording's end add.
std::string putBackStepsBefore(Macro& macro) {
  Macros& s = store();
  const std::string name = macro.name;
  macro.steps = *s.stepsBeforeRecording;
  try {
    const UnattendedEdits nobody;
    s.save();
  } catch (const std::exception& e) {
    // The macros as the settings still hold them.
    s.load();
    qWarning("Macro recording: the steps of \"%s\" before the recording could not be put back: %s",
             name.c_str(), e.what());
    return "; the steps recorded before it stay";
  }
  return "; the macro keeps the steps it had before the recording";
}

}  // namespace

void recordCall(const FunctionCall& call) {
  Macros& s = store();
  if (!s.recording || internalExec()) return;
  const std::string fn = call.get("Function");
  if (fn.empty() || QString::fromStdString(fn).startsWith(QStringLiteral("macro"), Qt::CaseInsensitive))
    return;
  const auto found = std::find_if(s.macros.begin(), s.macros.end(),
                                  [&](const Macro& m) { return m.id == s.recordingId; });
  if (found == s.macros.end()) {
    s.recording = false;
    ++s.revision;
    return;
  }
  // A secret Value reaches observers as "****": replaying that would set
  // "****" as the secret, so such calls are left out.
  if (const FunctionDef* def = findFunction(fn); def && def->secretValue) {
    ++s.secretsSkipped;
    ++s.revision;
    return;
  }
  // The operator's files are the operator's: a remote caller's macro, which
  // remote callers read back, never learns the paths of what the operator
  // opened or saved while it recorded.
  const bool operatorsCall = !gRecorderEngine || !gRecorderEngine->functions().origin().remote();
  if (const FunctionDef* def = findFunction(fn); def && operatorsCall && found->author.remote())
    for (const PathParameter& declared : def->paths) {
      // A parameter of a function that writes under names of its own
      // (a note, a view) names no file.
      if (declared.unnamedFolder && declared.pathsIn && declared.pathsIn(call).empty()) continue;
      if (!call.get(declared.parameter).empty()) {
        qInfo("Macro recording: the operator's %s is left out of a remote caller's macro",
              fn.c_str());
        return;
      }
    }
  const double now = nowMs();
  MacroStep step;
  step.fn = fn;
  step.input = portableRef(call.get("Input"));
  step.value = call.get("Value");
  for (const auto& [key, value] : call)
    if (key != "Function" && key != "Input" && key != "Value") step.params[key] = value;
  step.delay = found->steps.empty() ? 0.0 : static_cast<double>(std::lround(now - s.lastStepMs));
  // A remote caller's call is recorded as its own: the step plays as it.
  // A remote caller's macro never holds a step that plays as the
  // operator's: what the operator does while it records plays as the
  // macro's author, who could not have called it so.
  if (gRecorderEngine) step.origin = gRecorderEngine->functions().origin();
  if (!step.origin.remote() && found->author.remote()) step.origin = found->author;
  try {
    // A remote caller's recording is its own to pay for, the operator's
    // calls it takes in too.
    std::optional<WaybackMadeFor> madeFor;
    if (!s.recordingCaller.empty() && found->author.remote()) madeFor.emplace(s.recordingCaller);
    s.appendStep(*found, std::move(step));
  } catch (const ApiError& e) {
    // The recording ends with the steps that fit, and says why; one whose
    // step was refused leaves the macro it recorded into again as it was.
    s.recording = false;
    std::string why = e.what();
    if (!why.empty()) why[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(why[0])));
    s.recordingStopped = "The recording of \"" + found->name + "\" stopped: " + why;
    if (dynamic_cast<const ApiRefusal*>(&e) && s.stepsBeforeRecording)
      s.recordingStopped += putBackStepsBefore(*found);
    s.stepsBeforeRecording.reset();
    ++s.revision;
    qWarning("Macro recording: %s", s.recordingStopped.c_str());
    return;
  }
  s.lastStepMs = now;
}

nlohmann::json macrosStatus() {
  Macros& s = store();
  std::string recordingName;
  int running = 0;
  for (const auto& [id, runner] : s.runners) running += runner && !runner->finished ? 1 : 0;
  nlohmann::json list = nlohmann::json::array();
  for (const Macro& m : s.macros) {
    if (s.recording && m.id == s.recordingId) recordingName = m.name;
    double duration = 0;
    for (const MacroStep& step : m.steps) duration += step.delay > 0 ? step.delay : 0;
    const auto it = s.runners.find(m.id);
    const Runner* runner = it == s.runners.end() ? nullptr : it->second.get();
    const bool playing = runner && !runner->finished;
    // Filled member by member: an initializer list copies every value twice.
    nlohmann::json& o = list.emplace_back(nlohmann::json::object());
    o["id"] = m.id;
    o["name"] = m.name;
    o["loop"] = m.loop;
    o["steps"] = m.steps.size();
    o["durationMs"] = duration;
    o["running"] = playing;
    o["step"] = playing ? runner->index : -1;
    o["executed"] = runner ? runner->executed : 0;
    o["error"] = runner ? runner->error.toStdString() : std::string();
    o["recording"] = s.recording && s.recordingId == m.id;
  }
  return {{"recording", s.recording},
          {"recordingName", recordingName},
          {"recordingStopped", s.recordingStopped},
          {"running", running},
          {"macros", list}};
}

namespace {

// `run` gives why the call found nothing to do, empty when it acted.
FunctionDef macroFunction(const char* name, const char* help,
                          std::function<std::string(const std::string&)> run) {
  FunctionDef d;
  d.name = name;
  d.category = "Automation";
  d.help = help;
  d.parameters = {"Value"};
  d.owner = "macros";
  d.handler = [run](Engine& engine, const CallArgs& args) {
    store().reloadIfChanged();
    if (const std::string why = run(args.call.get("Value")); !why.empty())
      engine.functions().setNothingMatched("Nothing changed: " + why);
  };
  return d;
}

bool anyMacroPlaying() {
  for (const auto& [id, runner] : store().runners)
    if (runner && !runner->finished) return true;
  return false;
}

std::string stopAll() {
  if (!anyMacroPlaying()) return "no macro is playing";
  stopAllMacros();
  return {};
}

std::string stopOne(const std::string& id) {
  if (!isMacroPlaying(id)) {
    const Macro* macro = store().findById(id);
    return "the macro \"" + (macro ? macro->name : id) + "\" is not playing";
  }
  stopMacro(id);
  return {};
}

// A remote caller records into its own macros only, so this one is told who
// calls.
FunctionDef recordStartFunction() {
  FunctionDef d = macroFunction("MacroRecordStart",
                                "Start recording functions into a macro (Value = name; existing "
                                "macro is overwritten, empty = new macro).",
                                nullptr);
  d.handler = [](Engine& engine, const CallArgs& args) {
    store().reloadIfChanged();
    startMacroRecording(args.call.get("Value"), engine.functions().origin());
  };
  return d;
}

// A caller stops its own recording only.
FunctionDef recordStopFunction() {
  FunctionDef d = macroFunction("MacroRecordStop",
                                "Stop recording the macro (an error when the recording had stopped "
                                "by itself at the bound of the macros, or is another caller's).",
                                nullptr);
  d.handler = [](Engine& engine, const CallArgs&) {
    Macros& s = store();
    s.reloadIfChanged();
    const CallOrigin caller = engine.functions().origin();
    // The operator ends any recording, by the window as by its own calls,
    // scripts and shortcuts: a remote caller's recording whose caller went
    // away, or came back from another address, has no other end.
    if (caller.remote()) refuseAnothersRecording(caller, "a caller stops only its own recording");
    // A recording cut short says so to its maker's call that ends it, once.
    const bool own = recorderOf(caller) == s.recordingCaller;
    if (!s.recording && own && !s.recordingStopped.empty()) {
      const std::string why = std::exchange(s.recordingStopped, {});
      ++s.revision;
      throw ApiError(why);
    }
    if (!s.recording) {
      engine.functions().setNothingMatched("Nothing changed: no macro is being recorded");
      return;
    }
    stopMacroRecording();
  };
  return d;
}

FunctionEngine::HookId gObserver{};
bool gObserving = false;
Engine* gEngine = nullptr;

// Where the settings' record keeps the macros, for the way back.
const char* const kWaybackMacros = "/document/ext/macros";

// The bytes of the macros remote callers made ({"macros": [...]}, as the
// settings keep them): a macro's author is written only when it is a
// remote caller.
std::int64_t remoteMacroBytes(const nlohmann::json& document) {
  std::int64_t bytes = 0;
  const auto list = document.find("macros");
  if (list == document.end() || !list->is_array()) return 0;
  for (const nlohmann::json& macro : *list) {
    CallOrigin author{};
    if (macro.is_object()) jsonGet(macro, "author", author);
    if (author.remote()) bytes += static_cast<std::int64_t>(dumpJson(macro, -1).size());
  }
  return bytes;
}

}  // namespace

void initMacros(ModuleContext& context) {
  setWaybackRemoteBytes(kWaybackMacros, "macros remote callers made", &remoteMacroBytes);
  const auto resolve = [](const std::string& value) { return store().resolve(makeCall("", "", value)); };
  context.addFunctions(
      "Automation",
      {macroFunction("MacroPlay",
                     "Play the macro named in Value (restarts it when it is already playing).",
                     [resolve](const std::string& v) {
                       const std::string id = resolve(v);
                       refusePlayOfAnothersRecording(id);
                       // A controller that waits for its answer hears how
                       // the first step went when it runs at once: a step
                       // the floor refuses makes the call's answer an error.
                       playMacro(id, laterAnswerOfSteps("MacroPlay"));
                       return std::string();
                     }),
       macroFunction(
           "MacroStop", "Stop the macro named in Value (empty Value = all macros).",
           [resolve](const std::string& v) { return v.empty() ? stopAll() : stopOne(resolve(v)); }),
       macroFunction("MacroStopAll", "Stop all playing macros.",
                     [](const std::string&) { return stopAll(); }),
       macroFunction("MacroPlayStop",
                     "Play the macro named in Value, or stop it when it is playing.",
                     [resolve](const std::string& v) {
                       const std::string id = resolve(v);
                       if (isMacroPlaying(id)) {
                         stopMacro(id);
                       } else {
                         refusePlayOfAnothersRecording(id);
                         playMacro(id, laterAnswerOfSteps("MacroPlayStop"));
                       }
                       return std::string();
                     }),
       recordStartFunction(), recordStopFunction()});
  gEngine = &context.engine;
  gRecorderEngine = &context.engine;
  gObserver = context.engine.functions().addObserver(&recordCall);
  gObserving = true;
  QObject::connect(&Store::get(), &Store::settingsChanged, &store(), [] { store().reloadIfChanged(); });
  store().load();
}

void shutdownMacros() {
  setWaybackRemoteBytes(kWaybackMacros, {}, {});
  Macros& s = store();
  // No step runs during shutdown, so the runners can go at once, while the
  // application that their timers belong to still exists.
  s.runners.clear();
  if (gObserving && gEngine) gEngine->functions().removeObserver(gObserver);
  gObserving = false;
  gEngine = nullptr;
  gRecorderEngine = nullptr;
  QObject::disconnect(&Store::get(), nullptr, &s, nullptr);
}

}  // namespace brv::automation
