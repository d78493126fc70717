// The audio functions and the bus families: input switches and levels, bus
// routing, channel-matrix presets, the master and headphones, test signals,
// bus and master mutes, sends, solos, delays, volumes and fades, plug-in
// switches and the channel and bus mixers of an input.
#include <gtest/gtest.h>

#include <functional>
#include <tuple>

#include "engine/functions/audio_functions.h"
#include "function_fixture.h"

namespace brv {
namespace {

using test::FunctionTest;

// Both accessors return references into the running engine's state, so a test can set a field, run
// a function and read the same field back.
class AudioFunctions : public FunctionTest {
 protected:
  StripSettings& strip() { return in("a").audio; }
  // The lookup gives a pointer that is dereferenced unchecked, so the letter must name an existing
  // bus. The tests here pass capital letters A to G.
  BusState& bus(char letter) { return *mixer().bus(letter); }
};

// One row of the level table: the field is set to before, fn is run on input a with value, and the
// field must then read expected.
struct LevelCase {
  const char* fn;
  const char* value;
  double before;
  double expected;
};

TEST_F(AudioFunctions, LevelsParseRelativeAndClamp) {
  // The sign rules differ by function. For SetVolume "-10" is a step, 50 to 40, while for
  // SetBalance "-0.25" is the level itself, so 0.5 becomes -0.25; the balance row that steps
  // writes "+=". Results past a range stop at its edge: 50 - 70 gives 0, 0.75 + 0.5 gives 1 and a
  // gain of 30 gives 24.
  const std::vector<LevelCase> cases = {
      {"SetVolume", "80", 50, 80},      {"SetVolume", "+10", 50, 60},
      {"SetVolume", "-10", 50, 40},     {"SetVolume", "-=70", 50, 0},
      {"SetVolume", "150", 50, 100},    {"SetBalance", "-0.25", 0.5, -0.25},
      {"SetBalance", "+=0.5", 0.75, 1}, {"SetGain", "30", 0, 24},
      {"SetDereverb", "+5", 10, 15},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.fn) + " " + c.value);
    // The reference is bound once, so the same name sees the field before and after the call. Any
    // function other than the first three falls through to dereverb, so a new one in the table
    // needs its own branch here.
    double& field = std::string(c.fn) == "SetVolume"    ? strip().volume
                    : std::string(c.fn) == "SetBalance" ? strip().balance
                    : std::string(c.fn) == "SetGain"    ? strip().gainDb
                                                        : strip().dereverb;
    field = c.before;
    run(c.fn, "a", c.value);
    EXPECT_DOUBLE_EQ(field, c.expected);
  }
  // A value that does not read changes nothing, and the call is refused
  // rather than answered as done.
  const std::pair<const char*, const char*> unread[] = {
      {"abc", "Value is not a number: abc"},
      {"+=x", "Value is not a number: +=x"},
  };
  for (const auto& [value, why] : unread) {
    strip().volume = 50;
    EXPECT_EQ(failure("SetVolume", "a", value), why);
    EXPECT_DOUBLE_EQ(strip().volume, 50) << value;
  }
  // An empty Value asks for no change: the call is done, the level kept.
  for (const char* value : {"", " "}) {
    // failure() gives the reason a call was refused, and an empty string when the call was done,
    // so "" here means success.
    EXPECT_EQ(failure("SetVolume", "a", value), "") << '"' << value << '"';
    EXPECT_DOUBLE_EQ(strip().volume, 50);
  }
  // The delay's range ends at 2000. The steps after this build on one another and can't be
  // reordered: 100, then 99, then 99.5, and 99.5 - 200 would be -100.5, which stops at 0.
  run("SetMasterDelay", "", "2500");
  EXPECT_EQ(mixer().master.delayMs, 2000);
  // A sign steps the delay from where it stands; past its range it is held
  // at the edge; a comma reads as the decimal mark.
  for (const auto& [value, ms] : std::vector<std::pair<const char*, double>>{
           {"100", 100}, {"-1", 99}, {"+0,5", 99.5}, {"-200", 0}})
    EXPECT_EQ((failure("SetMasterDelay", "", value), mixer().master.delayMs), ms) << value;
  // Sets the level that each refused Value below must leave in place.
  run("SetMasterVolume", "", "50");
  EXPECT_EQ(mixer().master.volume, 50);
  // A level reads only when the whole Value does: no other base, no unit,
  // nothing after the number, nothing beyond a double's range.
  for (const char* value : {"0x10", "5abc", "50dB", "500ms", "2x", "1e999", "3x0,5", "+=5dB"}) {
    EXPECT_EQ(failure("SetMasterVolume", "", value),
              std::string("Value is not a number: ") + value);
    EXPECT_EQ(mixer().master.volume, 50) << value;
    EXPECT_EQ(failure("SetHeadphonesVolume", "", value),
              std::string("Value is not a number: ") + value);
    EXPECT_EQ(failure("SetVolume", "a", value), std::string("Value is not a number: ") + value);
    EXPECT_EQ(strip().volume, 50) << value;
  }
  // A fade's Value holds a level and a duration, and here the comma separates the two instead of
  // marking a decimal. The refusal quotes only the part that failed: "20,500ms" is refused for
  // "500ms".
  for (const auto& [fn, value, part] :
       {std::tuple{"SetVolumeFade", "20,500ms", "500ms"}, {"SetVolumeFade", "0x10,1000", "0x10"}})
    EXPECT_EQ(failure(fn, "a", value), std::string("Value is not a number: ") + part) << value;
  // A decimal comma reads as a point does.
  run("SetMasterVolume", "", "25,5");
  EXPECT_EQ(mixer().master.volume, 25.5);
}

