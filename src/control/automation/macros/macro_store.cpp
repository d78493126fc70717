#include "control/automation/macros/macro_store.h"

#include <QString>
#include <algorithm>
#include <cmath>

#include "app/module_ext.h"
#include "control/automation/macros/macro_player.h"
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

MacroStep stepFromJson(const nlohmann::json& j) {
  MacroStep step;
  if (!j.is_object()) return step;
  jsonGet(j, "fn", step.fn);
  jsonGet(j, "input", step.input);
  jsonGet(j, "value", step.value);
  jsonGet(j, "delay", step.delay);
  // Only an object whose values are all texts gives params.
  jsonGet(j, "params", step.params);
  return step;
}

std::vector<Macro> listFromJson(const nlohmann::json& list) {
  std::vector<Macro> out;
  if (!list.is_array()) return out;
  for (const nlohmann::json& e : list) out.push_back(macroFromJson(e));
  return out;
}

}  // namespace

nlohmann::json macroToJson(const Macro& macro) {
  nlohmann::json steps = nlohmann::json::array();
  for (const MacroStep& s : macro.steps) {
    nlohmann::json params = nlohmann::json::object();
    for (const auto& [key, value] : s.params) params[key] = value;
    steps.push_back({{"fn", s.fn},
                     {"input", s.input},
                     {"value", s.value},
                     {"delay", static_cast<double>(s.delay)},
                     {"params", params}});
  }
  return {{"id", macro.id}, {"name", macro.name}, {"loop", macro.loop}, {"steps", steps}};
}

Macro macroFromJson(const nlohmann::json& j) {
  Macro macro;
  if (!j.is_object()) return macro;
  jsonGet(j, "id", macro.id);
  jsonGet(j, "name", macro.name);
  jsonGet(j, "loop", macro.loop);
  const auto steps = j.find("steps");
  if (steps != j.end() && steps->is_array())
    for (const nlohmann::json& s : *steps) macro.steps.push_back(stepFromJson(s));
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
  return {{"macros", list}};
}

void Macros::save() {
  nlohmann::json doc = toJson();
  ++dataVersion;
  if (doc == savedJson) return;
  // Set before the write: the settings signal it raises at once must find
  // nothing to reload.
  savedJson = doc;
  setSettingsExt("macros", doc);
}

void Macros::load() {
  const nlohmann::json v = settingsExt("macros");
  std::vector<Macro> list;
  if (v.is_object()) {
    const auto member = v.find("macros");
    if (member != v.end()) list = listFromJson(*member);
  } else if (v.is_array()) {
    list = listFromJson(v);
  }
  for (Macro& m : list)
    if (m.id.empty()) m.id = uid();
  savedJson = v;
  macros = std::move(list);
  ++dataVersion;
}

void Macros::reloadIfChanged() {
  if (settingsExt("macros") == savedJson) return;
  load();
  ++revision;
}

Macro* Macros::findByName(const std::string& text) {
  const std::string wanted = lower(trimmed(text));
  for (Macro& m : macros)
    if (lower(m.name) == wanted) return &m;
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

Macro& Macros::create(const std::string& name) {
  Macro macro;
  macro.id = uid();
  macro.name = uniqueName(name.empty() ? defaultName() : name, std::string());
  macros.push_back(std::move(macro));
  save();
  return macros.back();
}

std::string Macros::resolve(const FunctionCall& call) {
  const std::string v = call.get("Value");
  if (const Macro* m = findByName(v)) return m->id;
  for (const Macro& m : macros)
    if (m.id == v) return m.id;
  if (v.empty()) throw ApiError("Value must be the macro name");
  throw ApiError("Macro not found: " + v);
}

nlohmann::json macrosExport() {
  nlohmann::json doc = Macros::get().toJson();
  doc["Brivane"] = "macros";
  doc["version"] = 1;
  return doc;
}

int macrosImport(const nlohmann::json& document, bool replace) {
  nlohmann::json list;
  if (document.is_object() && document.contains("macros") && document["macros"].is_array())
    list = document["macros"];
  else if (document.is_object() && document.contains("steps"))
    list = nlohmann::json::array({document});
  else if (document.is_array())
    list = document;
  else
    throw ApiError("Not an Brivane macros file");
  Macros& store = Macros::get();
  if (replace) {
    for (auto& [id, runner] : store.runners) Macros::retire(std::move(runner));
    store.runners.clear();
    ++store.revision;
    if (store.recording) {
      store.recording = false;
      ++store.revision;
      store.save();
    }
    store.macros.clear();
  }
  int count = 0;
  for (const nlohmann::json& e : list) {
    if (!e.is_object()) continue;
    Macro macro = macroFromJson(e);
    macro.id = uid();
    macro.name = store.uniqueName(macro.name.empty() ? store.defaultName() : macro.name, std::string());
    for (MacroStep& step : macro.steps) {
      step.fn = canonicalFunction(step.fn);
      step.delay = std::isnan(step.delay) ? 0.0 : std::max(step.delay, 0.0);
    }
    store.macros.push_back(std::move(macro));
    ++count;
  }
  store.save();
  ++store.revision;
  return count;
}

}  // namespace brv::automation
