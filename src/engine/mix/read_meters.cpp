// Reading the mixer's meters back once per frame: linear levels for the
// meters and the multiview, and the strips' dB levels in the production.
#include <cmath>

#include <utility>

#include "app/store.h"
#include "engine/audio_engine.h"
#include "engine/engine_devices.h"
#include "engine/mix/audio_types.h"
#include "engine/mix/mix_builder.h"
#include "engine/mix/mix_config.h"

namespace brv {

namespace {

double toDb(float level) { return level > 1e-9f ? 20.0 * std::log10(level) : -180.0; }

}  // namespace

void MixBuilder::readMeters() {
  AudioEngine* audioEngine = devices_.audio.get();
  if (!audioEngine) return;
  const bool preFader = store_.settings.audio.metersPreFader;
  auto read = [](const StripMeters& m, bool pre) {
    return pre ? Levels{m.preL.load(std::memory_order_relaxed),
                        m.preR.load(std::memory_order_relaxed)}
               : Levels{m.postL.load(std::memory_order_relaxed),
                        m.postR.load(std::memory_order_relaxed)};
  };
  // An input is written only where its levels moved, so a still one keeps
  // its revision.
  ProductionInputs& inputs = store_.production.inputs;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const InputState& in = std::as_const(inputs)[i];
    const std::shared_ptr<StripMeters> meters = audioEngine->meters(in.key);
    if (!meters) continue;
    const Levels levels = read(*meters, preFader);
    meters_.inputs[in.key] = levels;
    // The strip shows its levels in dB.
    const double left = toDb(levels[0]);
    const double right = toDb(levels[1]);
    if (in.audio.meterLeft != left || in.audio.meterRight != right) {
      InputState& written = inputs.write(i);
      written.audio.meterLeft = left;
      written.audio.meterRight = right;
    }
    // The audio-meter triggers are checked here once they exist.
  }
  MixerState& mixer = store_.production.audio;
  if (const auto m = audioEngine->meters(kMasterMeters)) {
    meters_.master = read(*m, false);
    mixer.master.meterF1 = meters_.master[0];
    mixer.master.meterF2 = meters_.master[1];
  }
  for (int i = 0; i < kBusCount; ++i) {
    const char letter = kBusLetters[static_cast<std::size_t>(i)];
    if (const auto m = audioEngine->meters(busMetersName(letter))) {
      const Levels levels = read(*m, false);
      meters_.buses[letter] = levels;
      mixer.buses[static_cast<std::size_t>(i)].meterF1 = levels[0];
      mixer.buses[static_cast<std::size_t>(i)].meterF2 = levels[1];
    }
  }
  if (const auto m = audioEngine->meters(kHeadphonesMeters)) meters_.headphones = read(*m, false);
}

}  // namespace brv
