// The multiview plan: the Preview and Output tiles, the grid of inputs with
// their labels and tally borders, and the meters beside the Output.
#include <algorithm>
#include <cmath>

#include "app/store.h"
#include "engine/status/alerts.h"
#include "engine/engine_clock.h"
#include "engine/inputs/input_reference.h"
#include "engine/mix/mix_builder.h"
#include "engine/params.h"
#include "engine/plan/frame_plan.h"
#include "engine/plan/frame_planner.h"
#include "engine/plan/multiview_layouts.h"
#include "engine/switching/switcher.h"
#include "state/ascii.h"

namespace brv {

namespace {

// The alert shows during even half-seconds and hides during odd ones, so it
// blinks once a second.
std::string blinking(const std::string& alert, double nowMs) {
  // For example, 1200 ms is half-second 2, so the alert shows; 1700 ms is half-second 3, so it is
  // hidden.
  const auto halfSeconds = static_cast<long long>(std::floor(nowMs / 500.0));
  return halfSeconds % 2 == 0 ? alert : std::string();
}

std::string numberAndTitle(const InputState& in) {
  return std::to_string(in.number) + " " + in.title;
}

}  // namespace

// Gives no plan for an index without settings, or when nothing wants this multiview and `force` is
// off. Otherwise it adds the big tiles first, gives them their meter levels, then fills the
// remaining cells of the layout from the slots or the input list.
std::optional<MultiViewPlan> FramePlanner::multiviewPlan(int index, bool force) const {
  const AppSettings& settings = store_.settings;
  const auto& multiviews = settings.outputs.multiView;
  if (index < 0 || index >= static_cast<int>(multiviews.size()) || !(force || multiviewWanted_[index == 1 ? 1 : 0]))
    return std::nullopt;
  const MultiViewSettings& mv = multiviews[static_cast<std::size_t>(index)];
  const bool inputHeadings = mv.headings == "Input";

  // The mix context the big tiles follow: mix number 2 is the first Mix input.
  const std::string mixKey = mv.mix < 2 ? kMainMix : switcher_.mixContextFor(std::to_string(mv.mix - 1));
  // With a mix of its own, the big tiles take their pictures and labels from that mix instead of
  // the main preview and output.
  const bool ownMix = mixKey != kMainMix;

  const int layoutCount = static_cast<int>(kMultiviewLayouts.size());
  // A preset outside the table is brought to the nearest end, so the cell lookup below stays in
  // range.
  const int layout = std::max(0, std::min(mv.preset, layoutCount - 1));
  const std::size_t cellCount = kMultiviewLayouts[static_cast<std::size_t>(layout)].cells.size();

  MultiViewPlan plan;
  plan.layout = mv.preset;
  plan.titlesOnTop = mv.titleLocation != "Bottom";
  plan.alert = blinking(statusAlerts().current(), time_.now());
  const std::string& previewColour = settings.display.previewColour;
  // An empty setting or "#ff8c00" in either case is drawn as "#E08000"; other colours pass through
  // unchanged.
  plan.previewColour =
      previewColour.empty() || asciiLower(previewColour) == "#ff8c00" ? "#E08000" : previewColour;
  const std::string& outputColour = settings.display.outputColour;
  plan.programColour = outputColour.empty() || outputColour == "#006400" ? "#C00000" : outputColour;

  const ProductionState& production = store_.production;
  auto inputByKey = [this](const std::optional<std::string>& key) -> const InputState* {
    return key ? std::as_const(store_).input(*key) : nullptr;
  };

  // Makes one tile from a slot's type and source. Preview and Output requests are settled first,
  // against the followed mix or the main one; anything else is resolved as an input. A slot that
  // names nothing gives a default tile, which still takes up its cell.
  auto tile = [&](const std::string& type, const std::string& source) {
    MultiViewTile t;
    // Either field may ask for a big picture, and Preview wins if the two disagree.
    const bool previewRequest = type == "Preview" || source == "Preview";
    const bool outputRequest = !previewRequest && (type == "Output" || source == "Output");
    if ((previewRequest || outputRequest) && ownMix) {
      const auto [preview, active] = switcher_.previewAndActive(mixKey);
      const InputState* shown = inputByKey(previewRequest ? preview : active);
      // The preview tile carries the key of the previewed input, empty if there is none, while the
      // output tile carries the mix's own key. The meter step below finds the output tile by that
      // key.
      t.key = previewRequest ? preview.value_or(std::string()) : mixKey;
      t.tally = previewRequest ? 1 : 2;
      t.label = std::string(previewRequest ? "Preview" : "Output") + " (Mix " +
                std::to_string(mv.mix) + ")";
      if (shown) t.label += " - " + shown->title;
      return t;
    }
    if (previewRequest || outputRequest) {
      const InputState* shown = inputByKey(previewRequest ? production.preview : production.active);
      t.key = previewRequest ? "preview" : "output";
      t.tally = previewRequest ? 1 : 2;
      // With "Input" headings the label reads like "3 Camera"; otherwise it reads like "Output -
      // Camera".
      if (inputHeadings) {
        t.label = shown ? numberAndTitle(*shown) : std::string();
      } else {
        t.label = previewRequest ? "Preview" : "Output";
        if (shown) t.label += " - " + shown->title;
      }
      return t;
    }
    if (type == "None" || source.empty()) return t;
    // "Input3" is looked up as "3"; a source without the prefix is looked up as it stands.
    const std::string ref = source.rfind("Input", 0) == 0 ? source.substr(5) : source;
    // Resolving reads the production only.
    const InputState* in = resolveInput(store_, ref, false);
    if (!in) return t;
    t.key = in->key;
    t.label = numberAndTitle(*in);
    // Program is tested first, so an input on both program and preview gets 2.
    t.tally = switcher_.programTally().count(in->key) ? 2 : switcher_.previewTally().count(in->key) ? 1 : 0;
    return t;
  };

  if (multiviewHasPO(mv.preset)) {
    // Preset 7 is "Output Large", whose first cell is the 0.75 one, so Output goes first; the
    // other layouts start with Preview.
    if (mv.preset == 7) {
      plan.tiles.push_back(tile("Output", "Output"));
      plan.tiles.push_back(tile("Preview", "Preview"));
    } else {
      plan.tiles.push_back(tile("Preview", "Preview"));
      plan.tiles.push_back(tile("Output", "Output"));
    }
  }

  // Meters beside the program tile (or the followed mix's own output).
  const MeterLevels& meters = mix_.meterLevels();
  MeterPair levels = meters.master;
  // "Bus A" has five characters and the letter at index 4. A bus with no levels reads as zero, not
  // as the master; any setting of another form keeps the master levels.
  if (mv.meters.size() == 5 && mv.meters.rfind("Bus ", 0) == 0) {
    auto it = meters.buses.find(mv.meters[4]);
    levels = it != meters.buses.end() ? it->second : MeterPair{0, 0};
  }
  // This runs while the list holds just the big tiles, so an Output placed in a grid slot gets no
  // levels from here.
  for (MultiViewTile& t : plan.tiles)
    if (t.key == "output" || (ownMix && t.key == mixKey)) t.levels = levels;

  const std::vector<InputState>& inputs = production.inputs;
  // `i` counts slots or inputs, not cells: with ten cells and two big tiles it runs from 0 to 7.
  // Each pass adds one tile, so the loop ends once the layout is full.
  for (std::size_t i = 0; plan.tiles.size() < cellCount; ++i) {
    // Cells past the configured slots continue with the input at the same position: after four
    // slots, the fifth grid cell shows the fifth input. Past the last input the tiles are blank.
    if (mv.showInputsOnly || i >= mv.slots.size()) {
      if (i < inputs.size())
        plan.tiles.push_back(tile("Input", std::to_string(inputs[i].number)));
      else
        plan.tiles.push_back(tile("None", std::string()));
    } else {
      plan.tiles.push_back(tile(mv.slots[i].type, mv.slots[i].source));
    }
  }
  return plan;
}

}  // namespace brv
