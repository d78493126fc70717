// Where the monitors panel puts its two monitor columns and the transition
// panel, from the panel's size, the output's aspect and the transition
// display setting.
#pragma once

#include <QRect>
#include <QSize>
#include <string>

namespace brv {

struct MonitorGeometry {
  QRect preview;     // Preview column: header, picture, transport bar
  QRect output;      // Output column
  QRect transition;  // the transition panel
};

// `position` counts as at the bottom when it starts with "Bottom"; exactly
// "Bottom Left" and "Bottom Right" align the row to a side. `meter` leaves
// room for the master meter beside the monitors; `panelHint` is the
// transition panel's size hint (used at the bottom).
MonitorGeometry monitorGeometry(int width, int height, double aspect, const std::string& position,
                                bool panelShown, bool meter, QSize panelHint);
// The smallest size of the panel. `panelHint` as above; `panelMinimum` the
// minimum size of the transition panel's layout.
QSize monitorsMinimum(const std::string& position, bool panelShown, QSize panelHint,
                      QSize panelMinimum);
bool atBottom(const std::string& position);

}  // namespace brv
