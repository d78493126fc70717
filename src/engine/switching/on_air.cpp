// Telling listeners what the switcher put on air, as it happens.
#include "app/store.h"
#include "engine/engine_clock.h"
#include "engine/switching/mix_inputs.h"
#include "engine/switching/switcher.h"

namespace brv {

int Switcher::addOnAirListener(OnAirListener listener) {
  const int id = nextOnAirListener_++;
  onAirListeners_[id] = std::move(listener);
  return id;
}

void Switcher::removeOnAirListener(int id) { onAirListeners_.erase(id); }

void Switcher::announce(const OnAirChange& change) {
  // A listener may add or remove listeners: walk a copy.
  const std::map<int, OnAirListener> listeners = onAirListeners_;
  for (const auto& [id, listener] : listeners)
    if (listener) listener(change);
}

void Switcher::inputReplaced(const std::string& key) {
  std::vector<std::string> contexts{kMainMix};
  for (const InputState& in : std::as_const(store_.production.inputs))
    if (switching::isMixInput(in)) contexts.push_back(in.key);
  for (const std::string& mix : contexts) {
    const std::optional<std::string> active = previewAndActive(mix).second;
    if (!active || *active != key) continue;
    OnAirChange change;
    change.mix = mix;
    change.from = change.to = key;
    change.effect = "Cut";
    change.startMs = time_.now();
    change.replaced = true;
    announce(change);
    // The new input comes on air as one a cut brings: a clip that took the
    // place of a Blank on program plays instead of waiting at its start.
    startOnAir(mix, key);
  }
}

}  // namespace brv
