/*
 * Converts a stored shortcut into a draft the editor can work on, and back. openShortcutDraft()
 * pulls the gamepad button and the MIDI values out of the record into draft fields,
 * savedShortcut() folds them in again, and storeShortcut() puts the result into the settings. The
 * two conversions mirror each other, so a change to what one takes out needs the matching change
 * in the other.
 */
#include "control/editors/shortcut_draft.h"

#include <QRegularExpression>
#include <QString>
#include <algorithm>
#include <climits>

#include "app/store.h"
#include "control/shortcuts/key_names.h"
#include "engine/catalog/function_catalog.h"
#include "state/defaults.h"

namespace brv {

namespace {

// A decimal number that fits an int, else -1.
int smallNumber(const std::string& digits) {
  // Nine digits reach at most 999999999, which fits a 32-bit int, so stoi cannot throw; longer
  // numbers count as invalid.
  if (!isDigitsOnly(digits) || digits.size() > 9) return -1;
  return std::stoi(digits);
}

}  // namespace

bool isMidiKey(const std::string& key) {
  return key == "MIDINoteOn" || key == "MIDINoteOff" || key == "MIDIControlChange";
}

bool isGamepadButtonKey(const std::string& key) {
  return key == "JoystickButtonDown" || key == "JoystickButtonUp";
}

bool isInputSpecial(const std::string& input) {
  return input.empty() || input == "Output" || input == "Dynamic1" || input == "Dynamic2" ||
         input == "Dynamic3" || input == "Dynamic4";
}

bool isDigitsOnly(const std::string& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(),
                                      [](unsigned char c) { return c >= '0' && c <= '9'; });
}

// Fixed words are recognised before the store is asked: "active" and "-1" become "Output",
// "dynamic2" becomes "Dynamic2", and "0" or "preview" become empty. An input the store cannot
// resolve is returned as stored, so the reference is not lost.
std::string editorInput(const std::string& stored, Store& store) {
  const QString text = QString::fromStdString(stored).trimmed();
  if (text.isEmpty() || text == "0" || text.compare("preview", Qt::CaseInsensitive) == 0) return {};
  static const QRegularExpression output("^(output|active|-1)$",
                                         QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression dynamic("^dynamic([1-4])$",
                                          QRegularExpression::CaseInsensitiveOption);
  if (output.match(text).hasMatch()) return "Output";
  if (const auto m = dynamic.match(text); m.hasMatch())
    return "Dynamic" + m.captured(1).toStdString();
  if (const InputState* input = std::as_const(store).resolve(stored)) return input->key;
  return stored;
}

std::vector<std::string> orderedModifiers(std::vector<std::string> modifiers) {
  static const std::vector<std::string> order = {"Ctrl", "Shift", "Alt", "Meta"};
  auto rank = [](const std::string& name) {
    const auto it = std::find(order.begin(), order.end(), name);
    // An unknown name gets rank 4 and goes last; the stable sort keeps such names in their given
    // order.
    return static_cast<int>(it - order.begin());
  };
  std::stable_sort(modifiers.begin(), modifiers.end(),
                   [&](const std::string& a, const std::string& b) { return rank(a) < rank(b); });
  return modifiers;
}

ShortcutDraft openShortcutDraft(const std::vector<Shortcut>& list, const std::string& id,
                                Store& store) {
  ShortcutDraft draft;
  const auto it = id.empty() ? list.end()
                             : std::find_if(list.begin(), list.end(),
                                            [&](const Shortcut& s) { return s.id == id; });
  if (it != list.end()) {
    draft.found = true;
    draft.record = *it;
    Shortcut& r = draft.record;
    if (isGamepadButtonKey(r.key)) {
      // A number at the front of extraKeys wins over the button field. It must be read before the
      // digit entries are erased below: {"3", "A"} gives button 3 and leaves {"A"}, and
      // savedShortcut() puts "3" back in front.
      const int first = r.extraKeys.empty() ? -1 : smallNumber(r.extraKeys.front());
      if (first >= 0)
        draft.gamepadButton = first;
      else if (r.button && *r.button >= 0)
        draft.gamepadButton = *r.button;
    }
    std::erase_if(r.extraKeys, [](const std::string& k) { return isDigitsOnly(k); });
    r.input = editorInput(r.input, store);
  } else {
    draft.record.id = uid();
    draft.record.key = "A";
    draft.record.duration = 1000;
  }
  draft.record.modifiers = matchModifiers(draft.record.modifiers);
  if (draft.record.midi) {
    // Stored values outside the range are pulled to its ends, so a note of 200 opens as 127.
    draft.midiChannel = std::clamp(draft.record.midi->channel, 0, 16);
    draft.midiNote = std::clamp(draft.record.midi->note, 0, 127);
    draft.midiType = draft.record.midi->type;
  }
  return draft;
}

// Works on a copy, so the draft stays usable. Fields that do not apply to the chosen function or
// key are reset: mix, the modifiers of MIDI and gamepad keys, and the MIDI part of other keys.
Shortcut savedShortcut(const ShortcutDraft& draft, Store& store) {
  Shortcut s = draft.record;
  if (!functionTakesMix(s.fn)) s.mix = 0;
  const bool midiKey = isMidiKey(s.key);
  const bool gamepadKey = isGamepadButtonKey(s.key);
  if (midiKey || gamepadKey) s.modifiers.clear();
  if (!isInputSpecial(s.input)) {
    // The exact key is tried before the looser resolve(). An input neither finds keeps its text;
    // one that is found is stored by number or by key, as assignToInputNumber says.
    const InputState* input = std::as_const(store).input(s.input);
    if (!input) input = std::as_const(store).resolve(s.input);
    if (input) s.input = s.assignToInputNumber ? std::to_string(input->number) : input->key;
  }
  if (gamepadKey) s.extraKeys.insert(s.extraKeys.begin(), std::to_string(draft.gamepadButton));
  if (midiKey)
    s.midi = ShortcutMidi{draft.midiChannel, draft.midiNote,
                          s.key == "MIDIControlChange" ? "ControlChange" : "Note"};
  else
    s.midi.reset();
  return s;
}

// Matches by id: a known shortcut is replaced in place and keeps its position in the list, a new
// one goes to the end.
void storeShortcut(const Shortcut& record, Store& store) {
  store.updateSettings([&record](AppSettings& settings) {
    auto& list = settings.shortcuts;
    const auto it = std::find_if(list.begin(), list.end(),
                                 [&](const Shortcut& s) { return s.id == record.id; });
    if (it != list.end())
      *it = record;
    else
      list.push_back(record);
  });
}

}  // namespace brv
