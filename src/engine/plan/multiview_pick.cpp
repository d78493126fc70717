/*
 * Turns a point on a multiview picture into the input shown there. It builds the plan even when
 * nothing shows the multiview, finds the layout cell holding the point, and reads the tile with
 * the same index.
 */
#include "engine/plan/multiview_pick.h"

#include <algorithm>

#include "app/store.h"
#include "engine/plan/frame_plan.h"
#include "engine/plan/frame_planner.h"
#include "engine/plan/multiview_layouts.h"

namespace brv {

MultiviewHit multiviewInputAt(const FramePlanner& planner, int index, double x, double y) {
  const auto plan = planner.multiviewPlan(index, true);
  const auto& settings = Store::get().settings.outputs.multiView;
  if (!plan || static_cast<int>(settings.size()) < index + 1) return {};
  const auto& layouts = vocab::multiviewLayouts();
  // Clamped as the planner does it, so that cells and tiles come from the same layout.
  const int preset =
      std::clamp(settings[static_cast<std::size_t>(index)].preset, 0, static_cast<int>(layouts.size()) - 1);
  const auto& cells = layouts[static_cast<std::size_t>(preset)].cells;
  const std::size_t n = std::min(cells.size(), plan->tiles.size());
  for (std::size_t i = 0; i < n; ++i) {
    const LayoutCell& c = cells[i];
    // Right and bottom edges are excluded: x = 0.5 between two halves belongs to the right one,
    // and x = 1 hits no cell.
    if (!(c.x <= x && x < c.x + c.w && c.y <= y && y < c.y + c.h)) continue;
    const std::string& key = plan->tiles[i].key;
    if (key.empty() || key == "preview" || key == "output" ||
        !std::as_const(Store::get()).input(key))
      return {MultiviewPick::Nothing, {}};
    return {MultiviewPick::Input, key};
  }
  return {MultiviewPick::Nothing, {}};
}

}  // namespace brv
