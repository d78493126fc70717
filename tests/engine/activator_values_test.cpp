// Activator feedback: the table of values per event and input number, the
// announcements of what changed and of the tally text, and the frames on
// which the frame loop runs them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "engine_test_support.h"
#include "frame_fixture.h"

namespace brv {
namespace {

using test::addInput;

// What the engine announced, in order: "tally <text>" or "<event> <number> <value>".
struct AnnouncementLog {
  // The callbacks capture this, so a log has to stay at the address where it was built. Using
  // context as the receiver ties both connections to the log's lifetime: Qt drops them when
  // context is destroyed.
  explicit AnnouncementLog(Engine& engine) {
    QObject::connect(&engine, &Engine::tallyChanged, &context, [this](const QString& tally) {
      lines.push_back("tally " + tally.toStdString());
    });
    QObject::connect(&engine, &Engine::activatorChanged, &context,
                     [this](const QString& name, int number, const QString& value) {
                       lines.push_back(name.toStdString() + " " + std::to_string(number) + " " +
                                       value.toStdString());
                     });
  }
  // Empties the log as it returns it, so each call yields only what was announced since the
  // previous one. Tests also call it just to discard setup noise.
  std::vector<std::string> take() { return std::exchange(lines, {}); }

  QObject context;
  std::vector<std::string> lines;
};

class ActivatorValues : public ::testing::Test {
 protected:
  // Production state lives in the global Store and would leak from one test into the next, hence
  // the reset on both sides. The engine member is already constructed when this body runs.
  ActivatorValues() { test::resetProduction(); }
  ~ActivatorValues() override { test::resetProduction(); }

  ProductionState& production() { return Store::get().production; }

