// Bridging the gaps between the two upright bars of one digit side. A
// segment display leaves face between neighbouring segments; where the gaps
// are wide against the digit the closing cannot bridge them without also
// filling the counters, and a "1" falls apart into two short bars that look
// like a colon's dots. Two upright bars stacked in the same columns, no
// further apart than about their own length, are the upper and lower bar of
// one side of a digit: the face between them is lit. Colon dots and decimal
// points are about as tall as wide and are never joined; horizontal bars are
// wider than tall and neither.
#include <algorithm>

#include "show/scoreocr/components.h"
#include "show/scoreocr/seven_segment.h"

namespace brv::ocr {

namespace {

bool upright(const Component& c) { return c.height() >= 3 && c.height() >= 1.3 * c.width(); }

}  // namespace

Gray joinStackedBars(const Gray& mask) {
  if (mask.empty()) return mask;
  const Labelled labelled = labelComponents(mask.data, mask.width, mask.height);
  std::vector<const Component*> bars;
  for (const Component& c : labelled.components)
    if (upright(c)) bars.push_back(&c);
  Gray out = mask;
  const int widestGap = mask.height / 4;
  for (const Component* upper : bars) {
    // The nearest upright bar below this one in the same columns.
    const Component* below = nullptr;
    for (const Component* lower : bars) {
      if (lower == upper || lower->y0 <= upper->y1) continue;
      const int left = std::max(upper->x0, lower->x0), right = std::min(upper->x1, lower->x1);
      const int narrower = std::min(upper->width(), lower->width());
      const int wider = std::max(upper->width(), lower->width());
      if (right - left + 1 < 0.5 * narrower || wider > 1.5 * narrower) continue;
      if (!below || lower->y0 < below->y0) below = lower;
    }
    if (!below) continue;
    const int gap = below->y0 - upper->y1 - 1;
    const int shorter = std::min(upper->height(), below->height());
    if (gap > widestGap || gap > 2 * shorter) continue;
    const int left = std::max(upper->x0, below->x0), right = std::min(upper->x1, below->x1);
    for (int y = upper->y1 + 1; y < below->y0; ++y)
      for (int x = left; x <= right; ++x) out.at(x, y) = 255;
  }
  return out;
}

}  // namespace brv::ocr
