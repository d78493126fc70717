/*
 * Makes the built-in shortcut lists in code and joins them with the settings' own list and the
 * imported ones into one catalogue. A catalogue entry carries a function, not rows, so listing the
 * templates creates no shortcuts; calling build runs a list function here, whose row helpers all
 * end in templateRow. The imported templates live in one static list that importers append to and
 * shortcutTemplates copies from at each call.
 */
#include "control/editors/shortcut_templates.h"

#include <algorithm>

#include "app/store.h"
#include "state/defaults.h"

namespace brv {

namespace {

// Gives a built-in row its id, a new one per call, so building the same template twice yields rows
// that can stand side by side in one list. Fields without a parameter here keep the defaults of
// Shortcut.
Shortcut templateRow(const std::string& key, const std::string& fn, const std::string& input = {},
                     const std::string& title = {}, std::vector<std::string> modifiers = {},
                     const std::string& value = {}, double duration = 0) {
  Shortcut s;
  s.id = uid();
  s.key = key;
  s.modifiers = std::move(modifiers);
  s.fn = fn;
  s.input = input;
  s.value = value;
  s.duration = duration;
  s.title = title;
  return s;
}

// Reaches the last parameter of templateRow while title, modifiers and value stay empty.
Shortcut timedRow(const std::string& key, const std::string& fn, const std::string& input,
                  double duration) {
  return templateRow(key, fn, input, {}, {}, {}, duration);
}

// The controller number takes the place of the note number, which is why the drawing can size its
// grid from midi->note for both kinds. Channel 0 stands for any channel.
Shortcut midiCcRow(int controller, const std::string& fn, const std::string& input = {}) {
  Shortcut s = templateRow("MIDIControlChange", fn, input);
  s.midi = ShortcutMidi{0, controller, "ControlChange"};
  return s;
}

Shortcut midiNoteRow(int note, const std::string& fn, const std::string& input = {},
                     double duration = 0) {
  Shortcut s = templateRow("MIDINoteOn", fn, input, {}, {}, {}, duration);
  s.midi = ShortcutMidi{0, note, "Note"};
  return s;
}

// The button number is kept as text in extraKeys, while the key names just the event: button 4
// pressed is "JoystickButtonDown" with {"4"}, and released it is "JoystickButtonUp" with {"4"}.
Shortcut joystickButtonRow(int button, const std::string& fn, const std::string& value = {},
                           bool released = false, double duration = 0) {
  Shortcut s = templateRow(released ? "JoystickButtonUp" : "JoystickButtonDown", fn, {}, {}, {},
                           value, duration);
  s.extraKeys = {std::to_string(button)};
  return s;
}

std::string letter(char c) { return std::string(1, c); }

std::vector<Shortcut> defaultKeyboard() {
  std::vector<Shortcut> rows;
  // D1 to D4 fade with durations of 1000, 2000, 3000 and 4000.
  for (int d = 1; d <= 4; ++d)
    rows.push_back(timedRow("D" + std::to_string(d), "Fade", {}, 1000.0 * d));
  rows.push_back(timedRow("D0", "Cut", {}, 1000));
  // The place of a letter in its string is its input number, so the order of the letters matters:
  // Q, A and Z preview, cut and fade input 1, while P previews input 10, L cuts input 9 and M
  // fades input 7.
  const std::string top = "QWERTYUIOP", home = "ASDFGHJKL", bottom = "ZXCVBNM";
  for (std::size_t i = 0; i < top.size(); ++i)
    rows.push_back(timedRow(letter(top[i]), "PreviewInput", std::to_string(i + 1), 0));
  rows.push_back(timedRow("OemOpenBrackets", "PreviewInputPrevious", {}, 0));
  rows.push_back(timedRow("OemCloseBrackets", "PreviewInputNext", {}, 0));
  for (std::size_t i = 0; i < home.size(); ++i)
    rows.push_back(timedRow(letter(home[i]), "Cut", std::to_string(i + 1), 1000));
  for (std::size_t i = 0; i < bottom.size(); ++i)
    rows.push_back(timedRow(letter(bottom[i]), "Fade", std::to_string(i + 1), 1000));
  rows.push_back(timedRow("OemQuestion", "Fade", {}, 500));
  rows.push_back(timedRow("PageUp", "PreviewInputPrevious", {}, 0));
  rows.push_back(timedRow("PageDown", "PreviewInputNext", {}, 0));
  return rows;
}

std::vector<Shortcut> numericKeypad() {
  std::vector<Shortcut> rows;
  for (int n = 1; n <= 9; ++n)
    rows.push_back(timedRow("NumPad" + std::to_string(n), "PreviewInput", std::to_string(n), 0));
  rows.push_back(timedRow("NumPad0", "Cut", {}, 0));
  rows.push_back(timedRow("Decimal", "Fade", {}, 1000));
  rows.push_back(timedRow("Add", "OverlayInput1", {}, 0));
  rows.push_back(timedRow("Subtract", "OverlayInputAllOff", {}, 0));
  rows.push_back(timedRow("Multiply", "StartStopRecording", {}, 0));
  rows.push_back(timedRow("Divide", "FadeToBlack", {}, 1000));
  return rows;
}

std::vector<Shortcut> apcMini() {
  std::vector<Shortcut> rows;
  // Controllers 48 to 55 set the volume of inputs 1 to 8, and 56 the master: the nine faders that
  // drawApcMini draws.
  for (int i = 0; i < 8; ++i) rows.push_back(midiCcRow(48 + i, "SetVolume", std::to_string(i + 1)));
  rows.push_back(midiCcRow(56, "SetMasterVolume"));
  // Blocks of eight consecutive notes, one per input. Note 10 lies in the block starting at 8, so
  // it previews input 3. The first notes have to agree with the pad numbers in drawApcMini, or the
  // badges land on other pads.
  const struct {
    int firstNote;
    const char* fn;
  } groups[] = {{64, "Audio"}, {0, "Cut"}, {8, "PreviewInput"}, {16, "Solo"}};
  for (const auto& g : groups)
    for (int i = 0; i < 8; ++i)
      rows.push_back(midiNoteRow(g.firstNote + i, g.fn, std::to_string(i + 1)));
  rows.push_back(midiNoteRow(82, "Fade", {}, 1000));
  rows.push_back(midiNoteRow(83, "Cut"));
  rows.push_back(midiNoteRow(84, "FadeToBlack", {}, 1000));
  rows.push_back(midiNoteRow(85, "OverlayInputAllOff"));
  return rows;
}

// Uses the notes 0 to 23 once each. The highest, 23, keeps the drawing on its grid of 6 by 4; a
// note 24 would switch it to 16 columns.
std::vector<Shortcut> xkeys24() {
  std::vector<Shortcut> rows;
  for (int i = 0; i < 6; ++i) rows.push_back(midiNoteRow(i, "PreviewInput", std::to_string(i + 1)));
  for (int i = 0; i < 6; ++i) rows.push_back(midiNoteRow(6 + i, "Cut", std::to_string(i + 1)));
  for (int i = 0; i < 4; ++i)
    rows.push_back(midiNoteRow(12 + i, "OverlayInput" + std::to_string(i + 1)));
  rows.push_back(midiNoteRow(16, "OverlayInputAllOff"));
  rows.push_back(midiNoteRow(17, "FadeToBlack", {}, 1000));
  rows.push_back(midiNoteRow(18, "Cut"));
  rows.push_back(midiNoteRow(19, "Fade", {}, 500));
  rows.push_back(midiNoteRow(20, "Fade", {}, 1000));
  rows.push_back(midiNoteRow(21, "QuickPlay"));
  rows.push_back(midiNoteRow(22, "StartStopRecording"));
  rows.push_back(midiNoteRow(23, "StartStopStreaming"));
  return rows;
}

// Fills fifteen keys: F13 to F24, then F13 to F15 again with Shift. These are the combinations
// drawStreamDeck labels its keys with, and the titles are the words it prints on them.
std::vector<Shortcut> streamDeck() {
  std::vector<Shortcut> rows;
  for (int n = 1; n <= 5; ++n)
    rows.push_back(templateRow("F" + std::to_string(12 + n), "PreviewInput", std::to_string(n),
                               "PVW " + std::to_string(n)));
  for (int n = 1; n <= 5; ++n)
    rows.push_back(templateRow("F" + std::to_string(17 + n), "Cut", std::to_string(n),
                               "CUT " + std::to_string(n)));
  rows.push_back(templateRow("F23", "Cut", {}, "CUT"));
  rows.push_back(templateRow("F24", "Fade", {}, "FADE", {}, {}, 1000));
  rows.push_back(templateRow("F13", "FadeToBlack", {}, "FTB", {"Shift"}, {}, 1000));
  rows.push_back(templateRow("F14", "StartStopRecording", {}, "REC", {"Shift"}));
  rows.push_back(templateRow("F15", "StartStopStreaming", {}, "STREAM", {"Shift"}));
  return rows;
}

std::vector<Shortcut> xboxPtz() {
  static const char* const kDirections[] = {"Up",   "UpRight",  "Right", "DownRight",
                                            "Down", "DownLeft", "Left",  "UpLeft"};
  std::vector<Shortcut> rows;
  // One direction name completes both texts, so "JoystickPadUpLeft" runs "PTZMoveUpLeft". The
  // names must therefore exist in both families.
  for (const char* d : kDirections)
    rows.push_back(
        templateRow(std::string("JoystickPad") + d, std::string("PTZMove") + d, {}, {}, {}, "0.5"));
  rows.push_back(templateRow("JoystickPadCenter", "PTZMoveStop"));
  rows.push_back(joystickButtonRow(0, "Cut"));
  rows.push_back(joystickButtonRow(1, "Fade", {}, false, 500));
  rows.push_back(joystickButtonRow(2, "PreviewInputPrevious"));
  rows.push_back(joystickButtonRow(3, "PreviewInputNext"));
  // Buttons 4 and 5 have two rows each: pressing starts the zoom, and the release rows below stop
  // it.
  rows.push_back(joystickButtonRow(4, "PTZZoomOut", "0.5"));
  rows.push_back(joystickButtonRow(5, "PTZZoomIn", "0.5"));
  rows.push_back(joystickButtonRow(4, "PTZZoomStop", {}, true));
  rows.push_back(joystickButtonRow(5, "PTZZoomStop", {}, true));
  rows.push_back(joystickButtonRow(9, "PTZHome"));
  return rows;
}

}  // namespace

// These texts serve as keys: importJson accepts a file's "display" only if it is listed here, and
// kindOf compares against the same spellings. A changed spelling has to be changed in the built-in
// templates and in kNameKinds too.
const QStringList& templateDisplayKinds() {
  static const QStringList kinds = {"Keyboard",
                                    "ShuttlePro v2",
                                    "LaunchControlXL",
                                    "AKAI APC40 MKII",
                                    "Joystick / XBOX Controller",
                                    "X-keys / MIDI Note",
                                    "MIDI ControlChange",
                                    "AKAI APC Mini",
                                    "X-keys Video Switcher Kit",
                                    "X-keys XKE-64 Replay v3",
                                    "X-keys XKE-64 Replay",
                                    "Stream Deck 15"};
  return kinds;
}

std::vector<ShortcutTemplate> builtinTemplates() {
  return {{"Default Keyboard", "Keyboard", defaultKeyboard},
          {"Numeric Keypad", "Keyboard", numericKeypad},
          {"Audio AKAI APC Mini", "AKAI APC Mini", apcMini},
          {"X-Keys 24", "X-keys / MIDI Note", xkeys24},
          {"Stream Deck 15", "Stream Deck 15", streamDeck},
          {"PTZ Joystick - XBOX Controller", "Joystick / XBOX Controller", xboxPtz}};
}

// Returned by reference so that an import can append. An append may move the elements, so no
// reference or iterator to one should be kept across it.
std::vector<ShortcutTemplate>& importedTemplates() {
  static std::vector<ShortcutTemplate> imported;
  return imported;
}

std::vector<ShortcutTemplate> shortcutTemplates() {
  std::vector<ShortcutTemplate> list;
  // Reads the store when build is called, not when the catalogue is made, and passes the settings'
  // rows on with their own ids.
  list.push_back({"Current", "Keyboard", [] { return Store::get().settings.shortcuts; }});
  // The built-in list is a temporary and may be moved from; the imported templates are copied,
  // since their list has to stay whole.
  for (ShortcutTemplate& t : builtinTemplates()) list.push_back(std::move(t));
  for (const ShortcutTemplate& t : importedTemplates()) list.push_back(t);
  // Starting at the second element keeps "Current" in front whatever the names are. Names that
  // compare equal may come out in either order.
  std::sort(list.begin() + 1, list.end(), [](const ShortcutTemplate& a, const ShortcutTemplate& b) {
    return QString::localeAwareCompare(a.name, b.name) < 0;
  });
  return list;
}

}  // namespace brv