  Engine engine;
  // Declared after engine because its initializer connects to it; it is also destroyed first.
  AnnouncementLog log{engine};
};

// Values per input when no Mix input exists. Each Mix input adds two more to every input, as the
// sum in MixesOverlaysAndDynamicSlots shows.
constexpr size_t kPerInput = 41;
// Values that belong to no input; they are stored and announced under number 0.
constexpr size_t kGlobal = 38;

TEST_F(ActivatorValues, FirstUpdateAnnouncesEverythingThenOnlyChanges) {
  addInput("a", "A");
  addInput("b", "B");
  production().active = "b";
  engine.switcher().computeTally();

  engine.activators().update();
  const std::vector<std::string> first = log.take();
  // One tally line, 2 * 41 input values and 38 global ones: 121 lines. Values that are "0" are
  // announced too, since nothing was known before.
  ASSERT_EQ(first.size(), 1 + 2 * kPerInput + kGlobal);
  EXPECT_EQ(first.front(), "tally 01");
  EXPECT_NE(std::find(first.begin(), first.end(), "Input 1 0"), first.end());
  EXPECT_NE(std::find(first.begin(), first.end(), "Input 2 1"), first.end());
  EXPECT_EQ(engine.activators().size(), 2 * kPerInput + kGlobal);

  engine.activators().update();
  EXPECT_TRUE(log.take().empty());

  // A changed level is the only announcement of the next update.
  addInput("c", "C");
  engine.activators().update();
  // The new input brings a full set of first announcements. They are dropped here so that the
  // volume change below stands alone.
  log.take();
  Store::get().input("c")->audio.volume = 75;
  engine.activators().update();
  EXPECT_EQ(log.take(), std::vector<std::string>{"InputVolume 3 0.75"});
}

TEST_F(ActivatorValues, ACutAnnouncesTallyFirstThenValuesInKeyOrder) {
  // Ten inputs are needed to get a two-digit number: as text "10" sorts before "2", which a
  // numeric order would reverse.
  for (int i = 1; i <= 10; ++i) addInput("k" + std::to_string(i), "In " + std::to_string(i));
  production().active = "k2";
  production().preview = "k10";
  engine.switcher().computeTally();
  engine.activators().update();
  log.take();

  // With no input named, the cut swaps program and preview: k10 goes on air and k2 becomes the
  // preview. In the tally, position is the input's place, 1 means program and 2 preview, so the
  // text ends up with 2 in second place and 1 in tenth.
  engine.switcher().cut(kMainMix, std::nullopt);
  engine.activators().update();
  // '|' sorts after the letters, and the numbers sort as text. Audio follows
  // video: the new program input sounds, the old one is muted.
  EXPECT_EQ(log.take(), (std::vector<std::string>{
                            "tally 0200000001",
                            "InputAudio 10 1",
                            "InputAudio 2 0",
                            "InputPlaying 10 1",  // it plays on program
                            "InputPreview 10 0",
                            "InputPreview 2 1",
                            "Input 10 1",
                            "Input 2 0",
                        }));
}

TEST_F(ActivatorValues, MixesOverlaysAndDynamicSlots) {
  addInput("a", "A");
  addInput("m1", "M1", "Mix").mix = MixState();
  addInput("m2", "M2", "Mix").mix = MixState();
  addInput("e", "E");
  addInput("f", "F");
  // The inputs are numbered a 1, m1 2, m2 3, e 4, f 5. Input a is active in m2 and only previewed
  // in m1, so InputMix3 is "1" for it while InputMix2 stays "0" and InputPreviewMix2 is "1".
  Store::get().input("m2")->mix->active = "a";
  Store::get().input("m1")->mix->preview = "a";
  // Overlay and dynamic slots count from 0 in the state but from 1 in the names: overlays[1] is
  // Overlay2 and dynamic.input[3] is InputDynamic4.
  production().overlays[1].input = "f";
  production().overlays[1].phase = "in";
  production().dynamic.input[3] = "e";

  engine.activators().update();
  // 5 * (41 + 4) + 38 = 263, with two extra values per input for each of the two mixes.
  EXPECT_EQ(engine.activators().size(), 5 * (kPerInput + 2 * 2) + kGlobal);
  EXPECT_EQ(engine.activators().value("InputMix3", 1), "1");
  EXPECT_EQ(engine.activators().value("InputMix2", 1), "0");
  EXPECT_EQ(engine.activators().value("InputPreviewMix2", 1), "1");
  // An overlay reports its phase text instead of "1", both for the input it shows and in the Any
  // value under number 0.
  EXPECT_EQ(engine.activators().value("Overlay2", 5), "in");
  EXPECT_EQ(engine.activators().value("Overlay2", 1), "0");
  EXPECT_EQ(engine.activators().value("Overlay2Any", 0), "in");
  EXPECT_EQ(engine.activators().value("Overlay1Any", 0), "0");
  EXPECT_EQ(engine.activators().value("InputDynamic4", 4), "1");
  log.take();

  // Only the input is cleared; the phase still says "in". Both values must fall to "0" all the
  // same, so a phase without an input counts as nothing shown.
  production().overlays[1].input.reset();
  engine.activators().update();
  EXPECT_EQ(log.take(), (std::vector<std::string>{"Overlay2Any 0 0", "Overlay2 5 0"}));
}

TEST_F(ActivatorValues, GlobalValues) {
  ProductionState& p = production();
  p.fadeToBlack = true;
  // One running stream, whichever its index, is enough to turn Streaming on.
  p.outputStatus.streaming[3] = true;
  p.outputStatus.fullscreen = true;
  p.audio.master.volume = 100;
  // Levels are percentages announced as fractions with two decimals: 33.333 becomes "0.33" and a
  // bus volume of 5 becomes "0.05".
  p.audio.headphonesVolume = 33.333;
  // Buses are lettered from index 0, so this is BusB and index 6 is BusG. The Audio values are the
  // inverse of muted, which is why the untouched BusA reads "1".
  p.audio.buses[1].muted = true;
  p.audio.buses[6].solo = true;
  p.audio.buses[6].volume = 5;

  engine.activators().update();
  struct Case {
    const char* name;
    const char* value;
  };
  const Case cases[] = {
      {"FadeToBlack", "1"},     {"Recording", "0"},   {"Streaming", "1"},
      {"External", "0"},        {"ZiredAvazoz", "0"}, {"Fullscreen", "1"},
      {"MasterVolume", "1.00"}, {"MasterAudio", "1"}, {"MasterHeadphones", "0.33"},
      {"BusBAudio", "0"},       {"BusAAudio", "1"},   {"BusGSolo", "1"},
      {"BusGVolume", "0.05"},
  };
  for (const Case& c : cases) EXPECT_EQ(engine.activators().value(c.name, 0), c.value) << c.name;
  // A key that is not in the table gives an empty text, distinct from the "0" of a value that is
  // off.
  EXPECT_EQ(engine.activators().value("InputPreview", 7), "");
}

TEST_F(ActivatorValues, PerInputValues) {
  InputState& in = addInput("a", "A");
  // The input is only in preview, yet InputPlaying is "1": the value follows the running state,
  // not the place on program.
  in.state = "Running";
  in.audio.muted = true;
  in.audio.solo = true;
  in.audio.autoMix = false;
  in.audio.headphones = false;
  in.audio.buses.M = false;
  in.audio.buses.C = true;
  production().preview = "a";

  engine.activators().update();
  struct Case {
    const char* name;
    const char* value;
  };
  const Case cases[] = {
      {"Input", "0"},          {"InputPreview", "1"},    {"InputPlaying", "1"},
      {"InputVolume", "1.00"}, {"InputAudio", "0"},      {"InputSolo", "1"},
      {"InputAudioAuto", "0"}, {"InputHeadphones", "0"}, {"InputMasterAudio", "0"},
      {"InputBusAAudio", "0"}, {"InputBusCAudio", "1"},  {"Overlay1", "0"},
      {"InputDynamic1", "0"},  {"VideoCallAudioSourceMaster", "0"},
      {"VideoCallSourceOutput1", "0"},
  };
  // The video call values exist, as "0", even for an input without a call. That keeps the number
  // of values per input constant.
  for (const Case& c : cases) EXPECT_EQ(engine.activators().value(c.name, 1), c.value) << c.name;
}

TEST_F(ActivatorValues, TheReturnSoundAndPictureOfAVideoCall) {
  InputState& in = addInput("c", "Call", "VideoCall");
  in.source.call = CallSource{};
  // The chosen source is a single text, spread over one value per possible source. The matching
  // one becomes "1" and the others stay "0".
  in.source.call->audioSource = "Bus C";
  in.source.call->videoSource = "Output 3";
  engine.activators().update();
  const std::pair<const char*, const char*> cases[] = {
      {"VideoCallAudioSourceMaster", "0"}, {"VideoCallAudioSourceHeadphones", "0"},
      {"VideoCallAudioSourceBusC", "1"},   {"VideoCallAudioSourceBusA", "0"},
      {"VideoCallSourceOutput3", "1"},     {"VideoCallSourceOutput1", "0"},
  };
  for (const auto& [name, value] : cases) EXPECT_EQ(engine.activators().value(name, 1), value) << name;
}

TEST_F(ActivatorValues, OfTwoInputsWithOneNumberTheLaterWins) {
  addInput("a", "A");
  // Both inputs now write to the same keys, so the table holds 41 + 38 values rather than 2 * 41 +
  // 38. Input a is on program first, but b's "0" overwrites its "1".
  addInput("b", "B").number = 1;
  production().active = "a";
  engine.activators().update();
  EXPECT_EQ(engine.activators().value("Input", 1), "0");
  EXPECT_EQ(engine.activators().size(), kPerInput + kGlobal);
  production().active = "b";
  engine.activators().update();
  EXPECT_EQ(engine.activators().value("Input", 1), "1");
}

TEST_F(ActivatorValues, RemovedInputsVanishSilentlyAndNumbersAreReused) {
  addInput("a", "A");
  addInput("b", "B");
  Store::get().input("b")->audio.volume = 50;
  engine.activators().update();
  log.take();

  production().inputs.pop_back();
  engine.activators().update();
  // Only the shorter tally is announced. Listeners get no line for the 41 values that went away.
  EXPECT_EQ(log.take(), std::vector<std::string>{"tally 0"});
  EXPECT_EQ(engine.activators().value("InputVolume", 2), "");

  // A new input number 2 is compared with what number 2 showed before the
  // removal was applied: everything of it is new.
  InputState& c = addInput("c", "C");
  // Deliberately the volume the removed input had. If its old values were still kept for
  // comparison, this one would count as unchanged and not be announced.
  c.audio.volume = 50;
  engine.activators().update();
  const std::vector<std::string> lines = log.take();
  EXPECT_EQ(lines.size(), 1 + kPerInput);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "InputVolume 2 0.50"), lines.end());
}

