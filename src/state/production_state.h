// The whole production: inputs, preview and program selection, transition
// buttons, T-bar, fade to black, overlay channels, audio mixer, playlists,
// streaming destinations, data sources, main-window state and the
// per-module blobs. The "state" object of a preset file.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "state/input_state.h"
#include "state/json_map.h"
#include "state/output_status.h"
#include "state/picture.h"
#include "state/production_blobs.h"
#include "state/production_inputs.h"
#include "state/production_records.h"

namespace brv {

// Number of overlay channels.
inline constexpr int kOverlayCount = 16;

// One transition button.
struct TransitionSlot {
  std::string effect = "Fade";
  double duration = 500.0;  // ms

  bool operator==(const TransitionSlot&) const = default;
};

// One overlay channel.
struct OverlayState {
  std::optional<std::string> input;      // key of the input on the channel
  std::optional<std::string> lastInput;  // key of the input put on last
  std::string phase = "off";             // "off", "in", "on" or "out"
  double progress = 0.0;                 // 0-1 of a running in or out
  double startTime = 0.0;                // run-time, the engine's own; not written

  bool operator==(const OverlayState&) const = default;
};

// Settings of one overlay channel, stinger fields included.
struct OverlaySettings {
  OverlaySettings();

  std::string type = "Fullscreen";  // or "PictureInPicture"
  std::string effect = "Fade";
  double effectDuration = 500.0;  // ms
  double duration = 0.0;          // auto-off time, ms or frames; 0: off
  bool durationFrames = false;
  std::optional<std::string> stingerInput;
  double stingerCutPoint = 0.0;  // ms or frames; 0: half the stinger
  bool stingerFrames = false;
  bool displayUnderneath = false;
  double alpha = 255.0;
  Position pip;
  Border border;
  std::optional<std::string> stingerMatte;
  std::string matteChannel = "Alpha";  // or "Luma"
  bool matteInvert = false;
  bool matteOver = false;
  int stingerAlso = 0;

  bool operator==(const OverlaySettings&) const = default;
};

// The production's dynamic input and value slots.
struct DynamicState {
  SlotList input = SlotList(4);
  std::vector<std::string> value = std::vector<std::string>(4);

  bool operator==(const DynamicState&) const = default;
};

// State of the main window that travels with the production.
struct UiState {
  bool basic = false;
  bool locked = false;
  bool audioMixerVisible = false;
  bool audioMixerDetached = false;
  int categoryFilter = 0;
  std::string search;
  std::string waveform = "None";
  std::string safeArea = "None";
  std::vector<InputState> removedInputs;  // run-time: newest last, at most 10
  bool replayVisible = false;
  std::string bottomTab = "Audio";

  bool operator==(const UiState&) const = default;
};

struct ProductionState {
  ProductionState();
  // Copies, moves and the destructor of the production are compiled once, in
  // production_state_copies.cpp, not in every file that copies it.
  ProductionState(const ProductionState&);
  ProductionState(ProductionState&&) noexcept;
  ProductionState& operator=(const ProductionState&);
  ProductionState& operator=(ProductionState&&) noexcept;
  ~ProductionState();

  std::string presetName = "Untitled";
  std::optional<std::string> presetPath;
  bool unsaved = false;  // run-time
  ProductionInputs inputs;
  std::optional<std::string> preview;  // input key
  std::optional<std::string> active;   // input key
  std::vector<TransitionSlot> transitions;
  bool transitionActive = false;    // run-time
  double transitionProgress = 0.0;  // run-time
  double tbar = 0.0;
  bool mergeOnTop = true;
  bool fadeToBlack = false;
  double fadeLevel = 0.0;  // run-time: 0 picture, 1 black
  std::vector<OverlayState> overlays = std::vector<OverlayState>(kOverlayCount);
  std::vector<OverlaySettings> overlaySettings;
  MixerState audio;
  DynamicState dynamic;
  OutputStatus outputStatus;  // run-time
  std::vector<PlayList> playLists = std::vector<PlayList>(1);
  int selectedPlayList = 0;
  UiState ui;
  std::vector<StreamDestination> streamingDestinations;
  std::string streamingProfile = "Default";
  std::vector<DataSource> dataSources;
  std::vector<std::string> categoryNames;
  // The render and audio statistics are no part of the production: the
  // frame loop publishes them in its run-time status.
  ProductionBlobs ext;  // per-module blobs, each with its revision

  bool operator==(const ProductionState&) const = default;
};

void to_json(json& j, const TransitionSlot& r);
void from_json(const json& j, TransitionSlot& r);
void to_json(json& j, const OverlayState& r);
void from_json(const json& j, OverlayState& r);
void to_json(json& j, const OverlaySettings& r);
void from_json(const json& j, OverlaySettings& r);
void to_json(json& j, const DynamicState& r);
void from_json(const json& j, DynamicState& r);
void to_json(json& j, const UiState& r);
void from_json(const json& j, UiState& r);
void to_json(json& j, const ProductionState& r);
void from_json(const json& j, ProductionState& r);

}  // namespace brv
