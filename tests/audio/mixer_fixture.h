// A mixer driven block by block, with inputs whose rings hold constant
// levels and devices on the null output without its clock.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "audio/device/audio_device_out.h"
#include "audio/engine/mixer.h"
#include "engine/mix/audio_types.h"
#include "engine/mix/mix_config.h"

namespace brv::audio::test {

class MixerTest : public ::testing::Test {
 protected:
  MixerTest() { setAudioBackend(AudioBackend::NullManual); }

  // An input whose channel c carries levels[c] on every frame; the ring is
  // topped up before each block.
  StripConfig& addStrip(const std::string& key, std::vector<float> levels) {
    StripConfig s;
    s.key = key;
    s.ring = std::make_shared<AudioRing>(static_cast<int>(levels.size()), 48000);
    s.meters = mixer.meters(key);
    config.strips.push_back(s);
    levels_[key] = std::move(levels);
    return config.strips.back();
  }
  StripConfig& strip(const std::string& key) {
    for (auto& s : config.strips)
      if (s.key == key) return s;
    throw std::runtime_error("no strip " + key);
  }
  BusConfig& bus(char letter) { return config.buses[static_cast<std::size_t>(letter - 'A')]; }

  // Posts the configuration as a new snapshot.
  void post() {
    auto c = std::make_shared<MixConfig>(config);
    c->version = ++version_;
    if (!c->master.meters) c->master.meters = mixer.meters("master");
    for (int b = 0; b < 7; ++b)
      if (!c->buses[static_cast<std::size_t>(b)].meters)
        c->buses[static_cast<std::size_t>(b)].meters =
            mixer.meters(std::string("Bus") + char('A' + b));
    c->master.active = true;
    mixer.setConfig(std::move(c));
  }
  void run(int blocks = 1) {
    for (int i = 0; i < blocks; ++i) {
      for (auto& s : config.strips) fill(s);
      mixer.runBlock();
    }
  }
  void fill(const StripConfig& s) {
    const auto& lv = levels_[s.key];
    const int ch = s.ring->channels();
    std::vector<float> f(static_cast<std::size_t>(480 * ch));
    for (int i = 0; i < 480; ++i)
      for (int c = 0; c < ch; ++c)
        f[static_cast<std::size_t>(i * ch + c)] = lv[static_cast<std::size_t>(c)];
    s.ring->write(f.data(), 480);
  }
  const Stereo& master() const { return mixer.output(0); }
  const Stereo& out(char letter) const { return mixer.output(letter - 'A' + 1); }

  Mixer mixer;
  MixConfig config;

 private:
  std::map<std::string, std::vector<float>> levels_;
  std::uint64_t version_ = 0;
};

}  // namespace brv::audio::test
