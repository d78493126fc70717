// The function catalog: every named function an operator can call, bind to
// a shortcut or put in a macro, with its canonical name, its category, a
// line of help, the parameters it reads and the handler that runs it. The
// engine dispatches through it: a call runs its entry's handler.
//
// It starts with the built-in names. A name nothing runs yet carries a
// "not built yet" mark that says how it answers a call (usually "Function
// not found"); a module's `init` attaches handlers with `registerFunctions`:
//
//   registerFunctions("Audio", {{.name = "SetVolume", .owner = "audio",
//                                .handler = [](Engine& e, const CallArgs& a) { ... }}});
//
// Names are matched without regard to ASCII letter case: the catalog maps
// each name's lower-case form to the spelling its definer used. Registration
// belongs to start-up on the GUI thread; afterwards the catalog is read-only.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/safe_path.h"
#include "engine/catalog/input_kinds.h"
#include "state/function_call.h"
#include "state/vocab/table.h"

namespace brv {

class Engine;
struct InputState;

// One call as the dispatcher hands it to a function's handler.
struct CallArgs {
  const FunctionCall& call;  // as received
  std::string name;          // canonical function name
  std::string mixContext;    // mix context key chosen by the Mix parameter
  std::string value;         // the Value parameter
  InputState* input;         // the input named by the Input parameter, or null
};

// Runs one call; throws ApiError (or another standard exception) to fail it.
using FunctionHandler = std::function<void(Engine&, const CallArgs&)>;

// How a catalog name that nothing runs answers a call, after the engine's
// call hooks have declined it.
enum class NotBuiltAnswer {
  NotFound,        // "Function not found: <name as received>"
  NotAvailable,    // "Function not available: <name>" (a module's name)
  Ignored,         // succeeds and does nothing
  NeedsNdiInput,   // "<name> needs an NDI input (...)"
  NeedsOmtInput,   // "<name> needs an OMT input (...)"
  NeedsBrowser,    // "<name> needs a Web Browser input"
  ZoomMissing,     // "Zoom Plugin for Brivane is not installed"
};

// A parameter that names a file, a folder or a network address (Address:
// `pathsIn` then gives the addresses). The engine checks what a remote caller
// gives in it (app/safe_path.h's checkRemotePath) before the handler runs,
// and refuses the call with the function's own refusal text; local callers
// are not held to it.
struct PathParameter {
  std::string parameter = "Value";
  PathAccess access = PathAccess::Read;
  std::string kind;  // the kind of file, for the log ("preset", "CSV file")
  // The file paths in the parameter's value. Empty: the value itself unless
  // it is empty or a web address (http, https), which name no file; for
  // Address, addressesOf the value.
  std::function<std::vector<std::string>(const FunctionCall&)> pathsIn{};
  // The folders a remote caller may use. Empty: remoteDefaultFolders().
  std::function<QStringList(const FunctionCall&)> folders{};
  // The refusal's text: "%v" stands for the parameter's value, "%p" for the
  // refused path in it. Empty: "Unable to save %v" (writing), else "Unable
  // to open %v" (a file, a folder or an address). A refused read is followed
  // by kRemoteFolderRule, a refused address by kRemoteAddressRule, and a
  // FIFO, device or folder in the folders by what it is (PathCheck::wrongKind).
  std::string refusal{};
  // Where the program writes a file of its own naming when the parameter
  // names none (a snapshot or an export with an automatic name, a version
  // of the history): that folder is held to the remote callers' free-space
  // floor as a file they name would be. Empty: nothing is written unnamed.
  std::function<QString(const FunctionCall&)> unnamedFolder{};
  // A Write parameter whose handler keeps the operator's copy of what a
  // remote caller writes over itself, where it writes (on the background
  // writer): the call makes none before it runs.
  bool handlerKeepsCopies = false;
  // Why the value is refused for what it is (a stream address that is none),
  // whoever calls: asked before the remote callers' rules, so that a remote
  // caller is told the value's own reason. Empty: nothing but those rules.
  std::function<std::string(const FunctionCall&)> valueRefusal{};
};

// remoteWriteFolders() as the `folders` of a PathParameter.
inline QStringList remoteWriteFoldersFor(const FunctionCall&) { return remoteWriteFolders(); }

// The paths of a parameter's value that `pathsIn` takes when it is empty.
std::vector<std::string> filePathsOf(const std::string& value);
// The network address in a value, for an Address parameter's `pathsIn`
// when it is empty: the value unless it is empty, a path or a file: address.
std::vector<std::string> addressesOf(const std::string& value);

// A file a remote caller names inside one folder (a snapshot in the
// recording folder): a bare name stands for that file in `folder`, anything
// else is checked as it stands; `folder` is the one place it may be. An
// empty value writes there under a name of the program's choosing.
PathParameter nameInFolder(std::string parameter, PathAccess access, std::string kind,
                           std::function<QString()> folder, std::string refusal = {});


struct FunctionDef {
  std::string name;                     // canonical spelling ("SetVolume")
  std::string category;                 // picker category ("Audio"); empty = the registration's
  std::string help;                     // one line of help; may be empty
  std::vector<std::string> parameters{};  // the call parameters it reads besides Function
  std::string owner{};                    // the module that runs it; empty while not built
  FunctionHandler handler{};              // runs a call; empty while not built
  std::optional<NotBuiltAnswer> notBuilt{};  // set exactly when there is no handler
  bool byFamily = false;  // the handler runs a family of names (function_patterns.h)
  // The Value is a secret (a stream key, a password): observers such as
  // the as-run log and the macro recorder see it as "****".
  bool secretValue = false;
  // Runs code or types keys on this machine: a call whose own origin is
  // Remote is refused while the web's enhanced security is on. Calls nested
  // in an item the operator authored (a macro, a shortcut, a stored script)
  // keep their Local origin and still run it.
  bool localOnly = false;
  // The kinds of input it acts on (engine/catalog/input_kinds.h): a call
  // on another kind changes nothing and is answered so before the handler
  // runs. Empty: any input. The catalog fills it from the kinds' table.
  InputKindCheck actsOn{};
  // All the handler does lies in the store (the production or the
  // settings): a top-level call whose writes all leave the store as it was
  // changed nothing, and is answered so. Left false for a handler that also
  // acts elsewhere (a device, a window, a file, an output), whose writes
  // alone do not tell.
  bool storeOnly = false;
  // The parameters that name files, with what the function does with each.
  // Every function that opens or writes a file a caller names declares it.
  std::vector<PathParameter> paths{};
  // For a function whose Input may also name what is not an input (a plug-in
  // chain's "master" or "bus:A"): true for such a value, which reaches the
  // handler as it was given. Empty: every Input names an input.
  std::function<bool(const std::string&)> inputNamesOther{};
  // Throws the ApiError the handler would refuse `value` with whatever the
  // call acts on, without acting: for an item that keeps a call to run
  // later (a shortcut), which is refused where it is set. Empty: the value
  // is judged only when the call runs.
  std::function<void(const std::string& value)> valueCheck{};

