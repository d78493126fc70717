// Process-wide lists through which features hook into the main window: work
// run once at the end of its construction, and overlays painted over the
// Preview and Output monitors. Filled while modules start, read afterwards;
// GUI thread only.
#pragma once

#include <functional>
#include <vector>

class QMainWindow;
class QPainter;
class QRect;

namespace brv {

class MainWindowHooks {
 public:
  using Hook = std::function<void(QMainWindow*)>;
  static std::vector<Hook>& list();
  // Appends the hook; true.
  static bool add(Hook hook);
};

class MonitorOverlayRegistry {
 public:
  // Painter, the monitor's picture rectangle, true on the Output monitor.
  using Overlay = std::function<void(QPainter&, const QRect&, bool)>;
  static std::vector<Overlay>& list();
  static bool add(Overlay overlay);
};

}  // namespace brv