TEST_F(AudioFunctions, SwitchesAndBusRouting) {
  // The function names speak of audio being on, while the field says muted, so Off sets it to true
  // and On to false.
  run("AudioOff", "a");
  EXPECT_TRUE(strip().muted);
  run("AudioOn", "a");
  EXPECT_FALSE(strip().muted);
  run("Audio", "a");
  run("Audio", "a");
  EXPECT_FALSE(strip().muted);
  run("HeadphonesAudioOff");
  EXPECT_TRUE(mixer().headphonesMuted);

  // A default StripBuses already has M on, which the first check after the call relies on. A is
  // added so that the next call has one bus to turn off and one to turn on.
  strip().buses = StripBuses{};
  strip().buses.A = true;
  // Each listed bus is switched on its own: A goes from on to off, C from off to on, and M, not
  // listed, stays on.
  run("AudioBus", "a", "A,C");
  EXPECT_TRUE(strip().buses.M);
  EXPECT_FALSE(strip().buses.A);
  EXPECT_TRUE(strip().buses.C);
  run("AudioBus", "a", "AA");
  EXPECT_FALSE(strip().buses.A);
  // Without a Value the call acts on M, which was on and so goes off.
  run("AudioBus", "a");
  EXPECT_FALSE(strip().buses.M);
  run("AudioBusOn", "a", "m");
  EXPECT_TRUE(strip().buses.M);

  // Solo is set in four places to show how far SoloAllOff reaches: inputs and buses are cleared,
  // while the master's solo and an input's soloPfl stay.
  strip().soloPfl = true;
  in("b").audio.solo = true;
  bus('C').solo = true;
  mixer().master.solo = true;
  run("SoloAllOff");
  EXPECT_FALSE(in("b").audio.solo);
  EXPECT_FALSE(bus('C').solo);
  EXPECT_TRUE(mixer().master.solo);
  EXPECT_TRUE(strip().soloPfl);
}

