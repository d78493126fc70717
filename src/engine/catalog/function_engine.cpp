// Running named functions: the two entry points, the dispatcher and the
// parameter conventions shared by the built-in families.
#include <QtGlobal>
#include <optional>
#include <regex>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "app/edit_authors.h"
#include "app/file_kinds.h"
#include "app/gui_thread.h"
#include "app/operator_copies.h"
#include "app/remote_address.h"
#include "app/remote_disk_room.h"
#include "app/safe_path.h"
#include "app/store.h"
#include "engine/catalog/function_catalog.h"
#include "engine/catalog/function_engine.h"
#include "engine/catalog/function_patterns.h"
#include "engine/catalog/unbuilt_functions.h"
#include "engine/inputs/input_reference.h"
#include "engine/params.h"
#include "engine/switching/switcher.h"
#include "state/api_error.h"
#include "state/api_refusal.h"
#include "state/ascii.h"
#include "state/masked_address.h"

namespace brv {

namespace {

// The longest parameter value a remote caller may give ("Value too long:
// 5000 bytes, at most 4096 from a remote caller", the parameter named).
constexpr std::size_t kMaxRemoteValueBytes = 4096;

// The files a call's declared parameters write.
// The folders the call's declared parameters may write in, together.
QStringList writtenFolders(const FunctionCall& call) {
  QStringList folders;
  if (const FunctionDef* def = findFunction(call.function()))
    for (const PathParameter& declared : def->paths)
      if (declared.access == PathAccess::Write)
        folders << (declared.folders ? declared.folders(call) : remoteDefaultFolders());
  folders.removeDuplicates();
  return folders;
}

// `forCopies`: only those the call itself keeps the operator's copies of.
QStringList writtenPaths(const FunctionCall& call, bool forCopies = false) {
  QStringList written;
  if (const FunctionDef* def = findFunction(call.function()))
    for (const PathParameter& declared : def->paths) {
      if (declared.access != PathAccess::Write) continue;
      if (forCopies && declared.handlerKeepsCopies) continue;
      const std::vector<std::string> paths =
          declared.pathsIn ? declared.pathsIn(call) : filePathsOf(call.get(declared.parameter));
      for (const std::string& path : paths) written << QString::fromStdString(path);
    }
  return written;
}

// The folders a call's declared parameters write files of the program's
// naming into, because the call names none there, with the kind of file.
std::vector<std::pair<QString, std::string>> unnamedWriteFolders(const FunctionCall& call) {
  std::vector<std::pair<QString, std::string>> folders;
  if (const FunctionDef* def = findFunction(call.function()))
    for (const PathParameter& declared : def->paths) {
      if (declared.access != PathAccess::Write || !declared.unnamedFolder) continue;
      const std::vector<std::string> named =
          declared.pathsIn ? declared.pathsIn(call) : filePathsOf(call.get(declared.parameter));
      if (!named.empty()) continue;
      if (const QString folder = declared.unnamedFolder(call); !folder.isEmpty())
        folders.emplace_back(folder, declared.kind.empty() ? "file" : declared.kind);
    }
  return folders;
}

// One path a declared parameter of a call names, as the path policy for
// remote callers judges it: empty `refusal` when it may be used.
struct RemotePathUse {
  std::string path;
  PathCheck check;
  QString refusal;
  // A file to read that is not there, in a folder the caller may read.
  bool absent = false;
};

std::vector<RemotePathUse> remotePathUses(const FunctionCall& call, const PathParameter& declared) {
  const std::string value = call.get(declared.parameter);
  const std::vector<std::string> paths = declared.pathsIn ? declared.pathsIn(call)
                                         : declared.access == PathAccess::Address
                                             ? addressesOf(value)
                                             : filePathsOf(value);
  std::vector<RemotePathUse> uses;
  if (paths.empty()) return uses;
  const QStringList folders = declared.folders ? declared.folders(call) : remoteDefaultFolders();
  for (const std::string& path : paths) {
    RemotePathUse use{
        path, checkRemotePath(QString::fromStdString(path), declared.access, folders), {}};
    // A file it reads must also hold its kind: no preset, export or key
    // is ever a script, a CSV or a picture.
    use.refusal = !use.check.ok() ? use.check.refusal
                  : declared.access == PathAccess::Read
                      ? remoteKindRefusal(use.check.path, declared.kind)
                      : QString();
    use.absent = !use.check.ok() && declared.access != PathAccess::Write &&
                 declared.access != PathAccess::Address &&
                 absentInsideRemoteFolders(QString::fromStdString(path), folders);
    uses.push_back(std::move(use));
  }
  return uses;
}

// A value that had to be a number and did not read as one changed
// nothing: the call is refused with the value, so that no caller takes
// it for done.
void refuseUnreadNumber(const UnreadNumberWatch& watch) {
  if (!watch.unread()) return;
  throw ApiError("Value is not a number: " + *watch.unread());
}

// Whether an exception's text was written for whoever made the call: a
// refusal, or a failure this program words itself ("Unable to open …").
// What a library says of its own fault (a position past the end of a
// text, a conversion, an error code, a pattern) is not.
bool toldToCaller(const std::exception& e) {
  if (dynamic_cast<const ApiError*>(&e)) return true;
  if (dynamic_cast<const std::system_error*>(&e) || dynamic_cast<const std::regex_error*>(&e) ||
      dynamic_cast<const std::range_error*>(&e) || dynamic_cast<const std::overflow_error*>(&e) ||
      dynamic_cast<const std::underflow_error*>(&e))
    return false;
  return dynamic_cast<const std::runtime_error*>(&e) != nullptr;
}

}  // namespace

FunctionEngine::FunctionEngine(Engine& engine, Store& store, const Switcher& switcher)
    : engine_(engine), store_(store), switcher_(switcher) {}

FunctionEngine::HookId FunctionEngine::addCallHook(CallHook hook) {
  hooks_.emplace_back(nextId_, std::move(hook));
  return nextId_++;
}

void FunctionEngine::removeCallHook(HookId id) {
  std::erase_if(hooks_, [id](const auto& entry) { return entry.first == id; });
}

FunctionEngine::HookId FunctionEngine::addObserver(Observer observer) {
  observers_.emplace_back(nextId_, std::move(observer));
  return nextId_++;
}

void FunctionEngine::removeObserver(HookId id) {
  std::erase_if(observers_, [id](const auto& entry) { return entry.first == id; });
}

FunctionEngine::HookId FunctionEngine::addDoorCheck(DoorCheck check) {
  doorChecks_.emplace_back(nextId_, std::move(check));
  return nextId_++;
}

void FunctionEngine::removeDoorCheck(HookId id) {
  std::erase_if(doorChecks_, [id](const auto& entry) { return entry.first == id; });
}

bool FunctionEngine::isHiddenFunction(std::string_view name) { return name.substr(0, 2) == "__"; }

std::string FunctionEngine::execute(const FunctionCall& call, CallOrigin origin) {
  BRV_GUI_THREAD_ONLY();
  // Remote surfaces see the hidden functions as unknown ones.
  if (origin == CallOrigin::Remote && isHiddenFunction(call.function()))
    throw ApiError("Function not found: " + call.function());
  // Checked on the call's own origin, like the hidden names: what a remote
  // caller triggers runs as the operator's item authored it.
  if (origin == CallOrigin::Remote && store_.settings.web.enhancedSecurity)
    if (const FunctionDef* def = findFunction(call.function()); def && def->localOnly)
      // Answered as the function failing (HTTP 500), as controllers have
      // always read this refusal.
      throw ApiError("Function not available with enhanced security enabled");
  // Names, titles and texts from a controller are never longer than the
  // fields that show them can use; one huge value would be copied into
  // every state document each client reads.
  if (origin == CallOrigin::Remote)
    for (const auto& [name, value] : call)
      if (value.size() > kMaxRemoteValueBytes)
        throw ApiError(name + " too long: " + std::to_string(value.size()) + " bytes, at most " +
                       std::to_string(kMaxRemoteValueBytes) + " from a remote caller");
  // A remote caller's call, not one nested in a chain already running, is
  // turned away while the program is behind with what it would add to.
  if (origin.remote() && !origin_.remote())
    for (const auto& [id, check] : doorChecks_)
      if (std::string busy = check(); !busy.empty()) throw ApiBusy(busy);

  struct DepthGuard {
    int& depth;
    CallOrigin& origin;
    CallOrigin saved;
    ~DepthGuard() {
      --depth;
      origin = saved;
    }
  } guard{++depth_, origin_, origin_};
  if (depth_ == 1) nothingMatched_ = false;
  if (origin.remote() && !origin_.remote()) origin_ = origin;
  // A remote caller's call and what it changes are that caller's.
  std::optional<RemoteEdits> remoteEdits;
  if (origin.remote()) remoteEdits.emplace(origin);
  if (depth_ > kMaxCallDepth) throw ApiError("Too many nested function calls: " + call.function());
  // Checked on the chain's origin: a call nested in what a remote caller
  // started may carry the remote caller's path.
  if (origin_ == CallOrigin::Remote) checkDeclaredPaths(call);
  // What a remote caller asks to be written leaves room on the disk for
  // the operator's recordings, whoever authored the call.
  if (heldToRemoteFloor()) {
    // A file of the program's naming takes room like one the call names.
    for (const auto& [folder, kind] : unnamedWriteFolders(call))
      if (const QString why = remoteWriteRoomRefusal(folder + QLatin1Char('/')); !why.isEmpty()) {
        qWarning("%s: nothing is written into %s: %s", call.function().c_str(), qPrintable(folder),
                 qPrintable(why));
        throw ApiRefusal("Unable to save " + kind + ": " + why.toStdString());
      }
    for (const QString& path : writtenPaths(call))
      if (const QString why = remoteWriteRoomRefusal(path); !why.isEmpty()) {
        qWarning("%s: %s is not written: %s", call.function().c_str(), qPrintable(path),
                 qPrintable(why));
        throw ApiRefusal("Unable to save " + call.value() + ": " + why.toStdString());
      }
  }
  // What a remote caller writes over leaves the operator a copy.
  std::optional<RemoteOverwrite> overwrite;
  if (origin_ == CallOrigin::Remote) {
    if (const QStringList written = writtenPaths(call, true); !written.isEmpty()) {
      try {
        overwrite.emplace(written, writtenFolders(call));
      } catch (const std::exception& e) {
        qWarning("%s: %s", call.function().c_str(), e.what());
        throw ApiError("Unable to save " + call.value());
      }
    }
  }

  std::string result = [&] {
    try {
      return dispatch(call);
    } catch (const std::exception& e) {
      if (toldToCaller(e)) throw;
      // What went wrong inside is for the log; the caller is told in words.
      qWarning("function \"%s\" failed inside: %s", call.function().c_str(), e.what());
      throw ApiError(call.function() +
                     " failed: it could not do what was asked (the log says why)");
    }
  }();
  if (depth_ == 1 && !observers_.empty()) notifyObservers(call);
  return result;
}

bool FunctionEngine::heldToRemoteFloor() const {
  return origin_.remote() || currentEditAuthor().isRemote();
}

bool FunctionEngine::wouldReachHandler(const FunctionCall& call, CallOrigin origin) const {
  if (!origin.remote()) return true;
  if (isHiddenFunction(call.function())) return false;
  const FunctionDef* def = findFunction(call.function());
  if (def && def->localOnly && store_.settings.web.enhancedSecurity) return false;
  for (const auto& [name, value] : call)
    if (value.size() > kMaxRemoteValueBytes) return false;
  if (def)
    for (const PathParameter& declared : def->paths) {
      if (declared.valueRefusal && !declared.valueRefusal(call).empty()) return false;
      for (const RemotePathUse& use : remotePathUses(call, declared))
        if (!use.refusal.isEmpty()) return false;
    }
  return true;
}

void FunctionEngine::checkDeclaredPaths(const FunctionCall& call) const {
  if (const FunctionDef* def = findFunction(call.function()))
    checkRemotePaths(call, def->paths, def->name);
}

void FunctionEngine::checkRemotePaths(const FunctionCall& call,
                                      const std::vector<PathParameter>& parameters,
                                      const std::string& function) const {
  if (origin_ != CallOrigin::Remote) return;
  for (const PathParameter& declared : parameters)
    if (declared.valueRefusal)
      if (const std::string why = declared.valueRefusal(call); !why.empty()) throw ApiError(why);
  for (const PathParameter& declared : parameters) {
    const std::string value = call.get(declared.parameter);
    for (const RemotePathUse& use : remotePathUses(call, declared)) {
      const std::string& path = use.path;
      const PathCheck& check = use.check;
      const QString& refusal = use.refusal;
      if (refusal.isEmpty()) continue;
      // The reply tells nothing of the file; the log has the reason. An
      // address shows no login, key or token in either.
      const std::string shownPath = maskedAddresses(path);
      qWarning("%s: the %s %s of a remote caller is refused: %s", function.c_str(),
               declared.kind.empty() ? "file" : declared.kind.c_str(), shownPath.c_str(),
               maskedAddresses(refusal.toStdString()).c_str());
      std::string text = declared.refusal;
      if (text.empty())
        text = declared.access == PathAccess::Write ? "Unable to save %v" : "Unable to open %v";
      for (const auto& [mark, by] :
           {std::pair<std::string, std::string>{"%v", maskedAddresses(value)}, {"%p", shownPath}})
        for (auto at = text.find(mark); at != std::string::npos; at = text.find(mark, at + by.size()))
          text.replace(at, mark.size(), by);
      // A place it may not open is answered with the rule, the same whether
      // the file is there or not; a FIFO, a device or a folder at a name in
      // the folders as what it is, and a file missing from a folder it may
      // read as missing.
      if (!check.ok() && declared.access == PathAccess::Address)
        text += kRemoteAddressRule;
      else if (check.wrongKind)
        text += ": it is " + refusal.toStdString();
      else if (use.absent)
        text += ": the file does not exist";
      else if (!check.ok() && declared.access != PathAccess::Write)
        text += kRemoteFolderRule;
      throw ApiRefusal(text);
    }
  }
}

bool FunctionEngine::tryExecute(const FunctionCall& call, std::string* error, CallOrigin origin,
                                bool* refused) {
  if (refused) *refused = false;
  std::string message;
  try {
    execute(call, origin);
    return true;
  } catch (const ApiRefusal& e) {
    if (refused) *refused = true;
    message = e.what();
  } catch (const std::exception& e) {
    message = e.what();
  } catch (...) {
    message = "unknown error";
  }
  if (error) *error = message;
  qWarning("function \"%s\" failed: %s", call.function().c_str(), message.c_str());
  return false;
}

void FunctionEngine::notifyObservers(const FunctionCall& call) {
  FunctionCall copy = call;
  copy["Function"] = canonicalFunction(call.function());
  if (const FunctionDef* def = findFunction(call.function()); def && def->secretValue && copy.has("Value"))
    copy["Value"] = "****";
  // An observer's failure is its own: the call has already succeeded.
  for (size_t i = 0; i < observers_.size(); ++i) {
    try {
      observers_[i].second(copy);
    } catch (const std::exception& e) {
      qWarning("observer of function \"%s\" failed: %s", copy.function().c_str(), e.what());
    } catch (...) {
      qWarning("observer of function \"%s\" failed", copy.function().c_str());
    }
  }
}

bool FunctionEngine::offerToHooks(const std::string& name, const FunctionCall& hook) {
  // Indexed, so that a handler may register further handlers while it runs.
  for (size_t i = 0; i < hooks_.size(); ++i)
    if (hooks_[i].second(name, hook)) return true;
  return false;
}

FunctionCall FunctionEngine::callForHooks(const CallArgs& args) const {
  FunctionCall copy = args.call;
  if (args.input) copy["Input"] = args.input->key;
  return copy;
}

InputState& FunctionEngine::requireInput(const CallArgs& args) {
  if (args.input) return *args.input;
  if (args.call.input().empty()) {
    const auto& preview = store_.production.preview;
    if (preview)
      if (InputState* in = store_.input(*preview)) return *in;
  }
  throw ApiError("Input not found");
}

InputState* FunctionEngine::callInput(const FunctionDef* def, const FunctionCall& call,
                                      std::optional<FunctionCall>& keyed) {
  const std::string text = call.input();
  InputState* input = resolveInput(store_, text, false);
  if (!def || !def->takes("Input") || (def->inputNamesOther && def->inputNamesOther(text)))
    return input;
  if (!input) {
    // An input that is not there is no input: nothing acts on the Preview
    // in its place. Only an empty Input leaves the handler its own meaning.
    if (!trimBlanksAndTabs(text).empty()) throw ApiError("Input not found");
    return nullptr;
  }
  // The handler that reads the text again finds the input the call found.
  if (text != input->key) {
    keyed.emplace(call);
    (*keyed)["Input"] = input->key;
  }
  return input;
}

const InputState* FunctionEngine::callTarget(const CallArgs& args) const {
  if (args.input) return args.input;
  if (!args.call.input().empty() || !store_.production.preview) return nullptr;
  return std::as_const(store_).input(*store_.production.preview);
}

InputState& FunctionEngine::requireInput(const std::string& reference) {
  if (InputState* in = resolveInput(store_, reference, false)) return *in;
  throw ApiError("Input not found");
}

void FunctionEngine::updateInput(const InputState& input,
                                 const std::function<void(InputState&)>& change, bool markUnsaved) {
  const std::string key = input.key;  // `input` may live in the production being changed
  store_.updateInput(key, change, markUnsaved);
}

bool FunctionEngine::offerCall(const CallArgs& args) {
  FunctionCall hook = callForHooks(args);
  hook["Function"] = args.name;
  return offerToHooks(args.name, hook);
}

bool FunctionEngine::runFamily(const CallArgs& args) {
  PatternGroups groups;
  const FunctionPattern* family = matchFunctionPattern(args.name, groups);
  if (!family) return false;
  // The handler reads the name in its family's letter case
  // ("autoplayfirstx" as "AutoPlayFirstx").
  CallArgs named = args;
  if (!groups.empty()) named.name = groups[0];
  if (!family->hooksFirst || !offerCall(named)) family->handler(engine_, named, groups);
  return true;
}

namespace {

// What a call whose writes changed nothing left as it was ("Input 2
// (Colour)", "the show", "the settings").
std::string unchangedSubject(const Store& store, const Store::ChangeWatch& watch) {
  std::vector<std::string> parts;
  if (watch.wroteProduction()) parts.push_back("the show");
  if (watch.inputKeys().size() == 1 && !watch.wroteProduction())
    if (const InputState* in = store.input(*watch.inputKeys().begin()))
      parts.push_back(inputInAnswer(*in));
  if (parts.empty() && !watch.inputKeys().empty()) parts.push_back("the inputs it names");
  if (watch.wroteSettings()) parts.push_back("the settings");
  std::string text;
  for (std::size_t i = 0; i < parts.size(); ++i) text += (i ? " and " : "") + parts[i];
  return text;
}

}  // namespace

std::string FunctionEngine::dispatch(const FunctionCall& call) {
  const std::string raw = call.function();
  const FunctionDef* def = findFunction(raw);
  std::optional<FunctionCall> keyed;
  InputState* input = callInput(def, call, keyed);
  CallArgs args{keyed ? *keyed : call, def ? def->name : raw,
                switcher_.mixContextFor(call.get("Mix")), call.value(), input};
  const std::string& name = args.name;

  if (def && def->handler) {
    reply_.clear();
    // A call on an input of a kind the function does not act on changes
    // nothing: the caller is told so, the same at every door.
    if (def->actsOn)
      if (const InputState* target = callTarget(args))
        if (const std::string why = def->actsOn(*target); !why.empty()) {
          setNothingMatched("Nothing changed: " + why);
          return std::exchange(reply_, {});
        }
    const UnreadNumberWatch numbers;
    std::optional<Store::ChangeWatch> watch;
    if (def->storeOnly && depth_ == 1) {
      watch.emplace(store_);
      actedBeyondStore_ = false;
    }
    def->handler(engine_, args);
    refuseUnreadNumber(numbers);
    // Every write it made left the store as it was: the caller is told
    // that the call changed nothing, not that it was done.
    if (watch && watch->wroteNothingNew() && !actedBeyondStore_ && reply_.empty() &&
        !nothingMatched_)
      setNothingMatched(
          "Nothing changed: " + name + " leaves " + unchangedSubject(store_, *watch) + " as " +
          (watch->inputKeys().size() > 1 || watch->wroteSettings() ? "they were" : "it was"));
    return std::exchange(reply_, {});
  }

  const UnreadNumberWatch numbers;
  reply_.clear();
  // A family of names may run it, some only when no call hook takes it.
  // Either may answer as a handler does (setReply, setNothingMatched).
  if (runFamily(args)) {
    refuseUnreadNumber(numbers);
    return std::exchange(reply_, {});
  }

  // Nothing runs the name: the call hooks may take it, else it gives the
  // answer of its "not built yet" mark.
  if (offerCall(args)) {
    refuseUnreadNumber(numbers);
    return std::exchange(reply_, {});
  }
  const NotBuiltAnswer answer =
      def ? def->notBuilt.value_or(NotBuiltAnswer::NotFound)
          : unbuiltModuleAnswer(name).value_or(NotBuiltAnswer::NotFound);
  const std::string message = notBuiltMessage(answer, name, raw);
  if (!message.empty()) throw ApiError(message);
  return {};
}

}  // namespace brv
