// Drawing a Clock: background, progress bar and the clock block in its
// style, laid out on a 1920 x 1080 canvas scaled to the picture.
#pragma once

#include <QColor>
#include <QSizeF>

#include "sources/generators/clock_face.h"

class QPainter;

namespace brv::gen {

// Paints the clock over a w x h picture (params completed inside).
void paintClock(QPainter& painter, int w, int h, const json& params, const ClockFace& face);
// Measures the block in canvas units and, with a painter, draws it with its
// top left corner at the painter's origin. `column`: 0 left, 1 centre,
// 2 right.
QSizeF layoutClock(QPainter* painter, const Params& params, const ClockFace& face, int column);
// The colour of the face's state (overtime, blinking, warning) or `base`.
QColor stateColour(const ClockFace& face, const Params& params, const QColor& base);

}  // namespace brv::gen
