/*
 * Builds each placement as a product of small matrices, so the order of factors decides the
 * result, and does the fitting and rounding in plain arithmetic. The functions share no state. The
 * box from fitRect serves as the picture size for positionMatrix.
 */
#include "render/compositor/geometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace brv::render::geometry {

Mat3 translate(double x, double y) { return Mat3{{1, 0, x, 0, 1, y, 0, 0, 1}}; }

Mat3 scale(double x, double y) { return Mat3{{x, 0, 0, 0, y, 0, 0, 0, 1}}; }

Mat3 rectMatrix(double x, double y, double w, double h, double W, double H) {
  return translate(-1, -1) * scale(2 / W, 2 / H) * translate(x, y) * scale(w, h);
}

QRect shadedPixels(const QRectF& r) {
  const auto grid = [](double v) { return std::round(v * 256) / 256; };
  // Left 0.5 and width 2 give columns 0 and 1; top 0.5 and height 2 give rows 1 and 2, since ceil
  // keeps a centre on the near edge and floor drops it.
  const int left = static_cast<int>(std::ceil(grid(r.left()) - 0.5));
  const int right = static_cast<int>(std::ceil(grid(r.left() + r.width()) - 0.5));
  const int top = static_cast<int>(std::floor(grid(r.top()) + 0.5));
  const int bottom = static_cast<int>(std::floor(grid(r.top() + r.height()) + 0.5));
  return QRect(left, top, std::max(right - left, 0), std::max(bottom - top, 0));
}

Placement positionMatrix(const Position& p, double w, double h, bool cropping, double W,
                         double H) {
  const double x1 = cropping ? p.cropX1 : 0, y1 = cropping ? p.cropY1 : 0;
  const double x2 = cropping ? p.cropX2 : 1, y2 = cropping ? p.cropY2 : 1;
  // Crop y counts from the top, v from the bottom: y 0 to 0.25 covers 0.25h to 0.5h above the
  // centre, with v from 0.75 to 1.
  const Mat3 crop = translate(w * (x1 - 0.5), h * (0.5 - y2)) * scale(w * (x2 - x1), h * (y2 - y1));
  const Mat3 zoom = scale(p.zoom * p.zoomX, p.zoom * p.zoomY);
  const Mat3 rotation = Mat3::rotate(-(p.rotate * std::numbers::pi / 180));
  const Mat3 pan = translate(p.panX * W / 2, p.panY * H / 2);
  const Mat3 toClip = translate(-1, -1) * scale(2 / W, 2 / H) * translate(W / 2, H / 2);
  Placement out;
  // Zoom and rotation act about the uncropped picture's centre, in pixels, so a turn does not skew
  // on a wide output.
  out.matrix = toClip * pan * rotation * zoom * crop;
  out.uv = {static_cast<float>(x1), static_cast<float>(1 - y2), static_cast<float>(x2),
            static_cast<float>(1 - y1)};
  out.drawnWidth = static_cast<float>(std::abs(w * (x2 - x1) * p.zoom * p.zoomX));
  out.drawnHeight = static_cast<float>(std::abs(h * (y2 - y1) * p.zoom * p.zoomY));
  return out;
}

FitBox fitRect(double pw, double ph, const std::string& mode, double W, double H,
               const std::string& aspect) {
  double s = pw / std::max(ph, 1.0);
  if (mode == "Normal") s = 4.0 / 3;
  if (mode == "Widescreen") s = 16.0 / 9;
  const double p = aspect == "Normal"       ? 4.0 / 3
                   : aspect == "Widescreen" ? 16.0 / 9
                                            : W / std::max(H, 1.0);
  if (mode == "Anamorphic") return {W, H, s, p};
  // A 4:3 picture in a 16:9 production of 1920 x 1080 skips this and gets 1440 x 1080.
  if (s > p) return {W, p * H / s, s, p};
  return {s * W / p, H, s, p};
}

}  // namespace brv::render::geometry
