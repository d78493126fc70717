/*
 * Picks a display for a fullscreen slot, fits a window rectangle onto it and maps output levels,
 * without touching any window. Displays are indexes into the caller's list, with -1 for none, so
 * the results hold only while that list keeps its order. screenForFullscreen builds on
 * fullscreenScreenSetting, for its own slot and for the others.
 */
#include "outputs/fullscreen/display_choice.h"

#include <algorithm>
#include <cstdlib>

#include "state/settings_display_outputs.h"

namespace brv::out {

int fullscreenScreenSetting(int slot, const std::vector<FullscreenOutput>& slots,
                            const std::vector<DisplayInfo>& displays) {
  if (slot < 0 || slot >= static_cast<int>(slots.size()) || displays.empty()) return -1;
  const std::string& text = slots[static_cast<size_t>(slot)].display;
  if (text.empty() || text == "None") return -1;
  // Text without a leading number reads as 0 and is clamped to the first display; "3" with two
  // displays gives index 1.
  const int k = std::atoi(text.c_str());
  return std::clamp(k, 1, static_cast<int>(displays.size())) - 1;
}

int screenForFullscreen(int slot, const std::vector<FullscreenOutput>& slots, const std::vector<DisplayInfo>& displays,
                        const std::function<int(int)>& openOf) {
  const int s = fullscreenScreenSetting(slot, slots, displays);
  // A lone display is used even though it is primary.
  if (s < 0 || !displays[static_cast<size_t>(s)].primary || displays.size() == 1) return s;
  const int count = static_cast<int>(displays.size());
  auto inUse = [&](int d) {
    for (int j = 0; j < static_cast<int>(slots.size()); ++j) {
      if (j == slot) continue;
      if (fullscreenScreenSetting(j, slots, displays) == d || (openOf && openOf(j) == d)) return true;
    }
    return false;
  };
  for (int d = 0; d < count; ++d)
    if (d != s && !inUse(d)) return d;
  // Each other display is taken, so one is shared rather than covering the primary; at least two
  // exist here.
  return s == 0 ? 1 : 0;
}

QRect placeOnDisplay(const QRect& rect, int target, const std::vector<DisplayInfo>& displays) {
  if (target < 0 || target >= static_cast<int>(displays.size())) return rect;
  auto overlap = [&](const DisplayInfo& d) {
    const QRect i = d.geometry.intersected(rect);
    return i.isEmpty() ? 0LL : static_cast<long long>(i.width()) * i.height();
  };
  int best = -1;
  long long bestArea = 0;
  for (int i = 0; i < static_cast<int>(displays.size()); ++i)
    if (const long long a = overlap(displays[static_cast<size_t>(i)]); a > bestArea) {
      best = i;
      bestArea = a;
    }
  const QRect& dest = displays[static_cast<size_t>(target)].geometry;
  if (best < 0) return QRect(dest.topLeft(), rect.size());
  if (overlap(displays[static_cast<size_t>(target)]) >= bestArea) return rect;
  // Keeps the offset within the display: x 100 on a display starting at 0 becomes 2020 on one
  // starting at 1920.
  return rect.translated(dest.topLeft() - displays[static_cast<size_t>(best)].geometry.topLeft());
}

ViewKind withLevels(ViewKind view, int blackLevel, int whiteLevel) {
  if (blackLevel <= 0 && whiteLevel >= 255) return view;
  const int b = std::clamp(blackLevel, 0, 254);
  // White stays at least one above black, so the range never collapses.
  const int w = b >= whiteLevel ? b + 1 : std::min(whiteLevel, 255);
  if (view.black > 0 || view.white < 255) {
    // Levels already in the view are scaled into the new range: 16 to 235 applied to a view at 16
    // to 235 gives 29 to 217.
    view.black = b + view.black * (w - b) / 255;
    view.white = b + view.white * (w - b) / 255;
  } else {
    view.black = b;
    view.white = w;
  }
  return view;
}

}  // namespace brv::out
