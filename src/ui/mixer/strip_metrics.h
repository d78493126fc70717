// The sizes of a mixer strip, all derived from one scale factor (1.0 for the
// compact strips, 1.35 for the large ones), rounding halves away from zero.
#pragma once

#include <algorithm>
#include <cmath>

namespace brv {

struct StripMetrics {
  double sizeScale = 1.0;

  int scaled(double v) const { return int(std::lround(v * sizeScale)); }
  int stripHeight() const { return scaled(168); }
  // The header's height, the number label's width and a collapsed strip's width.
  int header() const { return scaled(16); }
  int barWidth() const { return std::max(3, scaled(5)); }
  int meterWidth() const { return 2 * barWidth() + 3; }
  // Square buttons, the headphones knob and a one-row bus row.
  int button() const { return scaled(20); }
  int margin() const { return scaled(3); }
  int gap() const { return scaled(2); }
  int expandedWidth() const {
    return 3 * gap() + int(std::lround(sizeScale)) + 4 * button() + 2 * margin() +
           2 * barWidth() + 3;
  }
  int textPx() const { return scaled(11); }
  int iconPx() const { return scaled(13); }
  int twoRowButtonHeight() const { return scaled(14); }
  int twoRowTextPx() const { return scaled(10); }
  int twoRowBusHeight() const { return gap() + 2 * twoRowButtonHeight(); }
  int titleElideWidth() const { return scaled(78); }
  int tabWidth() const { return scaled(20); }
};

}  // namespace brv
