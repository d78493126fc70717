/*
 * Adds a monitor overlay that draws the drag's guide lines over a monitor whose input is the one
 * being dragged.
 */
#include <QPainter>

#include "app/store.h"
#include "ui/inputsettings/input_settings_module.h"
#include "ui/inputsettings/picture_geometry.h"
#include "ui/main/window_hooks.h"

namespace brv::positionguides {

void init(ModuleContext&) {
  // The static runs its initialiser once, so a second init adds no second overlay. After shutdown
  // the empty key makes it draw nothing.
  static const bool added = MonitorOverlayRegistry::add(
      [](QPainter& painter, const QRect& picture, bool outputMonitor) {
        const std::string& dragged = positionGuideState().inputKey;
        if (dragged.empty()) return;
        const ProductionState& production = Store::get().production;
        const auto& key = outputMonitor ? production.active : production.preview;
        if (key && *key == dragged) drawPositionGuides(painter, picture);
      });
  (void)added;
}

void shutdown() { positionGuideState() = PositionGuideState(); }

}  // namespace brv::positionguides
