// What the engine asks of the audio engine: its mixer thread and the
// playback devices of the outputs, plus the virtual audio devices that
// follow the settings. The audio layer installs the real implementations;
// until then the audio engine mixes nothing and the virtual devices do not
// exist.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/mix/meter_bank.h"

namespace brv {

struct AudioOutputsSettings;
struct MixConfig;
struct StripMeters;

class AudioEngine {
 public:
  using Factory = std::function<std::unique_ptr<AudioEngine>()>;

  virtual ~AudioEngine() = default;

  static std::unique_ptr<AudioEngine> create();
  static void setFactory(Factory factory);

  // Starts the mixer thread.
  virtual void start() = 0;
  // Clears the run flag and joins the mixer thread.
  virtual void stop() = 0;
  // Opens or closes the playback device of an output ("master",
  // "headphones", "A" to "G"); `device` "default" is the system default,
  // "None" and "Enabled" mean no device.
  virtual void setDevice(const std::string& output, const std::string& device,
                         const std::string& channels) = 0;

  // ---- mix configuration and meters ----
  // Hands the mixer thread a new sound snapshot. One that mixes nothing
  // drops it.
  virtual void setConfig(std::shared_ptr<const MixConfig> config) {}
  // The meters of an input key, "master", "BusA" to "BusG" or
  // "headphones", made on first use; any thread.
  virtual std::shared_ptr<StripMeters> meters(const std::string& name) {
    return meterBank_.get(name);
  }
  // Forgets a name's meters; holders keep theirs.
  virtual void dropMeters(const std::string& name) { meterBank_.drop(name); }

 private:
  MeterBank meterBank_;
};

namespace vaudio {

// Makes the virtual audio devices follow the audio output settings.
void apply(AudioEngine& engine, const AudioOutputsSettings& outputs);
// Resets the virtual audio devices; `atExit` when the engine is destroyed.
void reset(bool atExit);

// The implementation behind apply and reset, installed by the audio layer.
struct Driver {
  std::function<void(AudioEngine&, const AudioOutputsSettings&)> apply;
  std::function<void(bool)> reset;
};
void setDriver(Driver driver);

}  // namespace vaudio

}  // namespace brv
