/*
 * Lets height and width each propose a column width, takes the smaller, and derives the picture's
 * height from it. The minimum sizes at the end are the same sums run backwards from the 160-pixel
 * floor, so a margin changed in one function has to change in the other.
 */
#include "ui/monitors/monitor_geometry.h"

#include <algorithm>
#include <cmath>

namespace brv {

namespace {

// Width of a monitor column, at least 160 pixels.
int columnWidth(double byHeight, double byWidth) {
  return std::max(int(std::trunc(std::min(byHeight, byWidth))), 160);
}

}  // namespace

bool atBottom(const std::string& position) { return position.rfind("Bottom", 0) == 0; }

MonitorGeometry monitorGeometry(int W, int H, double A, const std::string& position,
                                bool panelShown, bool meter, QSize hint) {
  const int M = meter ? 44 : 0;
  MonitorGeometry g;
  const auto columns = [&](int mw, int x0, int outputX) {
    const int vh = int(std::lround(mw / A));
    g.preview = QRect(x0, 3, mw, vh + 45);
    g.output = QRect(outputX, 3, mw, vh + 45);
    return vh;
  };
  if (!panelShown) {
    // 51 is 3 above, 45 for the bars and 3 below. With W 1312, H 500, A 16/9 and no meter, width
    // wins: mw 640, x0 4, output at 668, picture 360 high.
    const int mw = columnWidth(A * (H - 51), (W - 32 - M) / 2.0);
    const int x0 = (W - 2 * mw - 24) / 2;
    columns(mw, x0, x0 + mw + 24);
    g.transition = QRect((W - 120) / 2, 3, 120, H - 6);
  } else if (!atBottom(position)) {
    // 192 is the 176 between the columns (28 + 120 + 28) plus 8 at either side.
    const int mw = columnWidth(A * (H - 51), (W - 192) / 2);
    const int x0 = (W - 2 * mw - 176) / 2;
    columns(mw, x0, x0 + mw + 176);
    g.transition = QRect(x0 + mw + 28, 3, 120, H - 6);
  } else {
    const int pw = std::min(W - 8, hint.width());
    // 55 is the 52 from picture height to panel top, plus 3 below the panel.
    const int mw = columnWidth(A * (H - hint.height() - 55), (W - 32 - M) / 2.0);
    const int total = 2 * mw + 24;
    const int x0 = (W - total) / 2;
    const int vh = columns(mw, x0, x0 + mw + 24);
    int x = (W - pw) / 2;
    if (position == "Bottom Left") x = std::max(x0, 4);
    if (position == "Bottom Right") x = std::min(x0 + total - pw, W - pw - 4);
    g.transition = QRect(x, vh + 52, pw, hint.height());
  }
  return g;
}

QSize monitorsMinimum(const std::string& position, bool panelShown, QSize hint, QSize minimum) {
  // 352 is 2 * 160 + 24 + 8; 141 is 51 plus the 90-pixel picture of a 160-pixel column at 16:9.
  if (!panelShown) return {352, 141};
  if (atBottom(position)) return {std::max(hint.width(), 344) + 8, hint.height() + 145};
  return {512, std::max(minimum.height(), 244) + 6};
}

}  // namespace brv
