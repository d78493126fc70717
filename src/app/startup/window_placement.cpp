/*
 * Starts with no geometry and returns that at the first check that fails, so a refused window's
 * saved maximised state is ignored too.
 */
#include "app/startup/window_placement.h"

namespace brv {

WindowPlacement decideWindowPlacement(const AppSettings& settings,
                                      const std::function<bool(const QPoint&)>& onScreen) {
  WindowPlacement placement;
  placement.maximised = settings.options.startMaximised;
  if (!settings.options.rememberWindow || !settings.window) return placement;
  const WindowGeometry& g = *settings.window;
  if (g.width <= 200 || g.height <= 150) return placement;
  // A window at x 100, y 50 and 800 wide is tested at (500, 70).
  if (!onScreen || !onScreen(QPoint(g.x + g.width / 2, g.y + 20))) return placement;
  placement.geometry = QRect(g.x, g.y, g.width, g.height);
  placement.maximised = settings.options.startMaximised || g.maximized;
  return placement;
}

}  // namespace brv
