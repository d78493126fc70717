// The sound snapshot built from a fixture production: which inputs get a
// strip, what each strip and bus carries, which buses are active and where
// the bus effects come from.
#include <gtest/gtest.h>

#include <tuple>

#include "frame_fixture.h"

namespace brv {
namespace {

using test::addInput;
using test::processPending;

class NamedPlugin : public AudioPlugin {
 public:
  explicit NamedPlugin(std::string n) : name(std::move(n)) {}
  std::string name;
};

PluginSlot slot(const std::string& name, bool enabled = true) {
  PluginSlot s;
  s.name = name;
  s.enabled = enabled;
  return s;
}

class MixConfigSnapshot : public test::EngineFrameTest {
 protected:
  void SetUp() override {
    // cam: live, on program, sent to bus B, two plug-ins (one the host
    //      cannot make);
    // clip: a file off air; music: an audio file, on air by type;
    // silent: no sound; noring: sound but its source has no ring yet;
    // dup: a virtual copy of cam sent to bus D.
    InputState& cam = addInput("cam", "Camera", "Camera");
    cam.hasAudio = true;
    cam.audio.buses.B = true;
    cam.audio.volume = 80;
    cam.audio.plugins = {slot("reverb", false), slot("missing")};
    addInput("clip", "Clip", "Video").hasAudio = true;
    addInput("music", "Music", "AudioFile").hasAudio = true;
    addInput("silent", "Silent", "Colour");
    addInput("noring", "No ring", "Stream").hasAudio = true;
    InputState& dup = addInput("dup", "Camera copy", "Camera");
    dup.virtualOf = "cam";
    dup.hasAudio = true;
    dup.audio.buses.D = true;

    MixerState& mixer = production().audio;
    mixer.master.volume = 90;
    mixer.buses[1].volume = 70;
    mixer.buses[1].muted = true;
    mixer.buses[1].sendToMaster = true;
    mixer.buses[1].delayMs = 40;
    mixer.buses[1].testTone = 3;
    mixer.buses[0].testTone = 1;  // bus A: nothing routed, no device
    mixer.fx[kMasterEffectsKey].gainDb = -2;
    mixer.fx[busEffectsKey('B')].gainDb = 3;
    mixer.fx[busEffectsKey('B')].plugins = {slot("limiter")};
    mixer.headphonesVolume = 80;
    mixer.headphonesMuted = true;
    mixer.headphonesTestTone = 2;
    production().fadeLevel = 0.25;

    AudioOutputsSettings& outputs = store().settings.audioOutputs;
    outputs.buses.C.device = "None";
    outputs.buses.E.device = "default";
    outputs.buses.F.virtualDevice = true;
    outputs.buses.G.virtualCable = "Cable 1";
    store().settings.audio.ftbIncludesAudio = true;
    store().settings.audio.soloPfl = true;

    factory.live = {"cam"};
    start();
    fake("noring")->audioRing.store(nullptr);
    engine->switcher().setTally({"cam"}, {});
    engine->mix().setPluginFactory([this](const std::string& owner, const PluginSlot& s) {
      factoryCalls.push_back(owner + "/" + s.name);
      return s.name == "missing" ? nullptr : std::make_shared<NamedPlugin>(s.name);
    });
  }

  const MixConfig& snapshot() {
    engine->applyAudio();
    return *audio->last;
  }

