/*
 * Maps a strip's key to the place in the store that holds its settings, and reads or changes them
 * there. Inputs are looked up by key among the production's inputs; the Master and the buses have
 * a mixer record and a separate effect entry. Reads return a copy, while edits hand the caller's
 * function references into the live state during a store update, so those references must not be
 * kept afterwards.
 */
#include "ui/mixer/settings/target.h"

#include "app/store.h"

namespace brv {

bool Target::isInput() const { return key != "master" && key.rfind("bus:", 0) != 0; }

// Exactly one character must follow "bus:", so "bus:A" gives 'A' while "bus:" and "bus:AB" give 0,
// though neither counts as an input.
char Target::busLetter() const {
  return key.size() == 5 && key.rfind("bus:", 0) == 0 ? key[4] : 0;
}

std::string Target::meterKey() const {
  if (isInput() || isMaster()) return key;
  return std::string("Bus") + busLetter();
}

FxSettings Target::read() const {
  const ProductionState& p = Store::get().production;
  if (isInput()) {
    FxSettings fx;
    for (const InputState& in : std::as_const(p.inputs)) {
      if (in.key != key) continue;
      const StripSettings& a = in.audio;
      fx.eq = a.eq;
      fx.compressor = a.compressor;
      fx.gate = a.gate;
      fx.gainDb = a.gainDb;
      fx.agc = a.agc;
      fx.plugins = a.plugins;
    }
    return fx;
  }
  const auto it = p.audio.fx.find(key);
  return it == p.audio.fx.end() ? FxSettings() : it->second;
}

void Target::edit(const std::function<void(FxFields&)>& change) const {
  if (isInput()) {
    editInput([&change](InputState& in) {
      StripSettings& a = in.audio;
      FxFields fields{a.eq, a.compressor, a.gate, a.gainDb, a.agc, a.plugins};
      change(fields);
    });
    return;
  }
  const std::string k = key;
  Store::get().update(
      [&change, k](ProductionState& p) {
        FxSettings& fx = p.audio.fx[k];
        FxFields fields{fx.eq, fx.compressor, fx.gate, fx.gainDb, fx.agc, fx.plugins};
        change(fields);
      },
      true);
}

void Target::editInput(const std::function<void(InputState&)>& change) const {
  if (!std::as_const(Store::get()).input(key)) return;
  Store::get().updateInput(key, change, true);
}

void Target::editBus(const std::function<void(BusState&)>& change) const {
  const char letter = busLetter();
  Store::get().update(
      [&change, letter, this](ProductionState& p) {
        // A letter without a bus changes nothing, though the store update still runs.
        BusState* bus = isMaster() ? &p.audio.master : p.audio.bus(letter);
        if (bus) change(*bus);
      },
      true);
}

}  // namespace brv
