#include <gtest/gtest.h>

#include "control/shortcuts/key_names.h"

namespace brv {
namespace {

TEST(ShortcutKeyNames, KeyCodeTable) {
  struct Case {
    int key;
    Qt::KeyboardModifiers modifiers;
    std::string name;
  };
  const Qt::KeyboardModifiers none = Qt::NoModifier;
  const Qt::KeyboardModifiers pad = Qt::KeypadModifier;
  const Case cases[] = {
      {'A', none, "A"},          {'Z', none, "Z"},          {'a', none, ""},
      {'1', none, "D1"},         {'!', none, "D1"},         {'@', none, "D2"},
      {'5', pad, "NumPad5"},     {'5', pad | Qt::ShiftModifier, "NumPad5"},
      {'*', none, "D8"},         {'*', pad, "Multiply"},    {'+', pad, "Add"},
      {'=', pad, "OemPlus"},     {'<', none, "Oemcomma"},   {'~', none, "OemTilde"},
      {'{', none, "OemOpenBrackets"}, {'|', none, "OemPipe"}, {'"', none, "OemQuotes"},
      {' ', none, "Space"},      {Qt::Key_Enter, pad, "Enter"}, {Qt::Key_Backspace, none, "Back"},
      {Qt::Key_Backtab, none, "Tab"}, {Qt::Key_Menu, none, "Apps"}, {Qt::Key_F24, none, "F24"},
      {Qt::Key_F25, none, ""},   {Qt::Key_Shift, none, ""}, {Qt::Key_Control, none, ""},
      {Qt::Key_ScrollLock, none, "Scroll"}, {Qt::Key_MediaTogglePlayPause, none, "MediaPlayPause"},
      {Qt::Key_Print, none, "PrintScreen"},
  };
  for (const Case& c : cases) EXPECT_EQ(shortcutKeyName(c.key, c.modifiers), c.name) << c.key;
}

TEST(ShortcutKeyNames, PositionsOfSpontaneousPresses) {
  struct Case {
    KeyFacts facts;
    std::string name;
    int physical;
  };
  const Case cases[] = {
      // AZERTY: the key in the US "1" position types "&".
      {{'&', Qt::NoModifier, 10, true}, "D1", '1'},
      {{'&', Qt::NoModifier, 10, false}, "D7", '7'},
      // Russian: the US "K" position types a Cyrillic letter.
      {{0x43b, Qt::NoModifier, 45, true}, "K", 'K'},
      // German: Y and Z are swapped by their printable codes; Ü by position.
      {{'Z', Qt::NoModifier, 29, true}, "Z", 'Z'},
      {{0xdc, Qt::NoModifier, 34, true}, "OemOpenBrackets", '['},
      // Keypad keys keep their keypad names and own codes.
      {{'7', Qt::KeypadModifier, 16, true}, "NumPad7", '7'},
      {{Qt::Key_F5, Qt::NoModifier, 71, true}, "F5", Qt::Key_F5},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(shortcutKeyName(c.facts), c.name) << c.facts.key;
    EXPECT_EQ(physicalKey(c.facts), c.physical) << c.facts.key;
  }
}

TEST(ShortcutKeyNames, ModifiersAndLabels) {
  const auto flags = Qt::ControlModifier | Qt::ShiftModifier | Qt::MetaModifier | Qt::KeypadModifier;
  EXPECT_EQ(shortcutModifiers(flags), (std::vector<std::string>{"Ctrl", "Shift", "Meta"}));
  EXPECT_EQ(matchModifiers({"Shift", "Ctrl", "Meta", "Ctrl"}),
            (std::vector<std::string>{"Ctrl", "Meta", "Shift"}));
  EXPECT_EQ(shortcutLabel({"Shift", "Ctrl"}, "K", "+"), "Ctrl+Shift+K");
  EXPECT_EQ(shortcutLabel({"Meta", "Alt", "Shift", "Ctrl"}, "F1", " + "),
            "Ctrl + Alt + Shift + Super + F1");
  EXPECT_EQ(shortcutLabel({}, "Space", "+"), "Space");
  EXPECT_EQ(shortcutLabel({"Meta"}, "", "+"), "Super");
  EXPECT_EQ(shortcutLabel({"Ctrl", "Ctrl"}, "A", ""), "Ctrl+A");
}

}  // namespace
}  // namespace brv
