// What the engine asks of the audio engine: its mixer thread and the
// playback devices of the outputs, plus the virtual audio devices that
// follow the settings. The audio layer installs the real implementations;
// until then the audio engine mixes nothing and the virtual devices do not
// exist.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/mix/meter_bank.h"

namespace brv {

struct AudioOutputsSettings;
struct MixConfig;
struct AudioTap;
struct StripMeters;

class AudioEngine {
 public:
  using Factory = std::function<std::unique_ptr<AudioEngine>()>;

  // One sound device as the sound system lists it.
  struct DeviceInfo {
    std::string name;
    int channels = 2;
    bool isDefault = false;
  };

  // The mixer's counters: blocks mixed, clock restarts after a stall, and
  // the underruns of each open playback device by output name.
  struct Stats {
    std::int64_t blocks = 0;
    std::int64_t late = 0;
    std::map<std::string, std::int64_t> devices;
  };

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

  // ---- taps, automation, statistics; any thread ----
  // Attaches a reader of the mix ("Master", "BusA", "MAB", "Headphones",
  // "mm:keys:T", "ch:key", "sum:keys"); fed from the next block on.
  virtual std::shared_ptr<AudioTap> addTap(const std::string& source, int channels);
  virtual void removeTap(const std::shared_ptr<AudioTap>& tap) {}
  // An extra gain factor of an input, for ducking; 1 removes it.
  virtual void setAutomationGain(const std::string& key, float gain) {}
  virtual float automationGain(const std::string& key) const { return 1.0f; }
  // One channel of one input alone on the headphones; index -1 is off.
  virtual void setChannelSolo(const std::string& key, int index) {}
  virtual std::pair<std::string, int> channelSolo() const { return {std::string(), -1}; }
  virtual Stats stats() const { return {}; }
  // The mixer thread runs: from start until stop.
  virtual bool running() const { return false; }
  virtual std::vector<DeviceInfo> playbackDevices() { return {}; }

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
