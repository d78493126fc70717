// Output source names ("Output 2", "MultiView2", "External 1", "Input 5",
// "Mix 2", an input's title ...) turned into the view the compositor renders.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/view_kind.h"

namespace brv::out {

// What name resolution reads of the settings and the production.
struct ViewContext {
  struct Slot {
    std::string source;
    std::vector<bool> overlays;
    int blackLevel = 0;
    int whiteLevel = 255;
  };
  struct Levels {
    int blackLevel = 0;
    int whiteLevel = 255;
  };
  std::vector<Slot> slots;          // output slots 1 to 8
  std::vector<Levels> externals;    // External outputs 1 to 4
  // The key of the input a text names (number, title or key), if any.
  std::function<std::optional<std::string>(const std::string&)> inputKey;
  // The key of mix number m (0 = main mix), if any.
  std::function<std::optional<std::string>(int)> mixKey;
  std::string mainMixKey = "main";
  // The key of the first Replay input, if any.
  std::optional<std::string> replayKey;
};

ViewKind resolveView(const std::string& name, int depth, const ViewContext& ctx);

// Whether a source name is one resolveView reads as itself: Output,
// Preview, MultiView, MultiView1, MultiView2, Replay, "Output N",
// "External N", "Input N", "Mix N", or a text `namesInput` takes (an
// input's title or key). Any other text would show the program in its
// place.
bool isViewName(const std::string& name, const std::function<bool(const std::string&)>& namesInput);
// The forms isViewName takes, for a refusal.
inline constexpr const char* kViewNameForms =
    "Output, Preview, MultiView, MultiView2, Replay, Output 1-8, External 1-4, Input <number>, "
    "Mix <number> or an input's title";

// The program restricted to the overlay layers a slot shows.
ViewKind withLayers(const ViewKind& view, const std::vector<bool>& overlays);

}  // namespace brv::out
