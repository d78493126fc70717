// Macros: named lists of function calls, each after a delay, kept in the
// application settings (blob "macros") so they stay the same whatever
// production is open. The store holds the list, its change counters and the
// naming rules; macro files are the same document with two marker keys.
// GUI thread only.
#pragma once

#include <QObject>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "state/call_origin.h"
#include "state/function_call.h"

namespace brv::automation {

class Runner;

struct MacroStep {
  std::string fn;  // empty: a pause that only waits its delay
  std::string input;
  std::string value;
  double delay = 0.0;  // ms after the previous step
  std::map<std::string, std::string> params;
  // Who made the step: it runs with this origin, whoever plays the macro.
  CallOrigin origin{};
};

struct Macro {
  std::string id;
  std::string name;
  bool loop = false;
  std::vector<MacroStep> steps;
  // Who made the macro. The operator's is changed or deleted by the operator
  // only; a remote caller changes or deletes the macros remote callers made.
  CallOrigin author{};
};

// True when `caller` may change or delete `macro`.
inline bool mayChange(const Macro& macro, CallOrigin caller) {
  return !caller.remote() || macro.author.remote();
}

// The first remote origin among the macro's steps, else Local: what the
// Macros window shows beside it.
CallOrigin macroOrigin(const Macro& macro);

// The macro's origin (macroOrigin) is written ("local" too), and a step's
// only where it differs: a macro without one was stored before origins were
// kept. Its author is written when it is a remote caller; a macro without
// one is the operator's.
nlohmann::json macroToJson(const Macro& macro);
// One step as macroToJson writes it into a macro whose origin is `origin`.
nlohmann::json macroStepToJson(const MacroStep& step, std::string_view origin);
// Lenient: wrong types keep the defaults (see the store's readers). A step
// without an origin takes the macro's, else `missing`.
Macro macroFromJson(const nlohmann::json& j, CallOrigin missing);

class Macros : public QObject {
 public:
  static Macros& get();

  ~Macros() override;

  std::vector<Macro> macros;
  // The runner of each macro's last playback, by macro id.
  std::map<std::string, std::unique_ptr<Runner>> runners;
  bool recording = false;
  std::string recordingId;
  double lastStepMs = 0.0;
  double recordStartMs = 0.0;
  int dataVersion = 0;
  int revision = 0;
  nlohmann::json savedJson;
  // Calls with a secret Value the recorder left out (it would replay "****").
  int secretsSkipped = 0;

  // Why the last recording stopped by itself (it would have passed the
  // bound below, or a step was refused); empty when it did not. A new
  // recording clears it.
  std::string recordingStopped;
  // The steps of the macro a recording records into again, as they were
  // before it started: a recording whose step is refused puts them back.
  std::optional<std::vector<MacroStep>> stepsBeforeRecording;
  // The remote caller that started the recording (app/wayback/ledger.h),
  // empty for the operator: what it records is that caller's to pay for.
  std::string recordingCaller;

  // {"macros": [...]} of the whole list.
  nlohmann::json toJson() const;
  void save();
  // As save, with toJson() already made.
  void save(nlohmann::json doc);
  void load();
  void reloadIfChanged();
  // Adds a step to the end of `macro` (one of `macros`) and keeps it. The
  // settings are given the step alone, so a long recording costs what each
  // step adds; a step that changes how the rest is stored (the macro's first
  // remote step, a secret value) saves the whole list. Throws ApiError,
  // adding nothing, when the macros would pass kMaxMacrosBytes or the
  // settings file its bound.
  void appendStep(Macro& macro, MacroStep step);

  Macro* findByName(const std::string& text);
  Macro* findById(const std::string& id);
  bool nameTaken(const std::string& name, const std::string& exceptId) const;
  std::string uniqueName(const std::string& name, const std::string& exceptId) const;
  std::string defaultName();
  void add(const Macro& macro);
  // A new empty macro of `author`, kept at once. Throws ApiError, adding
  // nothing, when the macros hold kMaxMacros or no room for it in
  // kMaxMacrosBytes.
  Macro& create(const std::string& name, CallOrigin author = CallOrigin::Local);
  // The id of the macro the call's Value names (id, else name); throws
  // ApiError.
  std::string resolve(const FunctionCall& call);
  // The operator's word that the macro and its steps are its own: they run
  // as local calls from now on, and only the operator changes it. False when
  // no macro has the id.
  bool makeLocal(const std::string& id);
  // Stops a runner and deletes it once the step it may be running returned.
  static void retire(std::unique_ptr<Runner> runner);

 private:
  Macros() = default;
  // The compact size of savedJson and the size of the settings file it was
  // measured in (-1: not measured since the last whole save).
  std::size_t storedBytes_ = 0;
  long long settingsFileBytes_ = -1;
  // Set while the store writes its own settings: the change notice that
  // raises finds nothing to reload.
  bool writing_ = false;
};

// What the store holds at most (the bytes bound the steps too); an import
// that would pass one of these adds nothing and throws ApiError with the
// bound.
inline constexpr std::size_t kMaxMacros = 10000;
inline constexpr std::size_t kMaxMacrosBytes = 8u << 20;  // the settings blob, compact

// The document of a macros file.
nlohmann::json macrosExport();
// Adds (or with `replace` substitutes) the macros of a document; returns
// how many were added. Throws ApiError "Not a Brivane macros file", or the
// bound an import would pass (kMaxMacros, kMaxMacrosBytes, the settings
// file's size), changing nothing. Linear in the macros held and imported.
// `author` is who brought the document: every step and macro of a remote
// caller's is that caller's, whatever the document says; a file the
// operator opened keeps the origins and authors it carries, and a step
// without one is the operator's. A remote caller's `replace` substitutes the
// macros remote callers made; the operator's stay, their number in `kept`.
int macrosImport(const nlohmann::json& document, bool replace, CallOrigin author,
                 int* kept = nullptr);

}  // namespace brv::automation
