/*
 * Works out tally digits from the production's selection and keeps a table of activator values fed
 * by the engine's signal. The signal handler and the lookup build their keys with the same helper,
 * so they must change together.
 */
#include "net/feedback.h"

#include "engine/engine.h"
#include "state/production_state.h"

namespace brv::net {

namespace {

// The index comes last and holds no bar, so two activators never share a key: ("a|1", 2) gives
// "a|1|2".
std::string activatorKey(const std::string& name, int index) {
  return name + "|" + std::to_string(index);
}

}  // namespace

int tallyOf(const ProductionState& production, const std::string& key) {
  if (production.active && *production.active == key) return 1;
  if (production.preview && *production.preview == key) return 2;
  return 0;
}

std::string tallyText(const ProductionState& production) {
  std::string out;
  out.reserve(production.inputs.size());
  for (const InputState& in : production.inputs)
    out += static_cast<char>('0' + tallyOf(production, in.key));
  return out;
}

ActivatorValues& ActivatorValues::get() {
  static ActivatorValues* values = new ActivatorValues;  // lives until exit
  return *values;
}

ActivatorValues::ActivatorValues() {
  QObject::connect(
      &Engine::get(), &Engine::acts, this,
      [this](const QString& name, int index, const QString& value) { onActs(name, index, value); });
}

// An empty value is stored too, replacing the older one; value() then reports none.
void ActivatorValues::onActs(const QString& name, int index, const QString& value) {
  values_[activatorKey(name.toStdString(), index)] = value.toStdString();
}

std::optional<std::string> ActivatorValues::value(const std::string& name, int index) const {
  const auto it = values_.find(activatorKey(name, index));
  if (it == values_.end() || it->second.empty()) return std::nullopt;
  return it->second;
}

}  // namespace brv::net
