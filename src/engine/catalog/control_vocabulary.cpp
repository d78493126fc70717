/*
 * Builds the two fixed name lists, each on the first call that asks for it, and hands out
 * references to them. Each builder appends literal names and generated runs to one vector, so the
 * order of its statements is the order in which the names are offered. The finished list sits in a
 * function-local static, which C++ initialises once even when several threads make the first call
 * together.
 */
#include "engine/catalog/control_vocabulary.h"

#include <initializer_list>

#include "engine/catalog/name_lists.h"

namespace brv {

namespace {

using namelists::add;
using namelists::Names;
using namelists::numbered;

// prefix + letter + suffix for each capital letter from `first` to `last`.
void lettered(Names& out, const std::string& prefix, char first, char last,
              const std::string& suffix = {}) {
  // Both ends are included, so 'A' to 'G' gives seven names, and a first letter after the last one
  // gives none. An empty prefix gives the bare letters.
  for (char c = first; c <= last; ++c) out.push_back(prefix + c + suffix);
}

// Center comes first, then the directions run clockwise from Up. The pad and both sticks take this
// order, so moving an entry here reorders 27 shortcut names.
const char* const kStickDirections[] = {"Center", "Up",       "UpRight", "Right", "DownRight",
                                        "Down",   "DownLeft", "Left",    "UpLeft"};

Names buildShortcutKeys() {
  Names n;
  add(n, {"None",     "Cancel",     "Back",  "Tab",         "LineFeed", "Clear",  "Enter",
          "ShiftKey", "ControlKey", "Menu",  "Pause",       "CapsLock", "Escape", "Space",
          "PageUp",   "PageDown",   "End",   "Home",        "Left",     "Up",     "Right",
          "Down",     "Select",     "Print", "PrintScreen", "Insert",   "Delete", "Help"});
  numbered(n, "D", 0, 9);
  lettered(n, "", 'A', 'Z');
  add(n, {"LWin", "RWin", "Apps", "Sleep"});
  numbered(n, "NumPad", 0, 9);
  add(n, {"Multiply", "Add", "Separator", "Subtract", "Decimal", "Divide"});
  numbered(n, "F", 1, 24);
  add(n, {"NumLock",
          "Scroll",
          "LShiftKey",
          "RShiftKey",
          "LControlKey",
          "RControlKey",
          "LMenu",
          "RMenu",
          "BrowserBack",
          "BrowserForward",
          "BrowserRefresh",
          "BrowserStop",
          "BrowserSearch",
          "BrowserFavorites",
          "BrowserHome",
          "VolumeMute",
          "VolumeDown",
          "VolumeUp",
          "MediaNextTrack",
          "MediaPreviousTrack",
          "MediaStop",
          "MediaPlayPause",
          "LaunchMail",
          "SelectMedia",
          "LaunchApplication1",
          "LaunchApplication2",
          "OemSemicolon",
          "OemPlus",
          "Oemcomma",
          "OemMinus",
          "OemPeriod",
          "OemQuestion",
          "OemTilde",
          "OemOpenBrackets",
          "OemPipe",
          "OemCloseBrackets",
          "OemQuotes",
          "OemBackslash",
          "Play",
          "Zoom",
          "OemClear",
          "KeyCode",
          "Shift",
          "Control",
          "Alt"});
  numbered(n, "SurfaceF", 1, 4);
  add(n, {"MIDINoteOn", "MIDINoteOff", "MIDIControlChange"});
  add(n, {"JoystickButtonDown", "JoystickButtonUp"});
  // Nine names, JoystickPadCenter to JoystickPadUpLeft. The std::string around the first literal
  // is needed, as two char pointers cannot be added.
  for (const char* direction : kStickDirections)
    n.push_back(std::string("JoystickPad") + direction);
  // The stick's letter ends the name: JoystickCenterA to JoystickUpLeftA, then the same nine for
  // B.
  for (const char* stick : {"A", "B"})
    for (const char* direction : kStickDirections)
      n.push_back(std::string("Joystick") + direction + stick);
  add(n, {"JoystickZStopA", "JoystickZInA", "JoystickZOutA", "JoystickZStopB", "JoystickZInB",
          "JoystickZOutB"});
  add(n, {"StreamDeckButtonDown", "StreamDeckButtonUp", "StreamDeckTap", "StreamDeckDialDown",
          "StreamDeckDialUp", "StreamDeckDialRotate"});
  add(n, {"Voice", "ReplayBase"});
  lettered(n, "Replay", 'A', 'O');
  add(n, {"Modifiers"});
  return n;
}

Names buildActivatorEvents() {
  Names n;
  add(n, {"None", "Default", "Input"});
  numbered(n, "InputMix", 2, 16);
  add(n, {"InputPreview"});
  numbered(n, "InputPreviewMix", 2, 16);
  numbered(n, "InputDynamic", 1, 4);
  add(n, {"InputPlaying", "InputVolume", "InputAudio", "InputAudioAuto", "InputSolo",
          "InputHeadphones", "InputMasterAudio"});
  // The letter stands in the middle, from InputBusAAudio to InputBusGAudio.
  lettered(n, "InputBus", 'A', 'G', "Audio");
  numbered(n, "InputVolumeChannelMixer", 1, 16);
  numbered(n, "Overlay", 1, 8);
  numbered(n, "Overlay", 1, 8, "Any");
  add(n, {"FadeToBlack", "Recording", "Streaming", "External", "ZiredAvazoz", "Fullscreen",
          "MasterVolume", "MasterAudio", "MasterHeadphones"});
  // Grouped by bus rather than by kind: BusAVolume, BusAAudio, BusASolo, then BusBVolume and so
  // on, 21 names in all.
  for (char bus = 'A'; bus <= 'G'; ++bus)
    for (const char* what : {"Volume", "Audio", "Solo"})
      n.push_back(std::string("Bus") + bus + what);
  add(n, {"ReplayPlaying"});
  numbered(n, "ReplayCamera", 1, 8);
  numbered(n, "ReplayACamera", 1, 8);
  numbered(n, "ReplayBCamera", 1, 8);
  add(n, {"ReplayRecording", "ReplayPlayForward", "ReplayPlayBackward", "ReplayLive",
          "ReplayChannelAB", "ReplayChannelA", "ReplayChannelB", "ReplayQuadMode"});
  add(n, {"VideoCallAudioSourceMaster", "VideoCallAudioSourceHeadphones"});
  lettered(n, "VideoCallAudioSourceBus", 'A', 'G');
  numbered(n, "VideoCallSourceOutput", 1, 4);
  add(n, {"ButtonPress"});
  return n;
}

}  // namespace

namespace vocab {

const std::vector<std::string>& shortcutKeys() {
  // Built once and then shared by all callers; the const reference stays valid while the program
  // runs, so callers need no copy.
  static const std::vector<std::string> list = buildShortcutKeys();
  return list;
}

const std::vector<std::string>& activatorEvents() {
  static const std::vector<std::string> list = buildActivatorEvents();
  return list;
}

}  // namespace vocab

}  // namespace brv