TEST_F(AudioFunctions, TestToneChecksTheSignalFirstAndNeverMarksUnsaved) {
  // Read before the first tone is set and compared after the valid calls, since a test signal must
  // not count as an edit.
  const auto revision = Store::get().editRevision();
  // With no signal named, the output gets signal 1, the same as for "busb" below.
  run("AudioTestTone", "", "M");
  EXPECT_EQ(mixer().master.testTone, 1);
  run("AudioTestTone", "", "h,pink");
  EXPECT_EQ(mixer().headphonesTestTone, 3);
  run("AudioTestTone", "", "busb");
  EXPECT_EQ(bus('B').testTone, 1);
  // Starts from a running signal, so that "off" has something to clear.
  bus('A').testTone = 2;
  run("AudioTestTone", "", "A,off");
  EXPECT_EQ(bus('A').testTone, 0);
  EXPECT_EQ(Store::get().editRevision(), revision);

  EXPECT_EQ(failure("AudioTestTone", "", "X,tone"), "Output must be M, A-G or H");
  EXPECT_EQ(failure("AudioTestTone", "", "M,square"),
            "Signal must be Off, Tone, LeftRight, Pink or Beep");
  // Both parts are wrong here, and the message is the one about the signal: that part is checked
  // before the output.
  EXPECT_EQ(failure("AudioTestTone", "", "X,square"),
            "Signal must be Off, Tone, LeftRight, Pink or Beep");
  EXPECT_EQ(failure("AudioTestTone", "", "BUS A"), "Output must be M, A-G or H");
  EXPECT_EQ(failure("AudioTestTone", "", ""), "Output must be M, A-G or H");
}

TEST_F(AudioFunctions, ChannelMatrixPresets) {
  // Rows count from 0 and channels from 1, as in the preset names. at() throws when a row or
  // channel is missing, so a matrix that is too small fails the test instead of being read past
  // its end.
  const auto gain = [](const std::vector<std::vector<double>>& m, size_t row, size_t channel) {
    return m.at(row).at(channel - 1);
  };
  // A pair alternates down the 18 rows: even rows take the first channel and odd rows the second,
  // so row 0 takes channel 3 and row 17 takes channel 4.
  const auto pair = channelMatrixPreset("3 + 4");
  ASSERT_EQ(pair.size(), 18u);
  EXPECT_EQ(gain(pair, 0, 3), 1);
  EXPECT_EQ(gain(pair, 17, 4), 1);
  EXPECT_EQ(gain(pair, 0, 4), 0);
  const auto swap = channelMatrixPreset("Swap");
  EXPECT_EQ(gain(swap, 4, 2), 1);
  EXPECT_EQ(gain(swap, 5, 1), 1);
  // A single channel outside 1 to 64 is held at the nearest end: 70 becomes 64 and 0 becomes 1. A
  // pair with such a channel, like "1 + 65", gives no matrix at all.
  const auto far = channelMatrixPreset("Channel 70");
  EXPECT_EQ(gain(far, 3, 64), 1);
  EXPECT_EQ(gain(channelMatrixPreset("ch0"), 0, 1), 1);
  const auto mono = channelMatrixPreset("mono");
  EXPECT_EQ(gain(mono, 1, 1), 0.5);
  EXPECT_EQ(gain(mono, 1, 2), 0.5);
  for (const char* empty : {"Default", "", "Current", "nonsense", "1 + 65", "0+2", "99999999999+1"})
    EXPECT_TRUE(channelMatrixPreset(empty).empty()) << empty;
  // A single channel by name.
  EXPECT_EQ(gain(channelMatrixPreset("mono 3"), 0, 3), 1);

  run("AudioChannelMatrixApplyPreset", "a", "Swap");
  EXPECT_EQ(strip().matrixPreset, "Swap");
  EXPECT_EQ(strip().matrix, swap);
  // Without a Value the preset is Default, which is kept as an empty matrix, so the Swap gains are
  // gone.
  run("AudioChannelMatrixApplyPreset", "a");
  EXPECT_EQ(strip().matrixPreset, "Default");
  EXPECT_TRUE(strip().matrix.empty());
}