  std::vector<std::string> factoryCalls;
};

TEST_F(MixConfigSnapshot, StripsForInputsWithSoundInListOrder) {
  const MixConfig& config = snapshot();
  ASSERT_EQ(config.strips.size(), 3u);
  const std::tuple<std::string, bool, bool> expected[] = {
      {"cam", true, true}, {"clip", false, false}, {"music", true, false}};
  for (std::size_t i = 0; i < config.strips.size(); ++i) {
    const StripConfig& strip = config.strips[i];
    SCOPED_TRACE(strip.key);
    EXPECT_EQ(strip.key, std::get<0>(expected[i]));
    EXPECT_EQ(strip.onAir, std::get<1>(expected[i]));
    EXPECT_EQ(strip.live, std::get<2>(expected[i]));
    EXPECT_EQ(strip.ring, engine->sources().source(strip.key)->audioRing.load());
    EXPECT_EQ(strip.meters, audio->meters(strip.key));
    EXPECT_EQ(strip.settings, input(strip.key).audio);
  }
  // One instance per slot the host could make, with the slot's switch.
  const auto& plugins = config.strips[0].plugins;
  ASSERT_EQ(plugins.size(), 1u);
  EXPECT_EQ(static_cast<NamedPlugin&>(*plugins[0]).name, "reverb");
  EXPECT_FALSE(plugins[0]->enabled);
}

TEST_F(MixConfigSnapshot, BusesFollowTheirStateEffectsAndTheActiveRule) {
  const MixConfig& config = snapshot();
  EXPECT_TRUE(config.master.active);
  EXPECT_EQ(config.master.volume, 90);
  EXPECT_EQ(config.master.fx.gainDb, -2);
  EXPECT_EQ(config.master.meters, audio->meters("master"));

  // Active: routed to by an input (even a virtual one), a device, a virtual
  // device or a virtual cable, or playing a test signal; "None" is no device.
  const std::string activeBuses = "ABDEFG";
  for (int i = 0; i < kBusCount; ++i) {
    const char letter = kBusLetters[static_cast<std::size_t>(i)];
    SCOPED_TRACE(std::string("bus ") + letter);
    const BusConfig& bus = config.buses[static_cast<std::size_t>(i)];
    EXPECT_EQ(bus.active, activeBuses.find(letter) != std::string::npos);
    EXPECT_EQ(bus.meters, audio->meters(std::string("Bus") + letter));
  }
  const BusConfig& b = config.buses[1];
  EXPECT_EQ(b.volume, 70);
  EXPECT_TRUE(b.muted);
  EXPECT_TRUE(b.sendToMaster);
  EXPECT_EQ(b.delayMs, 40);
  EXPECT_EQ(b.testTone, 3);
  // The effects of bus B are the entry under its effects key.
  EXPECT_EQ(b.fx.gainDb, 3);
  ASSERT_EQ(b.plugins.size(), 1u);
  EXPECT_EQ(static_cast<NamedPlugin&>(*b.plugins[0]).name, "limiter");
  // A bus without an entry has the default effects.
  EXPECT_EQ(config.buses[0].fx, BusFx());

  EXPECT_EQ(factoryCalls, (std::vector<std::string>{"cam/reverb", "cam/missing",
                                                    busEffectsKey('B') + "/limiter"}));
  EXPECT_EQ(busEffectsKey('B'), "bus:B");
}

TEST_F(MixConfigSnapshot, HeadphonesFadeAndVersion) {
  const MixConfig& first = snapshot();
  EXPECT_EQ(first.headphonesVolume, 80);
  EXPECT_TRUE(first.headphonesMuted);
  EXPECT_EQ(first.headphonesTone, 2);
  EXPECT_TRUE(first.soloPfl);
  EXPECT_EQ(first.fadeGain, 0.75);
  const std::uint64_t version = first.version;

  // Every snapshot is newer, also when nothing changed.
  store().settings.audio.ftbIncludesAudio = false;
  engine->mix().applyInputAudio("no such input");
  EXPECT_GT(audio->last->version, version);
  EXPECT_EQ(audio->last->fadeGain, 1.0);
}

TEST_F(MixConfigSnapshot, AFirstSoundReportAddsTheStrip) {
  input("clip").hasAudio = false;
  ASSERT_EQ(snapshot().strips.size(), 2u);
  SourceInfo info;
  info.hasAudio = true;
  fake("clip")->onInfo(info);
  processPending();
  ASSERT_EQ(audio->last->strips.size(), 3u);
  EXPECT_EQ(audio->last->strips[1].key, "clip");
}

TEST_F(MixConfigSnapshot, WithoutAPluginHostTheSnapshotIsComplete) {
  engine->mix().setPluginFactory(nullptr);
  const MixConfig& config = snapshot();
  EXPECT_EQ(config.strips.size(), 3u);
  for (const StripConfig& strip : config.strips) EXPECT_TRUE(strip.plugins.empty());
  EXPECT_TRUE(config.buses[1].plugins.empty());
  EXPECT_EQ(config.buses[1].fx.gainDb, 3);
}

}  // namespace
}  // namespace brv
