#include "engine/switching/fade_volume.h"

#include <cstddef>
#include <utility>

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
      // Found by reading: only the faded input is reached for writing.
      for (std::size_t i = 0; i < production.inputs.size(); ++i)
        if (std::as_const(production.inputs)[i].key == key)
          return &production.inputs.write(i).audio.volume;
      return nullptr;
  }
  return nullptr;
}

}  // namespace brv::switching