TEST_F(AudioFunctions, BusAndMasterSwitches) {
  mixer().master.muted = false;
  run("BusXAudioPluginOn", "", "M");
  EXPECT_TRUE(mixer().master.muted);
  run("BusXAudio", "", "M");
  EXPECT_FALSE(mixer().master.muted);
  // Without a Value the BusX call acts on bus A.
  run("BusXAudioOff");
  EXPECT_TRUE(bus('A').muted);
  run("BusCAudio");
  EXPECT_TRUE(bus('C').muted);
  run("BusCAudioOn");
  EXPECT_FALSE(bus('C').muted);
  EXPECT_EQ(failure("BusXAudio", "", "z"), "Invalid bus");
  run("MasterAudioOff");
  EXPECT_TRUE(mixer().master.muted);

  // An unknown letter falls back to bus A here, while BusXAudio just above refuses it with
  // "Invalid bus".
  run("BusXSendToMasterOn", "", "z");
  EXPECT_TRUE(bus('A').sendToMaster);
  run("BusXSendToMaster", "", "g");
  EXPECT_TRUE(bus('G').sendToMaster);
  run("BusXSoloOn", "", "D");
  EXPECT_TRUE(bus('D').solo);

  // 1990 + 50 would be 2040 and stops at 2000; further down, 50 - 100 would be -50 and stops at 0.
  bus('B').delayMs = 1990;
  run("SetBusBDelay", "", "+=50");
  EXPECT_EQ(bus('B').delayMs, 2000);
  bus('B').delayMs = 50;
  run("SetBusBDelay", "", "-100");
  EXPECT_EQ(bus('B').delayMs, 0);
  run("SetBusEVolume", "", "30");
  EXPECT_EQ(bus('E').volume, 30);
}

TEST_F(AudioFunctions, BusVolumeFadesAndPlugins) {
  run("SetBusAVolumeFade", "", "80,3000");
  ASSERT_EQ(engine.switcher().fades().size(), 1u);
  EXPECT_EQ(engine.switcher().fades()[0].kind, Switcher::FadeKind::Bus);
  EXPECT_EQ(engine.switcher().fades()[0].key, "A");
  EXPECT_EQ(engine.switcher().fades()[0].target, 80);
  EXPECT_EQ(engine.switcher().fades()[0].duration, 3000);
  // An empty Value still starts a fade, with a duration of 1000.
  run("SetMasterVolumeFade", "", "");
  EXPECT_EQ(engine.switcher().fades().back().kind, Switcher::FadeKind::Master);
  EXPECT_EQ(engine.switcher().fades().back().duration, 1000);

  std::vector<FunctionCall> offered;
  // Returning false lets the call go on, so the hook records what is offered and the engine still
  // makes the change.
  engine.functions().addCallHook([&](const std::string&, const FunctionCall& c) {
    offered.push_back(c);
    return false;
  });
  // Plug-ins are numbered from 1 in a Value but from 0 in the list and in the offered Index: "2"
  // means plugins[1] and is offered as "1".
  mixer().fx[busEffectsKey('B')].plugins.resize(2);
  run("BusBAudioPluginOff", "", "2");
  EXPECT_FALSE(mixer().fx[busEffectsKey('B')].plugins[1].enabled);
  run("BusXAudioPluginOnOff", "", "b,2");
  EXPECT_TRUE(mixer().fx[busEffectsKey('B')].plugins[1].enabled);
  ASSERT_EQ(offered.size(), 2u);
  EXPECT_EQ(offered[0].function(), "__PluginToggle");
  EXPECT_EQ(offered[0].get("Target"), "bus:B");
  EXPECT_EQ(offered[0].get("Index"), "1");
  EXPECT_EQ(offered[0].get("Op"), "PluginOff");
  run("MasterAudioPluginShow", "", "3");
  EXPECT_EQ(offered.back().function(), "__PluginShow");
  EXPECT_EQ(offered.back().get("Target"), "master");
  mixer().fx.erase(busEffectsKey('D'));
  run("BusDAudioPluginOn");  // no plug-ins: offered, nothing changes
  EXPECT_TRUE(mixer().fx[busEffectsKey('D')].plugins.empty());
}

