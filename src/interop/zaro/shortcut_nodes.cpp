/*
 * Translates single Shortcut and InputTrigger elements to and from the settings' structures, and
 * builds signatures for comparing them. Reading fills a structure and replaces missing values with
 * defaults. Writing goes into an element supplied by the caller, either a copy of an existing one
 * or the result of defaultShortcutNode, and leaves children it does not know in place. The two
 * directions mirror each other in the shifted mix and MIDI channel numbers, the inverted flags and
 * the input lookup, so a change to one side needs the matching change on the other.
 */
#include "interop/zaro/shortcut_nodes.h"

#include <algorithm>
#include <climits>

#include "state/defaults.h"
#include "interop/zaro/conversions.h"
#include "interop/zaro/net_text.h"

namespace brv::zaro {

namespace {

// Clearing selfClosing makes an element without text come out as an opening and a closing tag, not
// as one empty-element tag.
XNode textNode(const QString& name, const QString& text) {
  XNode node;
  node.name = name;
  node.text = text;
  node.selfClosing = false;
  return node;
}

// A decimal integer that fits 32 bits, else 0.
int intOf(const QString& text) {
  bool ok = false;
  const int value = text.toInt(&ok);
  return ok ? value : 0;
}

// A missing key and the nil key both mean that no input is assigned.
bool isNil(const QString& key) { return key.isEmpty() || key == kNilKey; }

}  // namespace

// Builds the complete set of children in a fixed order, so that the writers find places to fill
// in. The ID is new at each call; shortcutToNode replaces it when the shortcut has its own.
XNode defaultShortcutNode(const QString& name) {
  // A trigger has two more children than a shortcut: TriggerTime just before Delay, and Trigger at
  // the end.
  const bool trigger = name == QLatin1String("InputTrigger");
  XNode node;
  node.name = name;
  node.selfClosing = false;
  auto add = [&node](const QString& n, const QString& t) {
    node.children.push_back(textNode(n, t));
  };
  add("DisplayType", "Default");
  add("ID", q(uid()));
  add("GetInputByNumber", "false");
  add("Disabled", "false");
  add("ControllerHidden", "false");
  add("TelestratorVisible", "false");
  XNode value;
  value.name = QStringLiteral("Value");
  node.children.push_back(value);  // an empty-element tag
  add("SelectedIndex", "-1");
  add("ExpandedKey", "None");
  add("Key", "None");
  add("Function", "");
  add("Duration", "500");
  XNode input = textNode("Input", "");
  input.children.push_back(textNode("Key", kNilKey));
  input.children.push_back(textNode("Number", "0"));
  node.children.push_back(input);
  add("Mix", "0");
  add("ReplayChannel", "Current");
  add("MIDIChannel", "0");
  add("MIDINote", "0");
  add("MIDIValue", "0");
  add("MIDIValueEnabled", "false");
  add("MIDIValueType", "Default");
  add("JSIndex", "0");
  add("JSButton", "0");
  add("JSPressureEnabled", "false");
  if (trigger) add("TriggerTime", "0");
  add("Delay", "0");
  if (trigger) add("Trigger", "OnTransitionIn");
  return node;
}

// Splits a key text into one key and its modifiers. Of several words that are not modifiers the
// last one wins, and "None" or empty text leaves both results empty.
void parseKeyText(const QString& text, std::string& key, std::vector<std::string>& modifiers) {
  key.clear();
  modifiers.clear();
  // Two spellings are accepted: "Ctrl+Shift+S" is split at the plus signs, "S, Shift, Control" at
  // the commas. A comma followed by a space rules out the plus form.
  const bool plus = text.contains(QLatin1Char('+')) && !text.contains(QLatin1String(", "));
  for (const QString& raw : text.split(plus ? QLatin1Char('+') : QLatin1Char(','))) {
    const QString part = raw.trimmed();
    if (part.isEmpty() || part == QLatin1String("None")) continue;
    if (part == QLatin1String("Control") || part == QLatin1String("Ctrl"))
      modifiers.push_back("Ctrl");
    else if (part == QLatin1String("Shift"))
      modifiers.push_back("Shift");
    else if (part == QLatin1String("Alt"))
      modifiers.push_back("Alt");
    else
      key = part.toStdString();
  }
}

namespace {

// A remote caller's shortcut or trigger names its author in an element of
// this program's own, which the other program passes over: the operator's
// import of the file keeps it a remote caller's.
const QString kOriginElement = QStringLiteral("BrivaneOrigin");

// A missing or blank element means a local author.
CallOrigin originFromNode(const XNode& node) {
  const QString text = node.childText(kOriginElement).trimmed();
  return text.isEmpty() ? CallOrigin::Local : CallOrigin::fromName(text.toStdString());
}

// A local author adds no element, so ordinary files do not gain one. Where one already exists it
// is blanked, which reads back as local; leaving the old name would keep the shortcut marked as
// remote.
void originToNode(XNode& node, CallOrigin origin) {
  if (origin.remote() || node.child(kOriginElement))
    node.setChildText(kOriginElement,
                      origin.remote() ? QString::fromLatin1(origin.name()) : QString());
}

}  // namespace

// Finds the input's key. Without a number map, as for triggers, only the Key element counts. With
// one, Key wins unless GetInputByNumber is set; then Number is looked up, and Key is the fallback.
// With GetInputByNumber true, Number 2 and a map from "2" to "abc", the result is "abc" whatever
// Key says.
std::string inputFromNode(const XNode& node, const KeyByNumber* numberToKey) {
  const XNode* input = node.child(QStringLiteral("Input"));
  if (!input) return {};
  const QString k = input->childText(QStringLiteral("Key"));
  if (!numberToKey) return isNil(k) ? std::string() : k.toStdString();
  if (!isNil(k) && !toBool(node.childText(QStringLiteral("GetInputByNumber")), false))
    return k.toStdString();
  const auto it = numberToKey->find(input->childText(QStringLiteral("Number")));
  if (it != numberToKey->end()) return it->second;
  return isNil(k) ? std::string() : k.toStdString();
}

void inputToNode(XNode& node, const std::string& inputKey, const NumberByKey& keyToNumber) {
  XNode& input = node.ensure(QStringLiteral("Input"));
  const QString key = inputKey.empty() ? kNilKey : q(inputKey);
  if (input.childText(QStringLiteral("Key"), QString()) != key ||
      !input.child(QStringLiteral("Key")))
    input.setChildText(QStringLiteral("Key"), key);
  // A key that has no entry in the map is written with Number 0, the same as in a default element.
  const auto it = keyToNumber.find(inputKey);
  const QString number = QString::number(it == keyToNumber.end() ? 0 : it->second);
  if (input.childText(QStringLiteral("Number"), QString()) != number ||
      !input.child(QStringLiteral("Number")))
    input.setChildText(QStringLiteral("Number"), number);
}

Shortcut shortcutFromNode(const XNode& node, const KeyByNumber& numberToKey) {
  Shortcut s;
  s.id = node.childText(QStringLiteral("ID")).toStdString();
  // An element without an ID gets a random one, so reading it twice gives two different IDs.
  if (s.id.empty()) s.id = uid();
  s.fn = node.childText(QStringLiteral("Function")).toStdString();
  s.value = node.childText(QStringLiteral("Value")).toStdString();
  s.duration = toDouble(node.childText(QStringLiteral("Duration")), 0);
  s.input = inputFromNode(node, &numberToKey);
  s.assignToInputNumber = toBool(node.childText(QStringLiteral("GetInputByNumber")), false);
  s.showInWeb = !toBool(node.childText(QStringLiteral("ControllerHidden")), false);
  s.disabled = toBool(node.childText(QStringLiteral("Disabled")), false);
  const int m = intOf(node.childText(QStringLiteral("Mix")));
  // Mix numbers are shifted by one: 1 in the file becomes 2 here, and 0, negative or unreadable
  // text becomes 0. The value 1 is therefore never read from a file.
  s.mix = m >= 1 ? m + 1 : 0;
  const QString display = node.childText(QStringLiteral("DisplayType"));
  s.display = display.isEmpty() ? "Default" : display.toStdString();
  // ExpandedKey is used only when Key is missing, empty or "None".
  QString keyText = node.childText(QStringLiteral("Key"));
  if (keyText.isEmpty() || keyText == QLatin1String("None"))
    keyText = node.childText(QStringLiteral("ExpandedKey"));
  parseKeyText(keyText, s.key, s.modifiers);
  const int note = intOf(node.childText(QStringLiteral("MIDINote")));
  const int channel = intOf(node.childText(QStringLiteral("MIDIChannel")));
  // Any one of three signs makes it a MIDI shortcut: a key starting with "MIDI", a note of at
  // least 1, or a channel of at least 1. Note 0 on channel 0 is recognised only by its key.
  if (s.key.rfind("MIDI", 0) == 0 || note >= 1 || channel >= 1) {
    ShortcutMidi midi;
    // The file counts channels from 0, the settings from 1, and the result is kept within 1 to 16:
    // 0 gives 1, 15 and 20 give 16, -3 gives 1.
    midi.channel = channel < 0 ? 1 : std::min(channel, 15) + 1;
    midi.note = note;
    // A note or channel without a key name is taken as a note-on message. This must come before
    // the type is derived from the key.
    if (s.key.empty()) s.key = "MIDINoteOn";
    midi.type = s.key == "MIDIControlChange" ? "ControlChange" : "Note";
    s.midi = midi;
  }
  if (const XNode* title = node.child(QStringLiteral("Title"))) s.title = title->text.toStdString();
  if (const XNode* colour = node.child(QStringLiteral("Colour")); colour && !colour->text.isEmpty())
    s.colour = hexFromHtml(colour->text).toStdString();
  s.origin = originFromNode(node);
  return s;
}

namespace {

std::vector<std::string> sortedUnique(std::vector<std::string> list) {
  std::sort(list.begin(), list.end());
  list.erase(std::unique(list.begin(), list.end()), list.end());
  return list;
}

bool has(const std::vector<std::string>& list, const char* word) {
  return std::find(list.begin(), list.end(), word) != list.end();
}

}  // namespace

void shortcutToNode(XNode& node, const Shortcut& s, const NumberByKey& keyToNumber) {
  // A shortcut without an ID leaves the element's ID alone.
  if (!s.id.empty() && q(s.id) != node.childText(QStringLiteral("ID")))
    node.setChildText(QStringLiteral("ID"), q(s.id));
  putText(node, QStringLiteral("DisplayType"),
          s.display.empty() ? QStringLiteral("Default") : q(s.display));
  putText(node, QStringLiteral("GetInputByNumber"), xsBool(s.assignToInputNumber));
  putText(node, QStringLiteral("ControllerHidden"), xsBool(!s.showInWeb));
  putText(node, QStringLiteral("Disabled"), xsBool(s.disabled));
  putText(node, QStringLiteral("Value"), q(s.value));

  // The text is the key followed by Shift, Control and Alt in that order, for example "S, Shift,
  // Control". Meta is written as Control, and MIDI shortcuts carry no modifiers.
  QString wanted = s.key.empty() ? QStringLiteral("None") : q(s.key);
  if (!s.midi) {
    if (has(s.modifiers, "Shift")) wanted += QLatin1String(", Shift");
    if (has(s.modifiers, "Ctrl") || has(s.modifiers, "Meta")) wanted += QLatin1String(", Control");
    if (has(s.modifiers, "Alt")) wanted += QLatin1String(", Alt");
  }
  std::string presentKey;
  std::vector<std::string> presentMods;
  // The present text is parsed before comparing, so "S, Control, Shift" and "Ctrl+Shift+S" count
  // as equal to the same shortcut and the file keeps its own spelling.
  parseKeyText(node.childText(QStringLiteral("Key")), presentKey, presentMods);
  std::sort(presentMods.begin(), presentMods.end());
  std::vector<std::string> mods = s.modifiers;
  // Turning Meta into Ctrl can leave Ctrl in the list twice, so the duplicates are removed before
  // the comparison.
  for (std::string& m : mods)
    if (m == "Meta") m = "Ctrl";
  mods = sortedUnique(mods);
  const bool same = presentKey == s.key && (s.midi || presentMods == mods);
  if (!same) node.setChildText(QStringLiteral("Key"), wanted);

  putText(node, QStringLiteral("Function"), q(s.fn));
  putTextF(node, QStringLiteral("Duration"), s.duration);
  inputToNode(node, s.input, keyToNumber);
  // Undoes the shift made when reading: mix 3 is written as 2, and 0 or 1 as 0. An element without
  // Mix gets one only when the mix is above 1.
  if (s.mix > 1 || node.child(QStringLiteral("Mix")))
    putText(node, QStringLiteral("Mix"), QString::number(s.mix >= 2 ? s.mix - 1 : 0));
  if (s.midi) {
    // Back to counting from 0: channel 16 is written as 15, channel 1 as 0.
    putText(node, QStringLiteral("MIDIChannel"),
            QString::number(s.midi->channel >= 2 ? s.midi->channel - 1 : 0));
    putText(node, QStringLiteral("MIDINote"), QString::number(s.midi->note));
  }
  originToNode(node, s.origin);
}

InputTrigger triggerFromNode(const XNode& node) {
  InputTrigger t;
  t.trigger = node.childText(QStringLiteral("Trigger")).toStdString();
  t.function = node.childText(QStringLiteral("Function")).toStdString();
  // Passing no number map means that the trigger's Number and GetInputByNumber are ignored.
  t.input = inputFromNode(node, nullptr);
  t.duration = toDouble(node.childText(QStringLiteral("Duration")), 0);
  t.delay = toDouble(node.childText(QStringLiteral("Delay")), 0);
  t.value = node.childText(QStringLiteral("Value")).toStdString();
  const int m = intOf(node.childText(QStringLiteral("Mix")));
  t.mix = m >= 1 ? m + 1 : 0;
  t.enabled = !toBool(node.childText(QStringLiteral("Disabled")), false);
  t.origin = originFromNode(node);
  return t;
}

void triggerToNode(XNode& node, const InputTrigger& t, const NumberByKey& keyToNumber) {
  putText(node, QStringLiteral("Disabled"),
          t.enabled ? QStringLiteral("false") : QStringLiteral("true"));
  putText(node, QStringLiteral("Value"), q(t.value));
  putText(node, QStringLiteral("Function"), q(t.function));
  putTextF(node, QStringLiteral("Duration"), t.duration);
  // "Self" is written like an empty input, with the nil key, so reading the element back gives an
  // empty input and not "Self".
  inputToNode(node, t.input == "Self" ? std::string() : t.input, keyToNumber);
  putText(node, QStringLiteral("Mix"), QString::number(t.mix >= 2 ? t.mix - 1 : 0));
  putTextF(node, QStringLiteral("Delay"), t.delay);
  putText(node, QStringLiteral("Trigger"), q(t.trigger));
  originToNode(node, t.origin);
}

// Shortcuts with equal signatures count as the same when arrays are compared. Modifiers are sorted
// and mixes 0 and 1 both become 0, so these differences do not matter. ID, title, colour and the
// local flag are left out; writeShortcutArray compares the origin separately.
std::string shortcutSig(const Shortcut& s) {
  std::vector<std::string> mods = s.modifiers;
  std::sort(mods.begin(), mods.end());
  // Null keeps the MIDI position in the array filled, so a shortcut without MIDI data differs from
  // one that has it.
  json midi = nullptr;
  if (s.midi) midi = *s.midi;
  const json sig =
      json::array({s.key, mods, s.fn, s.input, s.value, s.duration, s.assignToInputNumber,
                   s.showInWeb, s.display, midi, s.disabled, s.mix < 2 ? 0 : s.mix});
  return sig.dump();
}

// Takes in whatever to_json writes for a trigger, with no sorting or folding of values here, so a
// field added to that conversion also becomes part of the comparison.
std::string triggerSig(const InputTrigger& t) {
  json j;
  to_json(j, t);
  return j.dump();
}

}  // namespace brv::zaro
