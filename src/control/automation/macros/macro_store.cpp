#include "control/automation/macros/macro_store.h"

#include <QString>
#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "app/module_ext.h"
#include "app/settings_file.h"
#include "app/store.h"
#include "control/automation/macros/macro_player.h"
#include "control/automation/macros/macro_secrets.h"
#include "engine/catalog/function_catalog.h"
#include "state/api_error.h"
#include "state/defaults.h"
#include "state/json_map.h"

namespace brv::automation {

namespace {

std::string lower(const std::string& text) {
  return QString::fromStdString(text).toLower().toStdString();
}

std::string trimmed(const std::string& text) {
  return QString::fromStdString(text).trimmed().toStdString();
}

MacroStep stepFromJson(const nlohmann::json& j, CallOrigin missing) {
  MacroStep step;
  step.origin = missing;
  if (!j.is_object()) return step;
  jsonGet(j, "fn", step.fn);
  jsonGet(j, "input", step.input);
  jsonGet(j, "value", step.value);
  jsonGet(j, "delay", step.delay);
  // Only an object whose values are all texts gives params.
  jsonGet(j, "params", step.params);
  jsonGet(j, "origin", step.origin);
  return step;
}

// The names in use (lower-case, as the store compares them), and where the
// search for a free counter of each name and for a free "Macro N" goes on,
// so that an import of n macros costs time in proportion to n.
class FreeNames {
 public:
  explicit FreeNames(const std::vector<Macro>& macros) {
    for (const Macro& m : macros) taken_.insert(lower(m.name));
  }

  // `name`, or "name (2)", "name (3)" ..., the first that is free.
  std::string unique(const std::string& name) {
    const std::string low = lower(name);
    if (taken_.insert(low).second) return name;
    int& n = counters_[low];
    for (n = std::max(n, 2);; ++n) {
      const std::string suffix = " (" + std::to_string(n) + ")";
      if (taken_.insert(low + suffix).second) return name + suffix;
    }
  }

  // "Macro N" from N = count + 1 on, the first that is free.
  std::string unnamed(std::size_t count) {
    for (defaultFrom_ = std::max(defaultFrom_, count + 1);; ++defaultFrom_) {
      const std::string name = "Macro " + std::to_string(defaultFrom_);
      if (taken_.insert(lower(name)).second) return name;
    }
  }

 private:
  std::unordered_set<std::string> taken_;
  std::map<std::string, int> counters_;
  std::size_t defaultFrom_ = 0;
};

// The stored list. A remote caller could store macros before their steps
// kept an origin, so a step without one counts as a remote caller's.
std::vector<Macro> listFromJson(const nlohmann::json& list) {
  std::vector<Macro> out;
  if (!list.is_array()) return out;
  for (const nlohmann::json& e : list) out.push_back(macroFromJson(e, CallOrigin::Remote));
  return out;
}

// Sets a flag for the life of the value.
class WritingOwnSettings {
 public:
  explicit WritingOwnSettings(bool& flag) : flag_(flag) { flag_ = true; }
  ~WritingOwnSettings() { flag_ = false; }
  WritingOwnSettings(const WritingOwnSettings&) = delete;
  WritingOwnSettings& operator=(const WritingOwnSettings&) = delete;

