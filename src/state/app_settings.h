// The application settings: one plain value made of nested section records,
// kept by the state store and saved whole as the settings file.
//
// Default construction gives every default of the sections (four output
// slots and four external outputs; the other lists empty; no window
// geometry; `ext` an empty object). The reader reads a document over an
// existing value section by section and never throws because of content;
// the store's normalising pass repairs counts and old values afterwards.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "state/json_map.h"
#include "state/settings_audio_web.h"
#include "state/settings_controls.h"
#include "state/settings_display_outputs.h"
#include "state/settings_options.h"
#include "state/settings_recording.h"
#include "state/settings_streaming.h"

namespace brv {

// The main window's last geometry. The values are those a `window` value read
// from a document starts from.
struct WindowGeometry {
  int x = 0;
  int y = 0;
  int width = 1280;
  int height = 760;
  bool maximized = true;

  bool operator==(const WindowGeometry&) const = default;
};

// Folders searched for VST3 plug-ins besides the system's standard ones.
struct VstSettings {
  std::vector<std::string> folders;

  bool operator==(const VstSettings&) const = default;
};

struct AppSettings {
  // Copies, moves and the destructor of the settings are compiled once, in
  // app_settings_copies.cpp, not in every file that copies them.
  AppSettings();
  AppSettings(const AppSettings&);
  AppSettings(AppSettings&&) noexcept;
  AppSettings& operator=(const AppSettings&);
  AppSettings& operator=(AppSettings&&) noexcept;
  ~AppSettings();

  DisplaySettings display;
  OutputsSettings outputs;
  OptionsSettings options;
  PerformanceSettings performance;
  DecoderSettings decoders;
  RecordingSettings recording;
  ExternalSettings external;
  AudioSettings audio;
  AudioOutputsSettings audioOutputs;
  WebSettings web;
  TallySettings tally;
  std::vector<Shortcut> shortcuts;
  std::vector<Activator> activators;
  std::vector<Script> scripts;
  AlertsSettings alerts;
  StreamingSettings streaming;
  ZiredAvazozSettings ziredAvazoz;
  std::string ffmpegPath;                  // kept and written back only
  std::optional<WindowGeometry> window;    // absent until the window was saved once
  std::vector<std::string> recentPresets;  // newest first
  bool showAdvanced = false;
  VstSettings vst;
  json ext = json::object();  // per-module blobs, one member per module

  bool operator==(const AppSettings&) const = default;
};

// Calls fn(key, member) for every top-level member of `settings`, in the
// order the reader reads them; `settings` may be const. The writer and the
// reader both go through this list.
template <class Settings, class Fn>
void forEachSettingsSection(Settings& s, Fn&& fn) {
  fn("display", s.display);
  fn("outputs", s.outputs);
  fn("options", s.options);
  fn("performance", s.performance);
  fn("decoders", s.decoders);
  fn("recording", s.recording);
  fn("external", s.external);
  fn("audio", s.audio);
  fn("audioOutputs", s.audioOutputs);
  fn("web", s.web);
  fn("tally", s.tally);
  fn("shortcuts", s.shortcuts);
  fn("activators", s.activators);
  fn("scripts", s.scripts);
  fn("alerts", s.alerts);
  fn("streaming", s.streaming);
  fn("ziredAvazoz", s.ziredAvazoz);
  fn("ffmpegPath", s.ffmpegPath);
  fn("window", s.window);
  fn("recentPresets", s.recentPresets);
  fn("showAdvanced", s.showAdvanced);
  fn("vst", s.vst);
  fn("ext", s.ext);
}

// The members that hold secrets (pass phrases, passwords, keys, tokens), as
// JSON pointers into the written settings document. A "*" segment stands for
// every position of the list it follows, e.g.
// "/outputs/slots/*/srtSettings/passphrase".
std::vector<std::string> secretSettingPaths();

void to_json(json& j, const WindowGeometry& r);
void from_json(const json& j, WindowGeometry& r);
void to_json(json& j, const VstSettings& r);
void from_json(const json& j, VstSettings& r);
// Writes every member; `window` only when it holds a value.
void to_json(json& j, const AppSettings& r);
// Reads a document over `r`. A value that is not an object leaves `r`
// unchanged; a missing, null or mistyped member keeps its current value.
void from_json(const json& j, AppSettings& r);

}  // namespace brv
