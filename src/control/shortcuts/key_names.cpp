/*
 * Names a key press for comparison with shortcuts and maps that name back to a layout-independent
 * key code. A Qt event is first reduced to KeyFacts; naming then tries the position of the key in
 * two scan-code tables and falls back to the Qt key code, split into printable characters and
 * special keys. physicalKey works from the same name, so renaming a key here can change the code
 * it returns. Modifiers are named apart from the key and sorted for comparison.
 */
#include "control/shortcuts/key_names.h"

#include <QKeyEvent>
#include <algorithm>
#include <map>

namespace brv {

namespace {

// Keys by X11 key code (evdev) at their US positions.
const std::map<std::uint32_t, std::string>& digitRow() {
  // Built on the first call and shared afterwards. The codes follow the row from left to right, so
  // 0 comes last, at 19.
  static const std::map<std::uint32_t, std::string> keys{
      {10, "D1"}, {11, "D2"}, {12, "D3"}, {13, "D4"}, {14, "D5"},
      {15, "D6"}, {16, "D7"}, {17, "D8"}, {18, "D9"}, {19, "D0"}};
  return keys;
}

const std::map<std::uint32_t, std::string>& letterPositions() {
  static const std::map<std::uint32_t, std::string> keys{
      {38, "A"}, {56, "B"}, {54, "C"}, {40, "D"}, {26, "E"}, {41, "F"}, {42, "G"},
      {43, "H"}, {31, "I"}, {44, "J"}, {45, "K"}, {46, "L"}, {58, "M"}, {57, "N"},
      {32, "O"}, {33, "P"}, {24, "Q"}, {27, "R"}, {39, "S"}, {28, "T"}, {30, "U"},
      {55, "V"}, {25, "W"}, {53, "X"}, {29, "Y"}, {52, "Z"},
      {47, "OemSemicolon"}, {21, "OemPlus"}, {59, "Oemcomma"}, {20, "OemMinus"},
      {60, "OemPeriod"}, {61, "OemQuestion"}, {49, "OemTilde"}, {34, "OemOpenBrackets"},
      {51, "OemPipe"}, {35, "OemCloseBrackets"}, {48, "OemQuotes"}};
  return keys;
}

// Shifted characters lead back to the key that types them on a US keyboard, so '!' and '1' both
// give "D1" and the shift itself is left to the modifiers. Lower-case letters give an empty name;
// Qt's letter codes are the upper-case ones.
std::string printableName(int key, bool keypad) {
  if (key >= 'A' && key <= 'Z') return std::string(1, static_cast<char>(key));
  if (key >= '0' && key <= '9')
    return (keypad ? "NumPad" : "D") + std::string(1, static_cast<char>(key));
  switch (key) {
    case ' ': return "Space";
    case '!': return "D1";
    case '"': case '\'': return "OemQuotes";
    case '#': return "D3";
    case '$': return "D4";
    case '%': return "D5";
    case '&': return "D7";
    case '(': return "D9";
    case ')': return "D0";
    case '*': return keypad ? "Multiply" : "D8";
    case '+': return keypad ? "Add" : "OemPlus";
    case ',': case '<': return "Oemcomma";
    case '-': return keypad ? "Subtract" : "OemMinus";
    case '.': return keypad ? "Decimal" : "OemPeriod";
    case '/': return keypad ? "Divide" : "OemQuestion";
    case ':': case ';': return "OemSemicolon";
    case '=': return "OemPlus";
    case '>': return "OemPeriod";
    case '?': return "OemQuestion";
    case '@': return "D2";
    case '[': case '{': return "OemOpenBrackets";
    case '\\': case '|': return "OemPipe";
    case ']': case '}': return "OemCloseBrackets";
    case '^': return "D6";
    case '_': return "OemMinus";
    case '`': case '~': return "OemTilde";
    default: return {};
  }
}

std::string specialName(int key) {
  // Qt numbers the function keys consecutively, so F12 is 11 above Key_F1 and gives "F12".
  if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return "F" + std::to_string(key - Qt::Key_F1 + 1);
  switch (key) {
    case Qt::Key_Escape: return "Escape";
    // Qt reports Shift+Tab as Backtab; one name for both lets that press match a shortcut on Tab
    // with Shift.
    case Qt::Key_Tab: case Qt::Key_Backtab: return "Tab";
    case Qt::Key_Backspace: return "Back";
    case Qt::Key_Return: case Qt::Key_Enter: return "Enter";
    case Qt::Key_Insert: return "Insert";
    case Qt::Key_Delete: return "Delete";
    case Qt::Key_Pause: return "Pause";
    case Qt::Key_Print: return "PrintScreen";
    case Qt::Key_Home: return "Home";
    case Qt::Key_End: return "End";
    case Qt::Key_Left: return "Left";
    case Qt::Key_Up: return "Up";
    case Qt::Key_Right: return "Right";
    case Qt::Key_Down: return "Down";
    case Qt::Key_PageUp: return "PageUp";
    case Qt::Key_PageDown: return "PageDown";
    case Qt::Key_CapsLock: return "CapsLock";
    case Qt::Key_NumLock: return "NumLock";
    case Qt::Key_ScrollLock: return "Scroll";
    case Qt::Key_Menu: return "Apps";
    case Qt::Key_VolumeDown: return "VolumeDown";
    case Qt::Key_VolumeMute: return "VolumeMute";
    case Qt::Key_VolumeUp: return "VolumeUp";
    case Qt::Key_MediaPlay: case Qt::Key_MediaTogglePlayPause: return "MediaPlayPause";
    case Qt::Key_MediaStop: return "MediaStop";
    case Qt::Key_MediaPrevious: return "MediaPreviousTrack";
    case Qt::Key_MediaNext: return "MediaNextTrack";
    default: return {};
  }
}

// The event is read without a check, so it must not be null.
KeyFacts factsOf(const QKeyEvent* event) {
  return {event->key(), event->modifiers(), event->nativeScanCode(), event->spontaneous()};
}

}  // namespace

std::string shortcutKeyName(int key, Qt::KeyboardModifiers modifiers) {
  // The keypad flag matters only for printable keys: keypad Enter gets the same name as Return.
  if (key >= 32 && key <= 126) return printableName(key, modifiers & Qt::KeypadModifier);
  return specialName(key);
}

std::string shortcutKeyName(const KeyFacts& facts) {
  // A synthetic event may carry no real scan code, so it is named by key code alone. Keypad
  // presses skip the tables too, which keeps names such as "NumPad7" apart from "D7".
  if (facts.spontaneous && !(facts.modifiers & Qt::KeypadModifier)) {
    // On a French layout the key at code 10 types '&', which by key code would be "D7"; its
    // position gives "D1".
    if (auto it = digitRow().find(facts.scanCode); it != digitRow().end()) return it->second;
    // A layout that types ASCII letters keeps them: code 24 on a French keyboard stays "A". A
    // Cyrillic letter at code 38 has a key code above 126 and becomes "A". Special keys also get
    // here, but their positions are not in the table.
    if (facts.key < 32 || facts.key > 126) {
      if (auto it = letterPositions().find(facts.scanCode); it != letterPositions().end())
        return it->second;
    }
  }
  return shortcutKeyName(facts.key, facts.modifiers);
}

std::string shortcutKeyName(const QKeyEvent* event) { return shortcutKeyName(factsOf(event)); }

int physicalKey(const KeyFacts& facts) {
  const std::string name = shortcutKeyName(facts);
  // Length tells letters from digits: "D" is the letter D, "D1" the digit 1.
  if (name.size() == 1 && name[0] >= 'A' && name[0] <= 'Z') return name[0];
  if (name.size() == 2 && name[0] == 'D' && name[1] >= '0' && name[1] <= '9') return name[1];
  if (name == "OemOpenBrackets") return '[';
  if (name == "OemCloseBrackets") return ']';
  if (name == "OemMinus") return '-';
  // "OemPlus" also covers '+', but the unshifted US key types '='.
  if (name == "OemPlus") return '=';
  return facts.key;
}

int physicalKey(const QKeyEvent* event) { return physicalKey(factsOf(event)); }

std::vector<std::string> shortcutModifiers(Qt::KeyboardModifiers modifiers) {
  std::vector<std::string> names;
  if (modifiers & Qt::ControlModifier) names.push_back("Ctrl");
  if (modifiers & Qt::ShiftModifier) names.push_back("Shift");
  if (modifiers & Qt::AltModifier) names.push_back("Alt");
  if (modifiers & Qt::MetaModifier) names.push_back("Meta");
  return names;
}

std::vector<std::string> matchModifiers(std::vector<std::string> modifiers) {
  // std::unique drops only neighbouring equals, so the sort must come first: Shift, Ctrl, Shift
  // becomes Ctrl, Shift.
  std::sort(modifiers.begin(), modifiers.end());
  modifiers.erase(std::unique(modifiers.begin(), modifiers.end()), modifiers.end());
  return modifiers;
}

}  // namespace brv