 private:
  bool& flag_;
};

// The indentation of a step's lines in the settings file: the file's root,
// "ext", "macros", the list, a macro and its "steps" each indent by two.
constexpr long long kStepIndent = 10;

std::string macrosBoundText() {
  return "The macros would take more than the " + std::to_string(kMaxMacrosBytes >> 20) +
         " MiB they may hold";
}

std::string tooManyMacrosText() {
  return "Too many macros: at most " + std::to_string(kMaxMacros) + " are kept";
}

}  // namespace

CallOrigin macroOrigin(const Macro& macro) {
  for (const MacroStep& step : macro.steps)
    if (step.origin.remote()) return step.origin;
  return CallOrigin::Local;
}

// Built member by member: an initializer list would copy every value once
// more, which an import of thousands of macros feels.
nlohmann::json macroStepToJson(const MacroStep& s, std::string_view origin) {
  nlohmann::json params = nlohmann::json::object();
  for (const auto& [key, value] : s.params) params[key] = value;
  nlohmann::json step = nlohmann::json::object();
  step["fn"] = s.fn;
  step["input"] = s.input;
  step["value"] = s.value;
  step["delay"] = static_cast<double>(s.delay);
  step["params"] = std::move(params);
  // A step's origin is written when it is not the macro's.
  if (s.origin.name() != origin) step["origin"] = std::string(s.origin.name());
  return step;
}

nlohmann::json macroToJson(const Macro& macro) {
  const std::string_view origin = macroOrigin(macro).name();
  nlohmann::json steps = nlohmann::json::array();
  for (const MacroStep& s : macro.steps) steps.push_back(macroStepToJson(s, origin));
  nlohmann::json out = nlohmann::json::object();
  out["id"] = macro.id;
  out["name"] = macro.name;
  out["loop"] = macro.loop;
  out["steps"] = std::move(steps);
  out["origin"] = std::string(origin);
  jsonPut(out, "author", macro.author);
  return out;
}

Macro macroFromJson(const nlohmann::json& j, CallOrigin missing) {
  Macro macro;
  if (!j.is_object()) return macro;
  // The macro's origin is its steps' unless a step says otherwise.
  jsonGet(j, "origin", missing);
  jsonGet(j, "id", macro.id);
  jsonGet(j, "name", macro.name);
  jsonGet(j, "loop", macro.loop);
  jsonGet(j, "author", macro.author);
  const auto steps = j.find("steps");
  if (steps != j.end() && steps->is_array())
    for (const nlohmann::json& s : *steps) macro.steps.push_back(stepFromJson(s, missing));
  return macro;
}

Macros::~Macros() = default;

void Macros::retire(std::unique_ptr<Runner> runner) {
  if (!runner) return;
  runner->timer->stop();
  runner->finished = true;
  runner.release()->deleteLater();
}

Macros& Macros::get() {
  static Macros store;
  return store;
}

nlohmann::json Macros::toJson() const {
  nlohmann::json list = nlohmann::json::array();
  for (const Macro& m : macros) list.push_back(macroToJson(m));
  nlohmann::json doc = nlohmann::json::object();
  doc["macros"] = std::move(list);
  return doc;
}

void Macros::save() { save(toJson()); }

void Macros::save(nlohmann::json doc) {
  ++dataVersion;
  // The settings keep secret values masked; the credential store keeps
  // them whole.
  nlohmann::json stored = shelveMacroSecrets(std::move(doc));
  if (stored == savedJson) return;
  // Set before the write: the settings signal it raises at once must find
  // nothing to reload.
  savedJson = stored;
  storedBytes_ = savedJson.dump().size();
  settingsFileBytes_ = -1;
  const WritingOwnSettings writing(writing_);
  setSettingsExt("macros", std::move(stored));
}

void Macros::appendStep(Macro& macro, MacroStep step) {
  const std::string_view origin = macroOrigin(macro).name();
  nlohmann::json made = macroStepToJson(step, origin);
  const std::size_t index = static_cast<std::size_t>(&macro - macros.data());
  // The stored list must be this one, step for step, for the step to go on
  // its end alone; the macro's origin must stay what it is, or the other
  // steps would be written otherwise.
  const auto holdsMacroBefore = [&](const nlohmann::json& doc) {
    if (!doc.is_object()) return false;
    const auto list = doc.find("macros");
    if (list == doc.end() || !list->is_array() || list->size() != macros.size()) return false;
    const nlohmann::json& entry = (*list)[index];
    const auto id = entry.find("id");
    const auto steps = entry.find("steps");
    return id != entry.end() && *id == macro.id && steps != entry.end() && steps->is_array() &&
           steps->size() == macro.steps.size();
  };
  const nlohmann::json& ext = Store::get().settings.ext;
  const bool stepAlone = index < macros.size() &&
                         (macroOrigin(macro).remote() || !step.origin.remote()) &&
                         !stepHoldsSecret(made) && holdsMacroBefore(savedJson) && ext.is_object() &&
                         ext.contains("macros") && holdsMacroBefore(ext["macros"]);
  if (!stepAlone) {
    macro.steps.push_back(std::move(step));
    nlohmann::json doc = toJson();
    if (doc.dump().size() > kMaxMacrosBytes) {
      macro.steps.pop_back();
      throw ApiError(macrosBoundText());
    }
    save(std::move(doc));
    return;
  }
  // The step costs its compact text and a comma in the document, and in the
  // settings file its indented text at the depth of a step.
  const std::size_t compact = made.dump().size() + 1;
  if (storedBytes_ + compact > kMaxMacrosBytes) throw ApiError(macrosBoundText());
  if (settingsFileBytes_ < 0) settingsFileBytes_ = settingsFileBytes(Store::get().settings);
  const std::string indented = made.dump(2);
  const long long lines = std::count(indented.begin(), indented.end(), '\n') + 1;
  const long long fileBytes = static_cast<long long>(indented.size()) + lines * kStepIndent + 2;
  if (settingsFileBytes_ + fileBytes > kMaxSettingsBytes)
    throw ApiError("The settings would take more than the " +
                   std::to_string(kMaxSettingsBytes >> 20) + " MiB a settings file may hold");
  macro.steps.push_back(std::move(step));
  ++dataVersion;
  savedJson["macros"][index]["steps"].push_back(made);
  storedBytes_ += compact;
  settingsFileBytes_ += fileBytes;
  const WritingOwnSettings writing(writing_);
  Store::get().updateSettings([&](AppSettings& settings) {
    settings.ext["macros"]["macros"][index]["steps"].push_back(std::move(made));
  });
}

void Macros::load() {
  nlohmann::json v = settingsExt("macros");
  savedJson = v;
  storedBytes_ = savedJson.dump().size();
  settingsFileBytes_ = -1;
  revealMacroSecrets(v);
  std::vector<Macro> list;
  if (v.is_object()) {
    const auto member = v.find("macros");
    if (member != v.end()) list = listFromJson(*member);
  } else if (v.is_array()) {
    list = listFromJson(v);
  }
  for (Macro& m : list)
    if (m.id.empty()) m.id = uid();
  macros = std::move(list);
  ++dataVersion;
}

void Macros::reloadIfChanged() {
  if (writing_) return;
  // Compared where it stands: a copy of a long list would cost as much as
  // the comparison.
  static const nlohmann::json none;
  const nlohmann::json& ext = Store::get().settings.ext;
  const auto stored = ext.is_object() ? ext.find("macros") : ext.end();
  if ((ext.is_object() && stored != ext.end() ? *stored : none) == savedJson) return;
  load();
  ++revision;
}

Macro* Macros::findByName(const std::string& text) {
  const std::string wanted = lower(trimmed(text));
  for (Macro& m : macros)
    if (lower(m.name) == wanted) return &m;
  return nullptr;
}

Macro* Macros::findById(const std::string& id) {
  if (id.empty()) return nullptr;
  for (Macro& m : macros)
    if (m.id == id) return &m;
  return nullptr;
}

bool Macros::nameTaken(const std::string& name, const std::string& exceptId) const {
  const std::string wanted = lower(name);
  return std::any_of(macros.begin(), macros.end(), [&](const Macro& m) {
    return m.id != exceptId && lower(m.name) == wanted;
  });
}

std::string Macros::uniqueName(const std::string& name, const std::string& exceptId) const {
  if (!nameTaken(name, exceptId)) return name;
  for (int n = 2;; ++n) {
    std::string candidate = name + " (" + std::to_string(n) + ")";
    if (!nameTaken(candidate, exceptId)) return candidate;
  }
}

std::string Macros::defaultName() {
  for (std::size_t n = macros.size() + 1;; ++n) {
    std::string candidate = "Macro " + std::to_string(n);
    if (!findByName(candidate)) return candidate;
  }
}

void Macros::add(const Macro& macro) { macros.push_back(macro); }

Macro& Macros::create(const std::string& name, CallOrigin author) {
  if (macros.size() >= kMaxMacros) throw ApiError(tooManyMacrosText());
  Macro macro;
  macro.id = uid();
  macro.name = uniqueName(name.empty() ? defaultName() : name, std::string());
  macro.author = author;
  if (storedBytes_ + macroToJson(macro).dump().size() + 1 > kMaxMacrosBytes)
    throw ApiError(macrosBoundText());
  macros.push_back(std::move(macro));
  save();
  return macros.back();
}

std::string Macros::resolve(const FunctionCall& call) {
  const std::string v = call.get("Value");
  // An id first: a macro named by another's id never stands in for it.
  if (const Macro* m = findById(v)) return m->id;
  if (const Macro* m = findByName(v)) return m->id;
  if (v.empty()) throw ApiError("Value must be the macro name");
  throw ApiError("Macro not found: " + v);
}

bool Macros::makeLocal(const std::string& id) {
  for (Macro& m : macros) {
    if (m.id != id) continue;
    for (MacroStep& step : m.steps) step.origin = CallOrigin::Local;
    m.author = CallOrigin::Local;
    save();
    ++revision;
    return true;
  }
  return false;
}

nlohmann::json macrosExport() {
  nlohmann::json doc = Macros::get().toJson();
  doc["Brivane"] = "macros";
  doc["version"] = 1;
  return doc;
}

int macrosImport(const nlohmann::json& document, bool replace, CallOrigin author, int* kept) {
  nlohmann::json list;
  if (document.is_object() && document.contains("macros") && document["macros"].is_array())
    list = document["macros"];
  else if (document.is_object() && document.contains("steps"))
    list = nlohmann::json::array({document});
  else if (document.is_array())
    list = document;
  else
    throw ApiError("Not a Brivane macros file");
  Macros& store = Macros::get();
  // The whole list is made and measured first: an import that passes a
  // bound changes nothing.
  std::vector<Macro> macros;
  // What a replace leaves: nothing for the operator; for a remote caller,
  // the operator's macros.
  for (const Macro& m : store.macros)
    if (!replace || !mayChange(m, author)) macros.push_back(m);
  const std::size_t before = macros.size();
  if (kept) *kept = replace ? static_cast<int>(before) : 0;
  FreeNames names(macros);
  for (const nlohmann::json& e : list) {
    if (!e.is_object()) continue;
    if (macros.size() == kMaxMacros) throw ApiError(tooManyMacrosText());
    Macro macro = macroFromJson(e, author);
    macro.id = uid();
    macro.name = macro.name.empty() ? names.unnamed(macros.size()) : names.unique(macro.name);
    if (author.remote()) macro.author = author;
    for (MacroStep& step : macro.steps) {
      step.fn = canonicalFunction(step.fn);
      if (author.remote()) step.origin = author;
      step.delay = std::isnan(step.delay) ? 0.0 : std::max(step.delay, 0.0);
    }
    macros.push_back(std::move(macro));
  }
  nlohmann::json made = nlohmann::json::array();
  for (const Macro& m : macros) made.push_back(macroToJson(m));
  nlohmann::json blob = nlohmann::json::object();
  blob["macros"] = std::move(made);
  if (blob.dump().size() > kMaxMacrosBytes) throw ApiError(macrosBoundText());
  {
    AppSettings settings = Store::get().settings;
    if (!settings.ext.is_object()) settings.ext = nlohmann::json::object();
    settings.ext["macros"] = blob;
    if (const std::optional<std::string> refusal = settingsSizeRefusal(settings))
      throw ApiError(*refusal);
    blob = std::move(settings.ext["macros"]);
  }

  if (replace) {
    // The macros replaced stop playing and recording; the ones kept go on.
    const auto keeps = [&macros](const std::string& id) {
      return std::any_of(macros.begin(), macros.end(),
                         [&id](const Macro& m) { return m.id == id; });
    };
    for (auto it = store.runners.begin(); it != store.runners.end();) {
      if (keeps(it->first)) {
        ++it;
        continue;
      }
      Macros::retire(std::move(it->second));
      it = store.runners.erase(it);
    }
    ++store.revision;
    if (store.recording && !keeps(store.recordingId)) {
      store.recording = false;
      ++store.revision;
    }
  }
  store.macros = std::move(macros);
  store.save(std::move(blob));
  ++store.revision;
  return static_cast<int>(store.macros.size() - before);
}

}  // namespace brv::automation
