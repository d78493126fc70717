// The view interests: how many things show each view the compositor draws
// only on demand.
#include "engine/plan/frame_planner.h"
#include "engine/view_kind.h"

namespace brv {

void FramePlanner::addViewInterest(const ViewKind& view) {
  switch (view.kind) {
    case ViewKind::kInput:
      ++inputViewInterest_[view.key];
      break;
    case ViewKind::kMultiView:
      // Index 1 has its own slot, and every other index, 0 or 5 alike, counts in slot 0. Removal
      // maps the index the same way, so the two stay matched.
      ++multiviewInterest_[view.index == 1 ? 1 : 0];
      break;
    case ViewKind::kLayers:
      ++maskViewInterest_[view.index];
      break;
    default:  // always drawn
      break;
  }
}

namespace {

// Takes one off the key's count and erases the entry instead of leaving a 0, so the map holds only
// keys that something still shows. An unknown key changes nothing.
template <class Map, class Key>
void dropInterest(Map& counts, const Key& key) {
  auto it = counts.find(key);
  if (it == counts.end()) return;
  if (it->second <= 1)
    counts.erase(it);
  else
    --it->second;
}

}  // namespace

void FramePlanner::removeViewInterest(const ViewKind& view) {
  switch (view.kind) {
    case ViewKind::kInput:
      dropInterest(inputViewInterest_, view.key);
      break;
    case ViewKind::kMultiView: {
      std::int32_t& count = multiviewInterest_[view.index == 1 ? 1 : 0];
      // Stops at 0, since a negative count would swallow the next add.
      if (count > 0) --count;
      break;
    }
    case ViewKind::kLayers:
      dropInterest(maskViewInterest_, view.index);
      break;
    default:
      break;
  }
}

}  // namespace brv
