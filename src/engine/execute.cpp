// Running named functions: the two entry points, the dispatcher and the
// parameter conventions shared by the built-in families.
#include <QRegularExpression>
#include <QtGlobal>
#include <unordered_set>

#include "app/store.h"
#include "engine/builtins.h"
#include "engine/catalog/function_catalog.h"
#include "engine/engine.h"
#include "engine/params.h"
#include "state/api_error.h"
#include "state/vocab/picture_tables.h"

namespace brv {

namespace {

bool startsWith(const std::string& s, std::string_view prefix) {
  return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

// The name must match exactly, case included; the set is built once, on the first call.
bool isTransitionEffect(const std::string& name) {
  static const std::unordered_set<std::string> effects(TRANSITION_EFFECTS.begin(),
                                                       TRANSITION_EFFECTS.end());
  return effects.count(name) != 0;
}

// Names that belong to feature modules: their handlers are asked before any
// built-in is tried.
bool matchesModulePattern(const std::string& name) {
  // Compiled once and anchored, so the whole name has to match: "SetOutput2" does, "SetOutput9"
  // does not.
  static const QRegularExpression pattern = [] {
    QRegularExpression re(QRegularExpression::anchoredPattern(QStringLiteral(
        "(Start|Stop|StartStop)(Recording|Streaming|External|ZiredAvazoz|SRTOutput|NDIOutput|"
        "OMTOutput|VirtualCamera|PlayList)"
        "|Fullscreen(On|Off)?"
        "|Snapshot(Input)?"
        "|SetOutput(2|3|4|5|6|7|8|External2|Fullscreen|Fullscreen2|Fullscreen3|Fullscreen4)"
        "|WriteDurationToRecordingLog"
        "|Streaming(SetKey|SetURL|SetUsername|SetPassword)"
        "|Script.*|OpenPreset|SavePreset|LastPreset|DataSource.*|Replay.*|Browser.*|NDI.*|OMT.*"
        "|(Next|Previous)PlayListEntry|SelectPlayList|ActivatorRefresh|CallManagerShowHide"
        "|AudioMixerShowHide|TransitionPanelShowHide|ListShowHide|InputPreview(Show|Hide|ShowHide)"
        "|KeyPress|SendKeys|AudioPlugin(On|Off|OnOff|Show)|PTZ.*|VideoDelay.*|SaveVideoDelay"
        "|Zoom(JoinMeeting|MuteSelf|UnMuteSelf|SelectParticipantByName|LeaveMeeting|"
        "ManagerShowHide)")));
    re.optimize();
    return re;
  }();
  return pattern.match(QString::fromStdString(name)).hasMatch();
}

}  // namespace

// substr shortens instead of throwing here, so an empty name or a lone "_" is simply not hidden.
bool Engine::isHiddenFunction(std::string_view name) { return name.substr(0, 2) == "__"; }

// Runs one call and throws when it fails. A hidden name from a remote caller gets the same message
// as a name nothing handles, so the reply does not reveal that it exists.
std::string Engine::execute(const FunctionCall& call, CallOrigin origin) {
  // Remote surfaces see the hidden functions as unknown ones.
  if (origin == CallOrigin::Remote && isHiddenFunction(call.function()))
    throw ApiError("Function not found: " + call.function());

  // The depth is raised before the limit is tested and lowered on every way out, exceptions
  // included, so a refused or failed call leaves the count as it was.
  struct DepthGuard {
    int& depth;
    ~DepthGuard() { --depth; }
  } guard{++depth_};
  if (depth_ > kMaxCallDepth) throw ApiError("Too many nested function calls: " + call.function());

  std::string result = executeImpl(call);
  // Only the outermost call is reported; calls made while it runs have a depth of 2 or more. The
  // depth is still 1 while observers run, so a function an observer executes is not reported in
  // turn. A call that throws never gets here.
  if (depth_ == 1 && !observers.empty()) notifyObservers(call);
  return result;
}

// The non-throwing entry point: every exception becomes false plus a logged warning. `error` may
// be null and is left untouched on success.
bool Engine::tryExecute(const FunctionCall& call, std::string* error, CallOrigin origin) {
  std::string message;
  try {
    execute(call, origin);
    return true;
  } catch (const std::exception& e) {
    message = e.what();
  } catch (...) {
    message = "unknown error";
  }
  if (error) *error = message;
  qWarning("function \"%s\" failed: %s", call.function().c_str(), message.c_str());
  return false;
}

// Observers get a copy carrying the canonical function name, whichever spelling the caller used.
void Engine::notifyObservers(const FunctionCall& call) {
  FunctionCall copy = call;
  copy["Function"] = canonicalFunction(call.function());
  // An observer's failure is its own: the call has already succeeded.
  for (size_t i = 0; i < observers.size(); ++i) {
    try {
      observers[i](copy);
    } catch (const std::exception& e) {
      qWarning("observer of function \"%s\" failed: %s", copy.function().c_str(), e.what());
    } catch (...) {
      qWarning("observer of function \"%s\" failed", copy.function().c_str());
    }
  }
}

// Handlers are asked in list order, and the first to return true ends the search.
bool Engine::offerToHandlers(const std::string& name, const FunctionCall& hook) {
  // Indexed, so that a handler may register further handlers while it runs.
  for (size_t i = 0; i < handlers.size(); ++i)
    if (handlers[i](name, hook)) return true;
  return false;
}

// Replaces the caller's input reference with the key of the input it resolved to. With no resolved
// input, the original text stays.
FunctionCall Engine::hookCall(const CallArgs& args) const {
  FunctionCall copy = args.call;
  if (args.input) copy["Input"] = args.input->key;
  return copy;
}

// The preview input stands in only when the call names no input. A name that resolved to nothing
// throws instead, so a mistyped reference cannot act on the preview.
InputState& Engine::requireInput(const CallArgs& args) {
  if (args.input) return *args.input;
  if (args.call.input().empty()) {
    const auto& preview = store_->production.preview;
    if (preview)
      if (InputState* in = store_->input(*preview)) return *in;
  }
  throw ApiError("Input not found");
}

// Finds the input again by key inside the update and changes the first match; if none has that
// key, `change` is never called.
void Engine::updateInput(const InputState& input, const std::function<void(InputState&)>& change,
                         bool markUnsaved) {
  const std::string key = input.key;  // `input` may live in the production being changed
  store_->update(
      [&](ProductionState& production) {
        for (InputState& in : production.inputs)
          if (in.key == key) {
            change(in);
            return;
          }
      },
      markUnsaved);
}

// Tries transitions, early built-ins, module names, late built-ins and finally the handlers. The
// first stage that takes the name ends the call, so moving a stage changes which code wins a
// shared name.
std::string Engine::executeImpl(const FunctionCall& call) {
  const std::string raw = call.function();
  // Resolving with false leaves args.input null when the call names no input; requireInput applies
  // the preview rule later, for the functions that need it.
  CallArgs args{call,         canonicalFunction(raw),       ctxFor(call.get("Mix")),
                call.value(), resolve(call.input(), false), {}};
  const std::string& name = args.name;

  // Effect names are settled here, so neither built-ins nor handlers see them. Without a resolved
  // input, nullopt is passed on.
  if (isTransitionEffect(name)) {
    std::optional<std::string> input;
    if (args.input) input = args.input->key;
    if (name == "Cut")
      cut(args.ctx, input);
    else
      transition(args.ctx, name, parseNumber(call.get("Duration"), 500), input);
    return {};
  }

  if (const BuiltinFunction* fn = findBuiltin(BuiltinStage::BeforeModules, name, &args.match)) {
    (*fn)(*this, args);
    return {};
  }

  auto hook = [&] {
    FunctionCall h = hookCall(args);
    h["Function"] = name;
    return h;
  };

  // Each path in this block returns or throws, so a module name never reaches the late built-ins
  // or a second offer to the handlers.
  if (matchesModulePattern(name)) {
    if (offerToHandlers(name, hook())) return {};
    // Tried only after every handler has declined, so a module's own handling takes precedence
    // over the built-in one.
    if (const BuiltinFunction* fn = findBuiltin(BuiltinStage::ModuleFallback, name, &args.match)) {
      (*fn)(*this, args);
      return {};
    }
    if (startsWith(name, "Zoom")) throw ApiError("Zoom Plugin for Brivane is not installed");
    // These count as successful even when nothing handled them, so an outermost call is still
    // reported to observers.
    if (name == "SendKeys" || startsWith(name, "VideoDelay") || name == "SaveVideoDelay") return {};
    if (startsWith(name, "NDI"))
      throw ApiError(name + " needs an NDI input (Input parameter or the Preview input)");
    if (startsWith(name, "OMT"))
      throw ApiError(name + " needs an OMT input (Input parameter or the Preview input)");
    if (startsWith(name, "Browser")) throw ApiError(name + " needs a Web Browser input");
    throw ApiError("Function not available: " + name);
  }

  if (const BuiltinFunction* fn = findBuiltin(BuiltinStage::AfterModules, name, &args.match)) {
    (*fn)(*this, args);
    return {};
  }

  // Last chance for names outside the module pattern, which lets handlers add functions of their
  // own.
  if (offerToHandlers(name, hook())) return {};
  // Quotes the name as the caller wrote it, not its canonical form.
  throw ApiError("Function not found: " + raw);
}

}  // namespace brv
