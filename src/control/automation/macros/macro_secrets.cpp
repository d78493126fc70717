#include "control/automation/macros/macro_secrets.h"

#include <QUuid>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "app/credentials/credential_store.h"
#include "engine/catalog/function_catalog.h"
#include "state/masked_address.h"

namespace brv::automation {

namespace {

constexpr const char* kShelf = "macro.";

using nlohmann::json;

// The references of the values kept in this run, so that saving the same
// value again keeps its item.
std::map<std::string, std::string>& refOfValue() {
  static std::map<std::string, std::string> refs;
  return refs;
}

bool secretValued(const json& step) {
  const auto fn = step.find("fn");
  if (fn == step.end() || !fn->is_string()) return false;
  const FunctionDef* def = findFunction(fn->get<std::string>());
  return def && def->secretValue;
}

// What a value shows; the value itself when it holds no secret.
std::string masked(const std::string& value, bool secret) {
  if (secret) return value.empty() ? value : "****";
  return value.find("://") == std::string::npos ? value : maskedAddresses(value);
}

// A parameter's name as one step of a JSON pointer.
std::string escaped(std::string name) {
  for (std::size_t at = 0; (at = name.find_first_of("~/", at)) != std::string::npos; at += 2)
    name.replace(at, 1, name[at] == '~' ? "~0" : "~1");
  return name;
}

// Calls fn(value, refHolder, refKey, secret) for the Value and each
// parameter of every step.
template <class Fn>
void eachValue(json& document, Fn&& fn) {
  if (!document.is_object()) return;
  const auto macros = document.find("macros");
  if (macros == document.end() || !macros->is_array()) return;
  for (json& macro : *macros) {
    if (!macro.is_object()) continue;
    const auto steps = macro.find("steps");
    if (steps == macro.end() || !steps->is_array()) continue;
    for (json& step : *steps) {
      if (!step.is_object()) continue;
      if (const auto value = step.find("value"); value != step.end() && value->is_string())
        fn(*value, step, std::string("valueRef"), secretValued(step));
      const auto params = step.find("params");
      if (params == step.end() || !params->is_object()) continue;
      for (auto& [name, value] : params->items())
        if (value.is_string()) fn(value, step, "paramRefs/" + escaped(name), false);
    }
  }
}

json::json_pointer pointerOf(const std::string& refKey) { return json::json_pointer("/" + refKey); }

}  // namespace

bool stepHoldsSecret(const json& step) {
  bool found = false;
  json document = {{"macros", json::array({{{"steps", json::array({step})}}})}};
  eachValue(document, [&](json& value, json&, const std::string&, bool secret) {
    const std::string whole = value.get<std::string>();
    if (masked(whole, secret) != whole) found = true;
  });
  return found;
}

json shelveMacroSecrets(json document) {
  CredentialStore& store = CredentialStore::get();
  std::set<std::string> used;
  eachValue(document, [&](json& value, json& step, const std::string& refKey, bool secret) {
    const std::string whole = value.get<std::string>();
    const std::string shown = masked(whole, secret);
    if (shown == whole) return;
    std::string& ref = refOfValue()[whole];
    if (ref.empty()) ref = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
    const std::string item = kShelf + ref;
    // A value no store would keep stays out of the settings all the same.
    if (store.read(item) != whole) store.write(item, whole);
    used.insert(item);
    value = shown;
    step[pointerOf(refKey)] = ref;
  });
  // The items left behind go when the set of those in use changes (and once
  // a run, for an earlier run's).
  static std::optional<std::set<std::string>> lastUsed;
  if (lastUsed != used) {
    for (const std::string& item : store.items())
      if (item.starts_with(kShelf) && !used.count(item)) store.remove(item);
    lastUsed = used;
  }
  return document;
}

void revealMacroSecrets(json& document) {
  CredentialStore& store = CredentialStore::get();
  eachValue(document, [&](json& value, json& step, const std::string& refKey, bool) {
    const json::json_pointer at = pointerOf(refKey);
    if (!step.contains(at) || !step[at].is_string()) return;
    const std::string ref = step[at].get<std::string>();
    if (const auto whole = store.read(kShelf + ref)) {
      value = *whole;
      refOfValue()[*whole] = ref;
    }
  });
  // The references belong to the settings' copy only.
  eachValue(document, [](json&, json& step, const std::string&, bool) {
    step.erase("valueRef");
    step.erase("paramRefs");
  });
}

json maskedMacroSecrets(json document) {
  eachValue(document, [](json& value, json& step, const std::string&, bool secret) {
    value = masked(value.get<std::string>(), secret);
    step.erase("valueRef");
    step.erase("paramRefs");
  });
  return document;
}

}  // namespace brv::automation
