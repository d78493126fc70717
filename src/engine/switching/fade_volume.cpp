#include "engine/switching/fade_volume.h"

#include "state/production_state.h"

namespace brv::switching {

double* fadedVolume(ProductionState& production, FadeKind kind, const std::string& key) {
  MixerState& audio = production.audio;
  switch (kind) {
    case FadeKind::Master:
      return &audio.master.volume;
    case FadeKind::Headphones:
      return &audio.headphonesVolume;
    case FadeKind::Bus: {
      if (key.empty()) return nullptr;
      // Only the capitals B to G select their bus; anything else is bus A.
      const char letter = key[0] >= 'B' && key[0] <= 'G' ? key[0] : 'A';
      BusState* bus = audio.bus(letter);
      return bus ? &bus->volume : nullptr;
    }
    case FadeKind::Input:
      for (InputState& in : production.inputs)
        if (in.key == key) return &in.audio.volume;
      return nullptr;
  }
  return nullptr;
}

}  // namespace brv::switching
