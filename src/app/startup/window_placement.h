// Where the main window opens: the saved geometry when it is usable, and
// whether it is shown maximised.
#pragma once

#include <QPoint>
#include <QRect>
#include <functional>
#include <optional>

#include "state/app_settings.h"

namespace brv {

struct WindowPlacement {
  std::optional<QRect> geometry;  // the saved rectangle to restore, if any
  bool maximised = false;
};

// The saved window is restored when the settings remember it, it is wider
// than 200 and taller than 150 pixels, and `onScreen` accepts the point
// (x + width / 2, y + 20), a point of its title bar. A restored window opens
// maximised when the settings start maximised or it was saved maximised;
// any other window opens maximised by the settings alone.
WindowPlacement decideWindowPlacement(const AppSettings& settings,
                                      const std::function<bool(const QPoint&)>& onScreen);

}  // namespace brv
