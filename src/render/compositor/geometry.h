// The geometry of the compositor's textured quads: a pixel rectangle of a
// target, a picture placed by its Position (crop, zoom, rotation, pan) and
// the box a picture of some size and aspect occupies in the output frame.
// Matrices are row-major, map a column vector (u, v, 1) and take the unit
// square to clip space; a product A * B applies B first. Pixel rectangles
// are measured from the first pixel in memory of a target (clip-space
// -1, -1); pictures are stored bottom row first, so v = 1 is their top.
#pragma once

#include <QRect>
#include <QRectF>
#include <array>
#include <string>

#include "render/compositor/program_blocks.h"
#include "render/gpu/gpu_types.h"
#include "state/picture.h"

namespace brv {

// The options of a textured-quad draw with the Blit program.
struct BlitOpts {
  float opacity = 1;
  std::array<float, 3> tint{1, 1, 1};
  std::array<float, 4> uv{0, 0, 1, 1};  // texture rectangle: origin corner, then opposite
  float pixelWidth = 0;                 // quad size in pixels; 0 or less: the output size
  float pixelHeight = 0;
  float borderWidth = 0;
  std::string borderColour = "#FFFFFF";
  float radius = 0;
  std::array<float, 2> tilt{0, 0};  // radians about X, then Y
  bool blend = true;
  bool swapRB = false;
  std::int32_t source = 0;  // how to read a frame's own plane: PlaneSampling bits
  // The texture is a frame's luma plane, drawn with its chroma planes by the
  // Planes program (no tint, border or rounded edge).
  bool yuv = false;
  std::array<GpuTex*, 2> chroma{};
  render::PlanesBlock planes;
};

// Where a Position puts a picture.
struct Placement {
  Mat3 matrix;                          // unit square to clip space
  std::array<float, 4> uv{0, 0, 1, 1};  // the cropped texture rectangle
  float drawnWidth = 0;                 // output pixels the picture covers
  float drawnHeight = 0;
};

// The result of fitting a picture into the output frame.
struct FitBox {
  double width = 0;
  double height = 0;
  double pictureAspect = 0;
  double productionAspect = 0;
};

namespace render::geometry {

Mat3 translate(double x, double y);
Mat3 scale(double x, double y);

// The unit square onto the rectangle (x, y)-(x + w, y + h) of a W x H target.
// A negative h turns the picture upside down.
Mat3 rectMatrix(double x, double y, double w, double h, double targetWidth, double targetHeight);

// The whole pixels of a rectangle given top down: those whose centres lie
// inside it, as a draw of the rectangle into the frame (rows counted from
// the bottom) shades them: a centre on the left or the lower edge is in, one
// on the right or the upper edge is out. Edges fall on the rasteriser's
// grid of 256ths of a pixel first, so that one a rounding error off a pixel
// centre falls on it as the device's does.
QRect shadedPixels(const QRectF& r);

// A w x h picture placed by `position` in an output of outW x outH; without
// cropping the whole picture is used.
Placement positionMatrix(const Position& position, double w, double h, bool cropping,
                         double outW, double outH);

// The box a pw x ph picture of the aspect mode `mode` takes in an output of
// outW x outH whose production aspect setting is `aspect`.
FitBox fitRect(double pw, double ph, const std::string& mode, double outW, double outH,
               const std::string& aspect);

}  // namespace render::geometry
}  // namespace brv
