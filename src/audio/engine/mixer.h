// The real-time sound mixer behind brv::AudioEngine: a mixer thread that
// mixes one 480-frame block every 10 ms from the newest mix configuration,
// feeds the taps and meters and writes the playback devices.
#pragma once

#include <array>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/dsp/analyzer.h"
#include "audio/dsp/compressor.h"
#include "audio/dsp/output_delay.h"
#include "audio/engine/block_clock.h"
#include "audio/engine/strip_state.h"
#include "audio/engine/tap_source.h"
#include "engine/audio_engine.h"
#include "engine/mix/audio_types.h"

namespace brv {

class AudioDeviceOut;
struct MixConfig;
struct StripConfig;
struct BusConfig;

namespace audio {

// The meter block the mixer makes: the peaks plus the dynamics meter and
// the two spectrum analyzers.
struct DetailedMeters : StripMeters {
  dsp::CompressorMeter compressor;
  dsp::Analyzer input;
  dsp::Analyzer output;
};

class Mixer : public AudioEngine {
 public:
  explicit Mixer(std::unique_ptr<BlockClock> clock = nullptr);
  ~Mixer() override;
  Mixer(const Mixer&) = delete;
  Mixer& operator=(const Mixer&) = delete;

  void start() override;
  void stop() override;
  void setConfig(std::shared_ptr<const MixConfig> config) override;
  void setDevice(const std::string& output, const std::string& device,
                 const std::string& channels) override;

  std::shared_ptr<StripMeters> meters(const std::string& key) override;
  void dropMeters(const std::string& key) override;
  std::shared_ptr<AudioTap> addTap(const std::string& source, int channels) override;
  void removeTap(const std::shared_ptr<AudioTap>& tap) override;
  void setAutomationGain(const std::string& key, float gain) override;
  float automationGain(const std::string& key) const override;
  void setChannelSolo(const std::string& key, int index) override;
  std::pair<std::string, int> channelSolo() const override;
  Stats stats() const override;
  bool running() const override { return running_.load(); }
  std::vector<DeviceInfo> playbackDevices() override;

  // One tick of the mixer thread: takes the newest posted configuration and
  // mixes a block with it. Tests call it in place of the thread.
  void runBlock();
  // Mixes one block; the mixer thread (or a test) only.
  void mixBlock(const MixConfig& config);

  // The last block's final outputs (0 the master, 1 to 7 buses A to G) and
  // headphones; for tests and benchmarks.
  const Stereo& output(int bus) const { return *buses_[static_cast<std::size_t>(bus)].output; }
  const Stereo& headphones() const { return phones_; }
  const MixConfig* current() const { return current_.get(); }

 private:
  struct TapEntry {
    std::shared_ptr<AudioTap> tap;
    std::shared_ptr<const TapPlan> plan;
  };

  void threadMain();
  void takeConfigAndMix();
  void collectRetired();
  void prepareOutputDelays(const MixConfig& config);
  void mixStrip(const MixConfig& config, const StripConfig& strip, StripState& st);
  void sendStrip(const MixConfig& config, const StripConfig& strip, StripState& st);
  void mixBuses(const MixConfig& config);
  void processBus(const MixConfig& config, const BusConfig& bus, int index);
  void runOutputDelay(const BusConfig& bus, int index);
  void mixHeadphones(const MixConfig& config);
  void feedTaps(const MixConfig& config);
  void buildTap(const MixConfig& config, const TapPlan& plan, int channels, float* out);
  void mixMinus(const MixConfig& config, const TapPlan& plan, Stereo& out);
  void writeDevices(const MixConfig& config);
  StripState* stripOf(const std::string& key);

  std::unique_ptr<BlockClock> clock_;
  std::thread thread_;
  std::atomic<bool> running_{false};
  std::atomic<std::int64_t> blocks_{0};
  std::atomic<std::int64_t> late_{0};

  // Configuration hand-over; the retired members are freed on the posting
  // thread, not the mixer thread.
  mutable std::mutex configMutex_;
  std::shared_ptr<const MixConfig> pending_;
  std::shared_ptr<const MixConfig> retiredConfig_;
  std::vector<std::unique_ptr<StripState>> retiredStrips_;
  std::shared_ptr<const MixConfig> current_;

  mutable std::mutex metersMutex_;
  std::map<std::string, std::shared_ptr<StripMeters>> meters_;

  mutable std::mutex tapsMutex_;
  std::vector<TapEntry> taps_;
  std::vector<TapEntry> tapCopy_;  // mixer thread
  std::vector<float> tapBlock_;    // mixer thread

  mutable std::mutex automationMutex_;
  std::map<std::string, float> automation_;
  std::string soloKey_;
  int soloIndex_ = -1;
  std::uint64_t automationChanges_ = 0;  // under the automation mutex
  std::uint64_t mixAutomationChanges_ = 0;
  std::map<std::string, float> mixAutomation_;
  std::string mixSoloKey_;
  int mixSoloIndex_ = -1;

  mutable std::mutex devicesMutex_;
  std::map<std::string, std::shared_ptr<AudioDeviceOut>> devices_;
  std::array<float, 2 * kBlock> interleaved_{};

  // Mixer thread only.
  std::map<std::string, std::unique_ptr<StripState>> strips_;
  std::vector<std::pair<const StripConfig*, StripState*>> mixed_;
  std::vector<std::unique_ptr<StripState>> dead_;
  std::array<BusChain, kOutputs> buses_;
  Stereo sendSource_;
  Stereo monitor_;
  bool monitorActive_ = false;
  Stereo phonesMix_;
  bool anyHeadphoneTrim_ = false;
  Stereo phones_;
  ToneState phonesTone_;

  std::array<std::unique_ptr<dsp::OutputDelay>, kOutputs> delays_;
  std::array<std::atomic<dsp::OutputDelay*>, kOutputs> publishedDelays_{};
};

}  // namespace audio
}  // namespace brv
