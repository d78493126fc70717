#include <gtest/gtest.h>

#include "control/shortcuts/activator_feedback.h"
#include "shortcuts_fixture.h"

namespace brv::test {
namespace {

using GamepadBindings = ShortcutsTest;

TEST_F(GamepadBindings, ButtonsRunDownThenUpBindingsByNumber) {
  Shortcut down = keyBinding("JoystickButtonDown", "ProbeCut");
  down.button = 3;
  Shortcut up = keyBinding("JoystickButtonUp", "ProbeFader");
  up.button = 3;
  Shortcut textWins = keyBinding("JoystickButtonDown", "ProbeVolume");
  textWins.button = 2;
  textWins.extraKeys = {"5"};
  Shortcut aByDefault = keyBinding("JoystickButtonDown", "ProbeVolume");
  aByDefault.value = "A";
  bindings() = {down, up, textWins, aByDefault};
  gamepads->states = {{1 << 3, -1}};
  service.pollGamepads();
  gamepads->states = {{0, -1}};
  service.pollGamepads();
  EXPECT_EQ(functions(), (std::vector<std::string>{"ProbeCut", "ProbeFader"}));
  probeCalls().clear();
  gamepads->states = {{(1 << 5) | 1, -1}};
  service.pollGamepads();
  EXPECT_EQ(values(), (std::vector<std::string>{"A", ""}));
}

TEST_F(GamepadBindings, DirectionsTriggerPadBindings) {
  EXPECT_EQ(gamepad::direction(0.4, 0.4), 1);
  EXPECT_EQ(gamepad::direction(0.3, 0.3), -1);
  EXPECT_EQ(gamepad::direction(0.5, -0.1), 2);
  EXPECT_EQ(gamepad::direction(-0.1, 0.9), 0);
  EXPECT_EQ(gamepad::direction(0, -1), 4);
  bindings() = {keyBinding("JoystickPadUpRight", "ProbeCut"),
                keyBinding("JoystickPadCenter", "ProbeFader")};
  gamepads->states = {{0, gamepad::direction(0.4, 0.4)}};
  service.pollGamepads();
  service.pollGamepads();
  gamepads->states = {{0, gamepad::direction(0.3, 0.3)}};
  service.pollGamepads();
  EXPECT_EQ(functions(), (std::vector<std::string>{"ProbeCut", "ProbeFader"}));
}

TEST_F(GamepadBindings, CaptureSeesEveryPressAndDirectionAndStaysSet) {
  bindings() = {keyBinding("JoystickButtonDown", "ProbeCut")};
  std::vector<std::string> seen;
  service.keyCapture = [&](const std::string& name, const std::vector<std::string>&) {
    seen.push_back(name);
  };
  gamepads->states = {{1 | 4, 6}};
  service.pollGamepads();
  gamepads->states = {{0, -1}};
  service.pollGamepads();
  EXPECT_EQ(seen, (std::vector<std::string>{"JoystickButtonDown:0", "JoystickButtonDown:2",
                                            "JoystickPadLeft"}));
  EXPECT_TRUE(service.keyCapture);
  EXPECT_TRUE(probeCalls().empty());
  service.keyCapture = nullptr;
  Store::get().settings.options.controlSurface = false;
  gamepads->states = {{1, -1}};
  service.pollGamepads();
  EXPECT_TRUE(probeCalls().empty());
}

TEST(ActivatorFeedback, Levels) {
  Activator fader;
  fader.type = "Fader";
  Activator led;
  led.type = "Button";
  Activator dim = led;
  dim.value = 64.9;
  struct Case {
    const Activator* activator;
    std::string value;
    int level;
  };
  const Case cases[] = {
      {&fader, "0.5", 64}, {&fader, "1", 127},  {&fader, "1.7", 127}, {&fader, "abc", 0},
      {&fader, "nan", 0},  {&led, "True", 127}, {&led, "1", 127},     {&led, "0.2", 127},
      {&led, "False", 0},  {&led, "0", 0},      {&led, "", 0},        {&dim, "true", 64},
  };
  for (const Case& c : cases) {
    const auto messages = activatorMessages(*c.activator, c.value);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0][2], c.level) << c.activator->type << " " << c.value;
  }
}

TEST(ActivatorFeedback, NoteRanges) {
  Activator a;
  a.control = "Note";
  a.channel = 2;
  a.noteFrom = 36;
  a.noteTo = 39;
  auto messages = activatorMessages(a, "1");
  ASSERT_EQ(messages.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(messages[i][0], 0x91);
    EXPECT_EQ(messages[i][1], 36 + i);
  }
  a.noteTo = 0;
  EXPECT_EQ(activatorMessages(a, "1").size(), 1u);
  a.noteTo = 2147483647;
  EXPECT_EQ(activatorMessages(a, "1").size(), 128u);
  a.control = "CC";
  a.channel = 0;
  a.noteTo = 0;
  EXPECT_EQ(activatorMessages(a, "1")[0][0], 0xB0);
}

using ActivatorSends = ShortcutsTest;

TEST_F(ActivatorSends, MatchInputsAndRefresh) {
  addInput("k1", "One");
  addInput("k2", "Two");
  Activator second;
  second.event = "InputPreview";
  second.input = "Two";
  second.noteFrom = 36;
  Activator any = second;
  any.input = "";
  any.noteFrom = 40;
  Activator missing = second;
  missing.input = "Nothing";
  missing.noteFrom = 50;
  Store::get().settings.activators = {second, any, missing};
  service.activator("InputPreview", 2, "True");
  EXPECT_EQ(loopback->takeSent(), "90 24 7F|90 28 7F");
  service.activator("InputPreview", 1, "False");
  EXPECT_EQ(loopback->takeSent(), "90 28 00");
  service.activator("InputPreview", -1, "True");
  EXPECT_EQ(loopback->takeSent(), "90 28 7F|90 32 7F");
  service.activator("Other", 2, "True");
  EXPECT_EQ(loopback->takeSent(), "");
  // The engine's changes arrive through its signal.
  Q_EMIT engine.activatorChanged("InputPreview", 2, "False");
  EXPECT_EQ(loopback->takeSent(), "90 24 00|90 28 00");
  engine.activators().setValue("InputPreview", 2, "True");
  service.refreshActivators();
  // Refreshing the first sends the value of its event and input to every
  // activator it matches; the others have no value to send.
  EXPECT_EQ(loopback->takeSent(), "90 24 7F|90 28 7F");
}

}  // namespace
}  // namespace brv::test