  bool takes(const std::string& parameter) const;
};

// A parameter that names no file, for a function that writes files of its
// own naming into `folder` only (a still, a history version, a timeline).
// The refusal `valueCheck` of the function named `name` gives `value`,
// empty when it has none or takes the value.
std::string storedValueRefusal(const std::string& name, const std::string& value);

PathParameter writesUnnamedInto(std::string kind, std::function<QString()> folder);

// Sets the file parameters of the definition named `name` in `defs`.
void declarePaths(std::vector<FunctionDef>& defs, const std::string& name,
                  std::vector<PathParameter> paths);

namespace vocab {
const std::vector<std::string>& functionCategories();
}  // namespace vocab

// The category names the function pickers offer: "All" (every function),
// then the sixteen built-in categories, then those added by registration.
inline constexpr Table<std::string> kFunctionCategories{&vocab::functionCategories};

// The catalog: the built-in entries in their group order, then registered
// entries in registration order.
const std::vector<FunctionDef>& functions();

// The entry of a name in any letter case, or null.
const FunctionDef* findFunction(const std::string& name);

// Adds a module's functions. `category` joins kFunctionCategories when it is
// new (also for an empty list); a definition without a category takes it.
// A definition whose name the catalog already lists in any letter case only
// brings its handler (with its owner, parameters and paths) to an entry that has
// none; otherwise it is skipped: the first registration wins and the
// built-in names, categories and help cannot be taken over; only a handler
// that runs a family of names gives way to a later one of a module's own.
// A new entry without a handler answers "Function not found".
void registerFunctions(const std::string& category, const std::vector<FunctionDef>& definitions);

// A handler brought for a name the catalog already runs by another handler
// of the same standing (two plain handlers, or two families) of another
// owner: the first
// stays and the second is never called, so one of the two owners would
// answer for the other. Each is logged when registered and kept here;
// the application's checks fail on any.
struct FunctionNameClash {
  std::string name;     // the catalog's spelling
  std::string kept;     // the owner whose handler runs it
  std::string refused;  // the owner whose handler was turned away
};
const std::vector<FunctionNameClash>& functionNameClashes();

// Declares the file parameters of a catalog name that a call hook or a
// family runs (a name listed without a handler of its own); false when the
// catalog does not list it. Start-up only.
bool declareFunctionPaths(const std::string& name, std::vector<PathParameter> paths);

// The catalog's spelling of `name` given in any letter case; `name` itself
// when the catalog does not list it.
std::string canonicalFunction(const std::string& name);

// The help text of a built-in function (exact spelling), composed for the
// overlay and delay families; empty when there is none. Registered
// functions keep their text in their catalog entry.
std::string describeFunction(const std::string& name);

// "All": the twenty transition effects in their fixed order, then every
// other name sorted case-insensitively. Any other category: its entries in
// catalog order. Unknown categories give an empty list.
std::vector<std::string> functionsInCategory(const std::string& category);

// True for the functions that read the "Mix" parameter: the transition
// effects and the other switching functions.
bool functionTakesMix(const std::string& name);

}  // namespace brv
