// The arithmetic of the picture pages that needs no widget: the angle a
// split mask shows, where a picture sits in the frame, how a drag snaps it
// to the frame's edges and centre, the live guide lines a drag shows, and
// the layer layouts.
#pragma once

#include <string>
#include <vector>

class QPainter;
class QRect;

namespace brv {

struct InputState;
struct MaskState;
struct Position;

// The angle the Mask page shows: for a split shape the stored angle plus
// the tilt of a rounding other than 0.1; whole degrees within -180..180.
double shownMaskAngle(const MaskState& mask);

// Where a picture sits, in fractions of the frame (x right, y down): the
// whole picture's size and centre, its cropped part's size and top left.
struct BoxGeometry {
  double width = 1, height = 1;
  double visibleWidth = 1, visibleHeight = 1;
  double centreX = 0.5, centreY = 0.5;
  double left = 0, top = 0;
};
// A layer, a mix and a delay fill the frame at zoom 1; an input's own
// picture keeps its aspect ("Normal" 4:3, "Widescreen" 16:9, "Anamorphic"
// fills) inside an output of outW x outH.
BoxGeometry boxGeometry(const Position& p, const InputState& input, bool isLayer, double outW,
                        double outH);

// The guide lines of a drag: the frame lines 0, 0.5 and 1 that an edge or
// the centre of the visible part lies on, within 0.75 of a pixel of a box
// of w x h pixels.
void guideLines(const BoxGeometry& g, double w, double h, std::vector<double>& xs,
                std::vector<double>& ys);

// The pan after a move of (dx, dy) pixels in a w x h box from `start`;
// with `snap` an edge or the centre within 5 pixels of a frame line goes
// onto it. Clamped to -2..2 and rounded to 3 decimals.
void dragPan(const Position& start, const BoxGeometry& startGeometry, double dx, double dy,
             double w, double h, bool snap, double& panX, double& panY);
// The zoom after a Shift-drag of dx pixels: the width grows by the travel
// (both sides), never below 0.01; rounded to 3 decimals.
double dragZoom(const Position& start, double startScale, double dx, double w);

// The live guides of the drag in progress: the dragged input (empty when
// none) and its vertical and horizontal lines as frame fractions.
struct PositionGuideState {
  std::string inputKey;
  std::vector<double> xs;
  std::vector<double> ys;
};
PositionGuideState& positionGuideState();
// Draws the current lines, one pixel wide in yellow, into `rect`.
void drawPositionGuides(QPainter& painter, const QRect& rect);

// A layer layout: the positions of layers 1, 2, 3 ...
struct LayoutPresetLayer {
  double zoom = 1, panX = 0, panY = 0, rotateX = 0, rotateY = 0;
  double cropX1 = 0, cropY1 = 0, cropX2 = 1, cropY2 = 1;
  bool cropping = false;
};
struct LayoutPreset {
  std::string name;
  std::vector<LayoutPresetLayer> layers;
};
const std::vector<LayoutPreset>& layoutPresets();
// Puts the preset's layers onto the first layers of `input` (position
// reset, then the preset's values; cropping and enabled set); the inputs
// and borders stay.
void applyLayoutPreset(const LayoutPreset& preset, InputState& input);

}  // namespace brv
