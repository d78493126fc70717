// The shortcuts, activators, scripts and alerts of the application settings:
// the bindings of keys, MIDI controls, gamepads and surface buttons to named
// functions, the MIDI feedback rules, the stored scripts and the status
// alerts.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "state/call_origin.h"
#include "state/json_map.h"

namespace brv {

// The MIDI message that triggers a shortcut. A `midi` value read from a
// document starts from these values.
struct ShortcutMidi {
  int channel = 1;
  int note = 0;               // note or controller number
  std::string type = "Note";  // "Note" or "ControlChange"

  bool operator==(const ShortcutMidi&) const = default;
};

// One binding that runs a named function. A new shortcut and an element read
// from a document start from these values; the optionals are written only
// when they hold a value.
struct Shortcut {
  std::string id;
  std::string key;  // the key or control that triggers it
  std::vector<std::string> modifiers;
  std::optional<std::string> colour;
  std::optional<std::string> image;
  std::optional<int> button;
  std::string fn;  // the function it runs, with its parameters below
  std::string input;
  std::string value;
  double duration = 0;
  bool assignToInputNumber = false;
  std::string title;
  std::string description1;
  std::string description2;
  std::string display = "Default";
  bool local = false;
  bool showInWeb = true;
  bool showInTelestrator = false;
  bool disabled = false;
  std::vector<std::string> extraKeys;
  std::optional<ShortcutMidi> midi;
  int mix = 0;  // 0 and 1: main mix; n > 1 sends "Mix" n - 1
  // Who made it: one a remote caller brought in runs as that caller's call
  // would (local-only functions and file paths held to its rules).
  CallOrigin origin{};

  bool operator==(const Shortcut&) const = default;
};

// One MIDI feedback rule that follows an activator event of an input.
struct Activator {
  std::string id;
  std::string control = "Note";
  int channel = 1;
  int noteFrom = 0;
  int noteTo = 0;
  std::string event;
  std::string input;
  std::string type;
  double value = 0;
  bool local = false;
  std::string device;
  // Who made it (it sends MIDI only, and runs no function).
  CallOrigin origin{};

  bool operator==(const Activator&) const = default;
};

// One user script; JavaScript when its first line is "// js". A disabled
// script does not run (the operator refused a production's own scripts).
struct Script {
  std::string id;
  std::string name;
  std::string code;
  bool local = false;
  bool disabled = false;
  // Who made it: the calls of one a remote caller brought in run as that
  // caller's would.
  CallOrigin origin{};

  bool operator==(const Script&) const = default;
};

struct AlertsSettings {
  bool volume = false;  // alert when the volume stays below volumeDb for volumeSeconds
  double volumeDb = -20;
  double volumeSeconds = 5;
  bool ftb = false;
  bool noRecording = false;

  bool operator==(const AlertsSettings&) const = default;
};

// The first shortcut bound to a control (its `key` and `modifiers`, the
// modifiers in any order), or for a MIDI control (`midi` set) the first
// whose MIDI record has its type and note and its channel or channel 0.
// -1 when none is.
int shortcutForControl(const std::vector<Shortcut>& list, const std::string& key,
                       const std::vector<std::string>& modifiers, const ShortcutMidi* midi);
// The first activator that lights the MIDI control: its control type, its
// channel and its note within noteFrom..noteTo. -1 when none does.
int activatorForControl(const std::vector<Activator>& list, const ShortcutMidi& midi);

void to_json(json& j, const ShortcutMidi& r);
void from_json(const json& j, ShortcutMidi& r);
void to_json(json& j, const Shortcut& r);
void from_json(const json& j, Shortcut& r);
void to_json(json& j, const Activator& r);
void from_json(const json& j, Activator& r);
void to_json(json& j, const Script& r);
void from_json(const json& j, Script& r);
void to_json(json& j, const AlertsSettings& r);
void from_json(const json& j, AlertsSettings& r);

}  // namespace brv
