// The texts of a template picture: the identity of a shortcut's control and
// its legend line.
#include <QRegularExpression>
#include <algorithm>
#include <map>

#include "app/store.h"
#include "control/editors/function_help.h"
#include "control/editors/key_display.h"
#include "control/editors/shortcut_draft.h"
#include "control/editors/template_drawing.h"
#include "control/shortcuts/key_names.h"
#include "engine/catalog/function_catalog.h"

namespace brv {

namespace {

// Left and right variants of a key name and the word forms show on one cap.
const std::string& normalisedKey(const std::string& key) {
  // The result refers either to this static table or to the caller's own string, so the argument
  // must outlive it. With "LShiftKey" and "RShiftKey" both giving "ShiftKey", controlId puts the
  // two keys under one number.
  static const std::map<std::string, std::string> table = {{"LShiftKey", "ShiftKey"},
                                                           {"RShiftKey", "ShiftKey"},
                                                           {"Shift", "ShiftKey"},
                                                           {"LControlKey", "ControlKey"},
                                                           {"RControlKey", "ControlKey"},
                                                           {"Control", "ControlKey"},
                                                           {"LMenu", "Menu"},
                                                           {"RMenu", "Menu"},
                                                           {"Alt", "Menu"},
                                                           {"Return", "Enter"}};
  const auto it = table.find(key);
  return it == table.end() ? key : it->second;
}

// The first extra key as a gamepad button number when it is one, else 0
// (also when it is too large for an int).
int gamepadButton(const Shortcut& s) {
  if (s.extraKeys.empty() || !isDigitsOnly(s.extraKeys.front())) return 0;
  bool ok = false;
  const int n = QString::fromStdString(s.extraKeys.front()).toInt(&ok);
  return ok ? n : 0;
}

bool isTransition(const QString& fn) { return kTransitionNames.contains(fn); }

QString controlText(const Shortcut& s) {
  if (isMidiKey(s.key)) {
    // Without MIDI data there is no number to print, so the raw key name stands in for the
    // control.
    if (!s.midi) return QString::fromStdString(s.key);
    const char* kind = s.key == "MIDIControlChange" ? "CC"
                       : s.key == "MIDINoteOff"     ? "Note Off"
                                                    : "Note";
    // Channel 0 is left out of the text: controller 7 on channel 2 reads "MIDI CC 7 (Ch 2)", on
    // channel 0 just "MIDI CC 7".
    return QString("MIDI %1 %2%3")
        .arg(kind)
        .arg(s.midi->note)
        .arg(s.midi->channel != 0 ? QString(" (Ch %1)").arg(s.midi->channel) : QString());
  }
  if (isGamepadButtonKey(s.key))
    return QString("Joystick Button %1%2")
        .arg(gamepadButton(s))
        .arg(s.key == "JoystickButtonUp" ? " Up" : "");
  return shortcutLabel(s.modifiers, keyDisplayName(s.key), "+");
}

QString inputText(const Shortcut& s, const QString& fn) {
  // The anchors make the whole name count: "Stinger2" and "OverlayInput1In" match, "Stinger12"
  // does not.
  static const QRegularExpression previewFunctions(
      "^(Cut|Stinger\\d|QuickPlay|OverlayInput\\d(In)?)$");
  static const QRegularExpression number("^\\d+$");
  QString text;
  if (s.input.empty()) {
    // Other functions without an input keep an empty text, which templateLegendText then leaves
    // out.
    if (isTransition(fn) || previewFunctions.match(fn).hasMatch()) text = "Preview";
  } else if (isDigitsOnly(s.input)) {
    text = QString::fromStdString(s.input);
  } else if (const InputState* in = std::as_const(Store::get()).input(s.input)) {
    text = QString::number(in->number);
  } else {
    text = QString::fromStdString(s.input);
  }
  // Tested after the lookup, so typed digits and the number of a resolved input both get the
  // suffix ("3 Input"), while "Preview" or an unresolved name stays as it is.
  if (number.match(text).hasMatch()) text += " Input";
  return text;
}

}  // namespace

// The channel and the press or release direction are not part of the identity, so note 60 gives
// "note:60" for note on and note off on any channel. The legend text still tells them apart.
QString controlId(const Shortcut& s) {
  if (s.key == "MIDINoteOn" || s.key == "MIDINoteOff")
    return QString("note:%1").arg(s.midi ? s.midi->note : -1);
  if (isGamepadButtonKey(s.key)) return QString("btn:%1").arg(gamepadButton(s));
  if (s.key == "MIDIControlChange") return QString("cc:%1").arg(s.midi ? s.midi->note : -1);
  // 11 is the length of "JoystickPad", so "JoystickPadUpLeft" becomes "pad:UpLeft".
  if (s.key.rfind("JoystickPad", 0) == 0) return "pad:" + QString::fromStdString(s.key.substr(11));
  // A sorted copy makes the stored order irrelevant: Shift, Control and Control, Shift with F13
  // both give "key:Control+Shift+F13".
  std::vector<std::string> modifiers = s.modifiers;
  std::sort(modifiers.begin(), modifiers.end());
  QString id = "key:";
  for (const std::string& m : modifiers) id += QString::fromStdString(m) + "+";
  return id + QString::fromStdString(normalisedKey(s.key));
}

QString templateLegendText(const Shortcut& s) {
  const QString fn = QString::fromStdString(s.fn);
  QStringList parts{fn};
  if (const QString input = inputText(s, fn); !input.isEmpty()) parts << input;
  if (!s.value.empty()) parts << '"' + QString::fromStdString(s.value) + '"';
  // A mix below 2 is not shown, even for a function that takes one.
  if (s.mix >= 2 && functionTakesMix(s.fn)) parts << QString("Mix %1").arg(s.mix);
  static const QRegularExpression timed("^(Cut|Stinger\\d|FadeToBlack)$");
  QString duration;
  // The duration is kept in milliseconds and printed in seconds without trailing zeros: 1500 gives
  // " (1.5s)", 1000 gives " (1s)". Zero prints nothing.
  if (s.duration != 0 && (isTransition(fn) || timed.match(fn).hasMatch()))
    duration = QString(" (%1s)").arg(s.duration / 1000.0, 0, 'g', -1);
  return controlText(s) + "  " + parts.join(' ') + duration;
}

}  // namespace brv
