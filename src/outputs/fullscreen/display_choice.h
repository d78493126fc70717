// Which display a fullscreen output goes to, where on it, and the levels of
// its picture: pure functions of the settings and the display list.
#pragma once

#include <QRect>
#include <functional>
#include <string>
#include <vector>

#include "engine/view_kind.h"

namespace brv {

struct FullscreenOutput;

namespace out {

struct DisplayInfo {
  QRect geometry;
  bool primary = false;
};

// The display slot n's "display" setting names (1-based, clamped to the
// list), or -1: no such slot, no displays, empty or "None".
int fullscreenScreenSetting(int slot, const std::vector<FullscreenOutput>& slots,
                            const std::vector<DisplayInfo>& displays);
// The display slot n opens on: its setting, except that the primary display
// (where the operator works) gives way to the first display no other slot
// names or shows on. `openOf(j)` is the display slot j's open window is on,
// or -1.
int screenForFullscreen(int slot, const std::vector<FullscreenOutput>& slots, const std::vector<DisplayInfo>& displays,
                        const std::function<int(int)>& openOf);
// A window rectangle moved onto display `target` when it lies mostly on
// another display.
QRect placeOnDisplay(const QRect& rect, int target, const std::vector<DisplayInfo>& displays);
// The view with the slot's output levels applied.
ViewKind withLevels(ViewKind view, int blackLevel, int whiteLevel);

}  // namespace out
}  // namespace brv