TEST_F(AudioFunctions, ChannelAndBusMixersOfAnInput) {
  // The list grows only as far as the channel named, and channels not yet set are filled with 100:
  // setting channel 3 gives 100, 100, 50.
  run("SetVolumeChannelMixer3", "a", "50");
  EXPECT_EQ(strip().channelMixer, (std::vector<double>{100, 100, 50}));
  run("SetVolumeChannelMixer", "a", "2,150");
  EXPECT_EQ(strip().channelMixer[1], 100);
  // Sources carry up to 64 channels.
  run("SetVolumeChannelMixer64", "a", "20");
  EXPECT_EQ(strip().channelMixer.size(), 64u);
  EXPECT_EQ(strip().channelMixer[63], 20);
  for (const char* bad : {"65,50", "0,50"})
    EXPECT_EQ(failure("SetVolumeChannelMixer", "a", bad), "Invalid channel") << bad;
  // The channel number is checked before the input is looked up. With an unknown input, channel 65
  // is refused as a channel, and only the valid channel 2 gets as far as "Input not found".
  EXPECT_EQ(failure("SetVolumeChannelMixer65", "nothing", "5"), "Invalid channel");
  EXPECT_EQ(failure("SetVolumeChannelMixer99999999999", "a", "5"), "Invalid channel");
  EXPECT_EQ(failure("SetVolumeChannelMixer2", "nothing", "5"), "Input not found");

  run("SetVolumeBusMixer", "a");
  EXPECT_EQ(strip().busVolume["M"], 100);
  run("SetVolumeBusMixerC", "a", "-4");
  EXPECT_EQ(strip().busVolume["C"], 0);
  // The letter is stored as a capital, and it may lie beyond the buses A to G.
  run("SetVolumeBusMixer", "a", "q,40");
  EXPECT_EQ(strip().busVolume["Q"], 40);

  // A part of the Value that does not read is refused, quoted, and changes
  // nothing: not channel 0, not the full or silent level.
  const std::vector<double> channels = strip().channelMixer;
  // Whole copies are compared after the loop, so a stray entry added by a refused call would show
  // as well as a changed level.
  const auto buses = strip().busVolume;
  strip().volume = 80;
  for (const auto& [fn, value, part] : {std::tuple{"SetVolumeChannelMixer", "two,50", "two"},
                                        {"SetVolumeChannelMixer", "2,loud", "loud"},
                                        {"SetVolumeBusMixer", "C,half", "half"},
                                        {"SetVolumeFade", "quiet,1000", "quiet"},
                                        {"SetVolumeFade", "20,slow", "slow"}})
    EXPECT_EQ(failure(fn, "a", value), std::string("Value is not a number: ") + part)
        << fn << " " << value;
  EXPECT_EQ(strip().channelMixer, channels);
  EXPECT_EQ(strip().busVolume, buses);
  EXPECT_EQ(strip().volume, 80);
}

TEST_F(AudioFunctions, InputPluginsAreOfferedToTheHostFirst) {
  strip().plugins.resize(2);
  run("AudioPluginOff", "a", "2");
  EXPECT_FALSE(strip().plugins[1].enabled);
  run("AudioPluginOnOff", "a", "2");
  EXPECT_TRUE(strip().plugins[1].enabled);
  run("AudioPluginOff", "a", "7");  // outside the list: nothing
  int taken = 0;
  // The call below names the input as "Red", yet the hook sees it as a: the input is resolved
  // before the hook runs.
  engine.functions().addCallHook([&](const std::string& name, const FunctionCall& c) {
    taken += name == "AudioPluginOff" && c.input() == "a";
    // Returning true takes the call over, so the engine's own switch doesn't run and plugins[0]
    // stays enabled.
    return true;
  });
  run("AudioPluginOff", "Red", "1");
  EXPECT_EQ(taken, 1);
  EXPECT_TRUE(strip().plugins[0].enabled);
}

}  // namespace
}  // namespace brv
