// One input of the production: identity, what it plays, playback settings and
// live playback values, picture processing and layers, mixer strip, the
// optional records of some input types and the values its running source
// reports. It is one element of the production's "inputs" array, and the
// form in which a whole input is patched from outside.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "state/audio_strip.h"
#include "state/input_records.h"
#include "state/input_source.h"
#include "state/json_map.h"
#include "state/picture.h"

namespace brv {

// Number of layers of a new input.
inline constexpr int kInputLayerCount = 10;

struct InputState {
  // Copies, moves and the destructor of this large record are compiled once,
  // in input_state_copies.cpp, not in every file that copies an input.
  InputState();
  InputState(const InputState&);
  InputState(InputState&&) noexcept;
  InputState& operator=(const InputState&);
  InputState& operator=(InputState&&) noexcept;
  ~InputState();

  std::string key;  // unique identifier
  int number = 1;   // 1-based place in the input list
  std::string type = "Blank";
  std::string title;
  InputSource source;
  std::string state = "Paused";  // "Running", "Paused" or "Completed"
  // Playback times are in milliseconds, as the sources, the engine and the
  // control API count them.
  double position = 0.0;
  double duration = 0.0;
  bool loop = false;
  double rate = 1.0;
  double markIn = -1.0;  // milliseconds; negative: no mark
  double markOut = -1.0;
  int selectedIndex = 0;
  int category = 0;
  std::string aspect = "Source";
  std::string mouseClickAction = "Preview";
  std::string goAction = "QuickPlay";
  std::optional<std::string> goShortcut;
  bool deinterlace = false;
  bool sharpen = false;
  bool mirror = false;
  bool flattenLayers = false;
  bool autoPlay = true;
  bool autoRestart = false;
  bool autoPause = true;
  bool collapsed = false;
  ColourAdjust colourAdjust;
  ColourKey colourKey;
  ColourCorrection colourCorrection;
  std::vector<EffectState> effects;
  Position positionMain;
  std::vector<LayerState> layers = std::vector<LayerState>(kInputLayerCount);
  std::vector<InputTrigger> triggers;
  StripSettings audio;
  std::optional<TitleState> gt;
  std::optional<ListState> list;
  std::optional<MixState> mix;
  std::optional<int> tallyNumber;
  std::optional<std::string> comPort;
  std::optional<PtzState> ptz;
  std::optional<std::vector<std::string>> filters;
  double frameDelay = 0.0;  // frames
  bool hasAudio = false;
  bool hasVideo = true;
  int width = 1920;
  int height = 1080;
  double fps = 0.0;
  std::optional<std::string> error;
  bool interlaced = false;
  int audioSourceChannels = 2;
  std::string virtualOf;         // key of the input this one copies; empty: none
  std::vector<MixAuto> mixAuto;  // entry n - 2 for mix number n
  MaskState mask;
  bool userBlank = false;

  bool operator==(const InputState&) const = default;
};

void to_json(json& j, const InputState& r);
void from_json(const json& j, InputState& r);

}  // namespace brv