// The frame loop announces on every second frame.
class ActivatorValuesInFrames : public test::EngineFrameTest {};

TEST_F(ActivatorValuesInFrames, EverySecondFrame) {
  addInput("a", "A", "Colour");
  production().active = "a";
  start();
  int tallies = 0, values = 0;
  // Declared after the counters, so it is destroyed before them and ends the connections that
  // refer to them. The engine belongs to the fixture and outlives this body.
  QObject context;
  QObject::connect(engine.get(), &Engine::tallyChanged, &context,
                   [&](const QString&) { ++tallies; });
  QObject::connect(engine.get(), &Engine::activatorChanged, &context,
                   [&](const QString&, int, const QString&) { ++values; });

  // Frame 1 is odd and stays silent; frame 2 makes the first full announcement of 41 + 38 values.
  tickAfter(0);
  EXPECT_EQ(engine->frameLoop().frameCount(), 1u);
  EXPECT_EQ(tallies + values, 0);
  tickAfter(40);
  EXPECT_EQ(tallies, 1);
  EXPECT_EQ(values, static_cast<int>(kPerInput + kGlobal));
  EXPECT_EQ(engine->activators().lastTally(), "1");

  // Changed just before frame 3, so the new tally has to wait for frame 4.
  production().active.reset();
  tickAfter(40);
  EXPECT_EQ(tallies, 1) << "odd frames announce nothing";
  tickAfter(40);
  EXPECT_EQ(tallies, 2);
  EXPECT_EQ(engine->activators().lastTally(), "0");
}

}  // namespace
}  // namespace brv
