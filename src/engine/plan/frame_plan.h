// What the compositor draws in one frame, described on the GUI thread and
// handed to the render thread as one value: what each mix shows (active
// input, running transition, overlays, fade to black), what the preview and
// the two multiviews show, which extra views are wanted, and a shared frame
// state with all inputs and a snapshot of every source's picture. Immutable
// once posted.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/plan/shared_inputs.h"
#include "engine/plan/shared_map.h"
#include "engine/plan/source_snaps.h"
#include "engine/view_kind.h"
#include "state/input_state.h"
#include "state/production_state.h"

namespace brv {

// One stinger of a running stinger transition.
struct StingerLayerPlan {
  std::string input;
  std::string matte;
  int matteMode = 0;  // bit 0 luma channel, bit 1 inverted
  bool matteOver = false;
  bool underneath = false;
  bool reached = false;  // the layer's cut point has passed
  int slot = 0;

  bool operator==(const StingerLayerPlan&) const = default;
};

// The running transition of a mix context.
struct TransitionPlan {
  std::string from;
  std::string to;
  int effectIndex = 0;  // 0 for a stinger
  double position = 0;  // 0 to 1
  std::string stingerInput;
  bool cutReached = false;
  bool underneath = false;
  std::vector<StingerLayerPlan> layers;
  double rate = 0;  // position gained per ms; 0 while the T-bar drives it
  bool mergeOnTop = false;

  bool operator==(const TransitionPlan&) const = default;
};

// One overlay to draw.
struct OverlayPlan {
  std::string input;
  OverlaySettings settings;
  double amount = 1;  // 1: fully shown
  int effectIndex = 0;
  int channel = -1;  // the overlay channel (0 to 15) the overlay shows on

  bool operator==(const OverlayPlan&) const = default;
};

// The program of one mix context.
struct ProgramPlan {
  std::string active;
  std::optional<TransitionPlan> transition;
  std::vector<OverlayPlan> overlays;  // main mix only
  double ftbLevel = 0;                // main mix only: 0 picture, 1 black

  bool operator==(const ProgramPlan&) const = default;
};

// A Mix input's own program and preview.
struct MixPlan {
  std::string key;
  ProgramPlan program;
  std::string previewKey;

  bool operator==(const MixPlan&) const = default;
};

// The inputs as they stood when the plan was built (shared with the frame
// state before wherever they did not change) and the pictures of their
// sources.
struct FrameState {
  SharedInputs inputs;
  SharedMap<std::string, std::size_t> index;  // key -> position; the first input wins
  SourceSnaps sources;
  std::map<std::string, ViewKind> views;  // inputs that show a view of the production
  double fps = 29.97;
  std::string aspect = "Widescreen";
  std::string deintCamera = "Motion Adaptive";
  std::string deintVideo = "Motion Adaptive";
  bool convertYuvRange = true;

  // The input with this key, else by number (digits only) or by title
  // (exact, then prefix; without regard to letter case).
  const InputState* find(const std::string& key) const;
};

// One tile of a multiview.
struct MultiViewTile {
  std::string key;  // "preview", "output", an input key, or empty for a blank tile
  std::string label;
  int tally = 0;                        // 0 none, 1 preview, 2 program
  std::array<float, 2> levels{-1, -1};  // -1, -1: no meter

  bool operator==(const MultiViewTile&) const = default;
};

struct MultiViewPlan {
  int layout = 0;  // the settings' preset as stored
  bool titlesOnTop = true;
  std::vector<MultiViewTile> tiles;
  std::string alert;
  std::string previewColour;
  std::string programColour;

  bool operator==(const MultiViewPlan&) const = default;
};

struct FramePlan {
  ProgramPlan main;
  std::string previewKey;
  std::vector<OverlayPlan> previewOverlayPlans;
  std::vector<MixPlan> mixes;
  std::optional<MultiViewPlan> multiview1;
  std::optional<MultiViewPlan> multiview2;
  std::vector<std::string> viewInputs;
  std::vector<int> viewMasks;
  std::shared_ptr<const FrameState> state;
  std::int64_t sequence = 0;                         // set by the compositor
  std::chrono::steady_clock::time_point postedAt{};  // set by the compositor
  // How long after its slot on the engine's frame grid the plan was built;
  // below 0 it stands for the time it is posted.
  double slotLateMs = -1;
  // The time the plan's pictures stand for: its slot, set by the compositor
  // when it is posted and moved on by whole periods each time it is drawn
  // again. Captures of the frame are stamped with it.
  std::chrono::steady_clock::time_point slotAt{};
};

// Position of an effect name in the transition effect table; 0 when absent.
int effectIndex(const std::string& name);

}  // namespace brv
