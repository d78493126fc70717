#include <gtest/gtest.h>

#include "control/shortcuts/midi_backend.h"
#include "control/shortcuts/midi_messages.h"
#include "shortcuts_fixture.h"

namespace brv::test {
namespace {

using ShortcutMidiTest = ShortcutsTest;

TEST_F(ShortcutMidiTest, ControllersScaleTheirValueOrActAsButtons) {
  bindings() = {midiBinding("ControlChange", 0, 7, "ProbeFader"),
                midiBinding("ControlChange", 0, 8, "ProbeVolume"),
                midiBinding("ControlChange", 0, 9, "ProbeCut")};
  for (std::uint8_t v : {127, 64, 0}) midiIn({0xB0, 7, v});
  EXPECT_EQ(values(), (std::vector<std::string>{"255", "129", "0"}));
  probeCalls().clear();
  for (std::uint8_t v : {127, 64, 0}) midiIn({0xB3, 8, v});
  EXPECT_EQ(values(), (std::vector<std::string>{"100", "50", "0"}));
  probeCalls().clear();
  midiIn({0xB0, 9, 127});
  midiIn({0xB0, 9, 0});
  EXPECT_EQ(functions(), (std::vector<std::string>{"ProbeCut"}));
}

TEST_F(ShortcutMidiTest, NotesFollowOnOffKeysAndChannels) {
  bindings() = {midiBinding("Note", 0, 36, "ProbeCut", "MIDINoteOn"),
                midiBinding("Note", 0, 36, "ProbeFader", "MIDINoteOff"),
                midiBinding("Note", 10, 40, "ProbeVolume")};
  midiIn({0x90, 36, 100});  // on
  midiIn({0x95, 36, 0});    // velocity 0 is a note-off
  midiIn({0x85, 36, 64});   // note-off
  midiIn({0x99, 40, 1});    // channel 10
  midiIn({0x98, 40, 1});    // channel 9: no binding
  midiIn({0xE0, 36, 127});  // pitch bend
  midiIn({0xC0, 36});       // program change
  EXPECT_EQ(functions(),
            (std::vector<std::string>{"ProbeCut", "ProbeFader", "ProbeFader", "ProbeVolume"}));
}

TEST_F(ShortcutMidiTest, CaptureTakesOneEventEvenWithControlSurfaceOff) {
  Store::get().settings.options.controlSurface = false;
  bindings() = {midiBinding("Note", 0, 36, "ProbeCut")};
  std::vector<std::string> seen;
  {
    std::lock_guard lock(service.captureMutex);
    service.midiCapture = [&](const MidiEventInfo& e) {
      seen.push_back(e.type + " " + std::to_string(e.channel) + " " + std::to_string(e.note) +
                     " " + std::to_string(e.value));
    };
  }
  midiIn({0xB1, 3, 5});
  midiIn({0x90, 36, 1});
  EXPECT_EQ(seen, (std::vector<std::string>{"ControlChange 2 3 5"}));
  EXPECT_TRUE(probeCalls().empty());
  Store::get().settings.options.controlSurface = true;
  midiIn({0x90, 36, 1});
  EXPECT_EQ(probeCalls().size(), 1u);
}

TEST_F(ShortcutMidiTest, SendMidiBytes) {
  service.sendMidi("Note", 1, 60, 200);
  service.sendMidi("ControlChange", 16, 130, -5);
  service.sendMidi("Note", 0, 300, 1);
  service.sendMidi("Note", 99, 1, 1);
  EXPECT_EQ(loopback->takeSent(), "90 3C 7F|BF 02 00|90 2C 01|92 01 01");
}

TEST(MidiMessages, BadInputIsIgnored) {
  const std::vector<std::uint8_t> big(65536, 0x90);
  const std::vector<std::vector<std::uint8_t>> ignored = {
      {}, {0x90}, {0xF0, 0x7E, 0x7F, 0xF7}, {0x3C, 0x7F}, {0xE0, 0, 64}, {0xF8, 0}, {0xA0, 1, 2}};
  for (const auto& bytes : ignored) EXPECT_FALSE(readMidiInput(bytes.data(), bytes.size()));
  EXPECT_FALSE(readMidiInput(big.data(), big.size()));
  EXPECT_FALSE(readMidiInput(nullptr, 3));
  const std::uint8_t twoBytes[] = {0xBF, 0xFF};
  const auto cc = readMidiInput(twoBytes, 2);
  ASSERT_TRUE(cc);
  EXPECT_EQ(cc->kind, 1);
  EXPECT_EQ(cc->channel, 16);
  EXPECT_EQ(cc->note, 0x7F);
  EXPECT_EQ(cc->value, 0);
  EXPECT_FALSE(parseMidiHex("B0 07 4"));
  EXPECT_FALSE(parseMidiHex("zz"));
  EXPECT_EQ(*parseMidiHex("b0 07 40"), (std::vector<std::uint8_t>{0xB0, 0x07, 0x40}));
}

TEST(MidiBackends, ApiChoice) {
  struct Case {
    const char* setting;
    bool alsa;
    bool jack;
    MidiApi api;
  };
  const Case cases[] = {
      {"alsa", false, false, MidiApi::Alsa},   {"JACK", true, false, MidiApi::Jack},
      {"loopback", true, true, MidiApi::Loopback}, {"", true, true, MidiApi::Alsa},
      {"", false, true, MidiApi::Jack},        {"other", false, false, MidiApi::None},
  };
  for (const Case& c : cases) {
    int probes = 0;
    const MidiApi api = chooseMidiApi(
        c.setting, [&] { ++probes; return c.alsa; }, [&] { ++probes; return c.jack; });
    EXPECT_EQ(api, c.api) << c.setting;
    if (std::string(c.setting) == "alsa" || std::string(c.setting) == "loopback") {
      EXPECT_EQ(probes, 0);
    }
  }
  EXPECT_TRUE(isOwnMidiPort("RtMidi Output Client:Brivane Activators 130:0"));
  EXPECT_TRUE(isOwnMidiPort("RtMidi Input Client-01:Brivane Shortcuts"));
  EXPECT_FALSE(isOwnMidiPort("nanoKONTROL2:nanoKONTROL2 MIDI 1 20:0"));
  EXPECT_FALSE(isOwnMidiPort("Brivane Shortcuts"));
}

TEST_F(ShortcutMidiTest, RescanOpensPortsAndSendsActivatorsAgain) {
  addInput("k2", "Two");
  addInput("k1", "One");
  Activator a;
  a.event = "Input";
  a.input = "2";
  a.noteFrom = 36;
  Store::get().settings.activators = {a};
  engine.activators().setValue("Input", 2, "True");
  int changed = 0;
  QObject::connect(&service, &Shortcuts::devicesChanged, [&] { ++changed; });
  service.rescanMidi();
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(service.midiInputs(), QStringList{"Loopback In"});
  EXPECT_EQ(service.midiOutputs(), QStringList{"Loopback Out"});
  EXPECT_EQ(loopback->takeSent(), "90 24 7F");
}

}  // namespace
}  // namespace brv::test
