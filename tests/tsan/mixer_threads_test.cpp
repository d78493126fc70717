// The mixer thread against its neighbours, for ThreadSanitizer: a writer
// feeding an input ring, a tap reader, the null output's clock thread, and
// configurations, devices, automation and meters changed from this thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "audio/device/audio_device_out.h"
#include "audio/engine/mixer.h"
#include "engine/mix/audio_types.h"
#include "engine/mix/mix_config.h"

namespace brv::audio {
namespace {

// Runs a mixer on the null backend for about 400 ms while one thread fills its input ring and
// another drains a tap. Meanwhile this thread keeps replacing the configuration and changing gain,
// solo and device. Both helper threads outlive the mixer's stop, so removing the tap and stopping
// also happen with them active.
TEST(MixerThreads, NeighboursRunAlongsideTheMixer) {
  setAudioBackend(AudioBackend::Null);
  Mixer mixer;
  auto ring = std::make_shared<AudioRing>(2, 9600);
  std::atomic<bool> done{false};
  std::thread writer([&] {
    // 960 floats are 480 frames for the two-channel ring.
    std::vector<float> block(960, 0.25f);
    while (!done) {
      ring->write(block.data(), 480);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  });
  auto tap = mixer.addTap("MA", 4);
  std::atomic<std::size_t> tapFrames{0};
  std::thread reader([&] {
    // Holds the largest read, 4800 frames of four channels.
    std::vector<float> frames(4 * 4800);
    while (!done) {
      tapFrames += tap->ring.read(frames.data(), 4800);
      std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
  });
  mixer.start();
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(400);
  for (int round = 0; std::chrono::steady_clock::now() < until; ++round) {
    // Each round fills a new object and leaves it alone after setConfig, so the mixer thread never
    // sees one being edited.
    auto config = std::make_shared<MixConfig>();
    config->version = static_cast<std::uint64_t>(round + 1);
    config->master.active = true;
    config->master.meters = mixer.meters("master");
    config->master.delayMs = round % 2 ? 20 : 0;
    config->buses[0].active = true;
    StripConfig strip;
    strip.key = "in";
    strip.ring = ring;
    strip.live = round % 3 == 0;
    strip.meters = mixer.meters("in");
    strip.settings.buses.A = true;
    strip.settings.volume = 50 + round % 50;
    config->strips.push_back(strip);
    mixer.setConfig(config);
    mixer.setAutomationGain("in", round % 2 ? 0.5f : 1.0f);
    // The settings change with different periods, so they meet in varying combinations: solo is on
    // in rounds 0, 4 and 8, the delay alternates, and the device is None in round 0 and default in
    // round 5.
    mixer.setChannelSolo(round % 4 ? "" : "in", 0);
    if (round % 5 == 0) mixer.setDevice("master", round % 10 ? "default" : "None", "");
    (void)mixer.meters("in")->postL.load();
    (void)mixer.stats();
    std::this_thread::sleep_for(std::chrono::milliseconds(7));
  }
  // The reader may still be reading through this handle, which stays in scope until the reader is
  // joined.
  mixer.removeTap(tap);
  mixer.stop();
  done = true;
  writer.join();
  reader.join();
  EXPECT_GT(mixer.stats().blocks, 20);
  EXPECT_GT(tapFrames.load(), 0u);
}

}  // namespace
}  // namespace brv::audio
