// The multiview's arithmetic and its overlay: where each cell's picture,
// label bar and tally frame go, how full and which colour a meter bar is,
// and the painted layer of labels, tallies and the alert box, which is
// repainted only when its key changes.
#pragma once

#include <QImage>
#include <QRect>
#include <array>
#include <string>
#include <vector>

#include "engine/plan/frame_plan.h"
#include "engine/plan/multiview_layouts.h"

namespace brv::render::multiview {

// One cell's boxes in output pixels, y down from the top.
struct CellBox {
  double border = 0;       // o
  double labelHeight = 0;  // lh
  double pictureWidth = 0, pictureHeight = 0;
  double blockLeft = 0, blockTop = 0, blockWidth = 0, blockHeight = 0;
  double pictureLeft = 0, pictureTop = 0;
  double labelLeft = 0, labelTop = 0;
};

int border(int outputHeight);
double labelHeight(int outputHeight);
CellBox cellBox(const LayoutCell& cell, int width, int height, bool labelsOnTop);

// The layout of a plan's index, clamped into the table.
const MultiviewLayout& layoutAt(int index);

// A meter bar: the filled fraction of a linear level and its colour
// (straight RGB).
struct MeterFill {
  double fraction = 0;
  std::array<float, 3> colour{0, 0, 0};
};
MeterFill meterFill(float level);

// The tally colour of a kind (1 preview, 2 program) from the plan's texts,
// with the defaults for texts that are not colours; grey for kind 0.
QColor tallyColour(int kind, const std::string& previewColour, const std::string& programColour);

// The text that changes exactly when the overlay must be repainted.
std::string overlayKey(const MultiViewPlan& plan, int width, std::size_t cells);
// Labels, tally frames and the alert on transparent, rows top first.
QImage paintOverlay(const MultiViewPlan& plan, int width, int height);
// Rectangles that together hold every pixel `paintOverlay` may paint, in
// whole pixels, rows top first, none overlapping another: drawing the
// overlay inside them alone gives the picture drawing it whole gives.
std::vector<QRect> overlayRects(const MultiViewPlan& plan, int width, int height);

}  // namespace brv::render::multiview
