/*
 * Turns four corner points and an orientation into patch positions, measures the patches and
 * nudges the corners into place. homography builds a projective map from chart coordinates to
 * picture fractions; sample, alignmentCost and snapCorners scale it to pixels through Mapper, and
 * colours are read with Image::at. sample yields one robust colour per patch, while alignmentCost
 * yields the single number that snapCorners lowers by trial moves. Corners stay fractions
 * throughout, but distances and limits are worked out in pixels.
 */
#include "geometry.h"

#include <algorithm>
#include <cmath>

namespace brv::cm {

Rgb Image::at(double x, double y) const {
  if (width < 1 || height < 1 || pixels.size() < static_cast<size_t>(width) * height * 3) return {0, 0, 0};
  // Pixel centres lie at half-integers, so x = 2.25 becomes 1.75 and blends pixel 1 with pixel 2,
  // the latter weighing 0.75. In the last column x1 equals x0, so nothing past the row is read.
  const double xs = std::clamp(x - 0.5, 0.0, static_cast<double>(width - 1));
  const double ys = std::clamp(y - 0.5, 0.0, static_cast<double>(height - 1));
  const int x0 = static_cast<int>(xs), y0 = static_cast<int>(ys);
  const int x1 = std::min(x0 + 1, width - 1), y1 = std::min(y0 + 1, height - 1);
  const double fx = xs - x0, fy = ys - y0;
  const float* p00 = &pixels[(static_cast<size_t>(y0) * width + x0) * 3];
  const float* p10 = &pixels[(static_cast<size_t>(y0) * width + x1) * 3];
  const float* p01 = &pixels[(static_cast<size_t>(y1) * width + x0) * 3];
  const float* p11 = &pixels[(static_cast<size_t>(y1) * width + x1) * 3];
  Rgb out;
  for (int c = 0; c < 3; ++c) {
    const double top = p00[c] + (static_cast<double>(p10[c]) - p00[c]) * fx;
    const double bottom = p01[c] + (static_cast<double>(p11[c]) - p01[c]) * fx;
    out[static_cast<size_t>(c)] = top + (bottom - top) * fy;
  }
  return out;
}

namespace {

// The remainder takes the sign of the dividend in C++, so -1 % 4 is -1, and adding 4 makes it 3.
// homography needs this for r - 1 at rotation 0.
int mod4(int v) { return ((v % 4) + 4) % 4; }

// Chart coordinates of patch i.
Point chartUv(const Chart& chart, int i) {
  // Patches are numbered row by row: with 6 columns and 4 rows, patch 8 is column 2, row 1, at
  // (0.4, 1/3). A single column or row sits at 0.5, which also avoids dividing by zero.
  const int column = i % chart.columns, row = i / chart.columns;
  return {chart.columns < 2 ? 0.5 : static_cast<double>(column) / (chart.columns - 1),
          chart.rows < 2 ? 0.5 : static_cast<double>(row) / (chart.rows - 1)};
}

// Half the width of an area inside a patch, in chart coordinates, where one pitch is 1 / (columns
// - 1). With f = 0.5 the area is the whole patch, with 0.25 its middle half.
double halfU(const Chart& chart, double f) { return chart.patchSize * f / std::max(1, chart.columns - 1); }
double halfV(const Chart& chart, double f) { return chart.patchSize * f / std::max(1, chart.rows - 1); }

// Holds the map together with the picture's size, because a length in fractions means different
// things along x and y unless the picture is square.
struct Mapper {
  std::array<double, 8> h;
  double w, hgt;
  Point px(double u, double v) const {
    const Point p = mapPoint(h, u, v);
    return {p.x * w, p.y * hgt};
  }
};

double dist(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }

long roundAway(double v) { return std::lround(v); }

}  // namespace

std::array<double, 8> homography(const Corners& c, Orientation o) {
  // Slots holding patch 0, the top-right, bottom-right and bottom-left patch.
  const int r = o.rotation;
  // Rotation 1 puts patch 0 in slot 1 and the other three in slots 2, 3 and 0; mirrored, they run
  // the other way, through 0, 3 and 2.
  const int s0 = mod4(r);
  const int s1 = o.mirrored ? mod4(r - 1) : mod4(r + 1);
  const int s2 = mod4(r + 2);
  const int s3 = o.mirrored ? mod4(r + 1) : mod4(r + 3);
  const double x0 = c[2 * s0], y0 = c[2 * s0 + 1], x1 = c[2 * s1], y1 = c[2 * s1 + 1];
  const double x2 = c[2 * s2], y2 = c[2 * s2 + 1], x3 = c[2 * s3], y3 = c[2 * s3 + 1];
  // Both sums are zero when the points form a parallelogram, and the map is then affine with g = h
  // = 0. A det near zero, from three points almost in line, takes the affine form too instead of
  // being divided by.
  const double sx = x0 - x1 + x2 - x3, sy = y0 - y1 + y2 - y3;
  const double dx1 = x1 - x2, dx2 = x3 - x2, dy1 = y1 - y2, dy2 = y3 - y2;
  const double det = dx1 * dy2 - dy1 * dx2;
  double g = 0.0, h = 0.0;
  if (!((std::fabs(sx) < 1e-12 && std::fabs(sy) < 1e-12) || std::fabs(det) < 1e-15)) {
    g = (sx * dy2 - sy * dx2) / det;
    h = (dx1 * sy - sx * dy1) / det;
  }
  // The form reproduces the corners: at (1, 0) the x part is (x1 + g * x1) / (1 + g) = x1.
  return {x1 - x0 + g * x1, x3 - x0 + h * x3, x0, y1 - y0 + g * y1, y3 - y0 + h * y3, y0, g, h};
}

Point mapPoint(const std::array<double, 8>& m, double u, double v) {
  double w = m[6] * u + m[7] * v + 1.0;
  // Keeps the division defined for points on the line that the map sends to infinity.
  if (std::fabs(w) < 1e-12) w = 1e-12;
  return {(m[0] * u + m[1] * v + m[2]) / w, (m[3] * u + m[4] * v + m[5]) / w};
}

Point patchCentre(const Chart& chart, const Corners& corners, Orientation orientation, int i) {
  const Point uv = chartUv(chart, i);
  return mapPoint(homography(corners, orientation), uv.x, uv.y);
}

std::array<Point, 4> patchSampleArea(const Chart& chart, const Corners& corners, Orientation orientation,
                                     int i) {
  const auto h = homography(corners, orientation);
  const Point uv = chartUv(chart, i);
  // The 0.25 has to match the one in sample(), or the area shown would differ from the area read.
  const double hu = halfU(chart, 0.25), hv = halfV(chart, 0.25);
  return {mapPoint(h, uv.x - hu, uv.y - hv), mapPoint(h, uv.x + hu, uv.y - hv), mapPoint(h, uv.x + hu, uv.y + hv),
          mapPoint(h, uv.x - hu, uv.y + hv)};
}

// Returns 24 entries in patch order whatever the input, so callers can index the result directly.
// Median and percentiles keep a few stray samples, such as dust or glare, from shifting a patch's
// colour.
std::vector<Patch> sample(const Image& image, const Chart& chart, const Corners& corners, Orientation orientation) {
  std::vector<Patch> out(24);
  if (image.width < 1 || image.height < 1) return out;
  const Mapper map{homography(corners, orientation), static_cast<double>(image.width),
                   static_cast<double>(image.height)};
  const double hu = halfU(chart, 0.25), hv = halfV(chart, 0.25);
  std::vector<double> ch[3];
  for (auto& list : ch) list.reserve(24 * 24);
  for (int i = 0; i < 24; ++i) {
    Patch& patch = out[static_cast<size_t>(i)];
    const Point uv = chartUv(chart, i);
    // B and D measure the sampled area through its middle. It covers half the patch edge, hence
    // the doubling for size.
    const double B = dist(map.px(uv.x - hu, uv.y), map.px(uv.x + hu, uv.y));
    const double D = dist(map.px(uv.x, uv.y - hv), map.px(uv.x, uv.y + hv));
    patch.size = 2.0 * std::min(B, D);
    const double big = std::max(B, D);
    // About one sample per pixel along the longer side, held to 5..24: 12.4 pixels give 12. The
    // cap at 1e6 keeps lround in range, and a size that is not finite takes 24.
    const int n = std::isfinite(big) ? static_cast<int>(std::clamp<long>(roundAway(std::min(big, 1e6)), 5, 24)) : 24;
    for (auto& list : ch) list.clear();
    int high = 0, low = 0;
    for (int j = 0; j < n; ++j)
      for (int k = 0; k < n; ++k) {
        const Point p = map.px(uv.x + hu * ((k + 0.5) * 2.0 / n - 1.0), uv.y + hv * ((j + 0.5) * 2.0 / n - 1.0));
        // Points outside are skipped, not clamped, so a patch partly off the picture is measured
        // from what remains. The negated test drops NaN positions too.
        if (!(p.x >= 0.0 && p.x <= image.width && p.y >= 0.0 && p.y <= image.height)) continue;
        const Rgb c = image.at(p.x, p.y);
        for (int q = 0; q < 3; ++q) ch[q].push_back(c[static_cast<size_t>(q)]);
        // One channel at the end of the range is enough to count a sample, since its true value
        // there is unknown.
        if (std::max({c[0], c[1], c[2]}) >= 0.992) ++high;
        if (std::min({c[0], c[1], c[2]}) <= 0.002) ++low;
      }
    const size_t m = ch[0].size();
    if (m == 0) {
      patch.clipped = true;
      continue;
    }
    double spread = 0.0;
    // With m = 25 the ranks are 20 and 4. For roughly normal noise, half the distance between
    // these percentiles is about one standard deviation.
    const auto rank = [m](double f) { return std::min(static_cast<size_t>(std::lround((m - 1) * f)), m - 1); };
    const size_t r84 = rank(0.84), r16 = rank(0.16);
    for (int q = 0; q < 3; ++q) {
      auto& list = ch[q];
      double median;
      std::nth_element(list.begin(), list.begin() + static_cast<long>(m / 2), list.end());
      const double upper = list[m / 2];
      if (m % 2 == 0) {
        // After nth_element the lower half lies in front of position m / 2, so its maximum is the
        // other middle value. This has to be read before the next nth_element reorders the list.
        const double lower = *std::max_element(list.begin(), list.begin() + static_cast<long>(m / 2));
        median = (lower + upper) / 2.0;
      } else {
        median = upper;
      }
      std::nth_element(list.begin(), list.begin() + static_cast<long>(r84), list.end());
      const double v84 = list[r84];
      std::nth_element(list.begin(), list.begin() + static_cast<long>(r16), list.end());
      const double v16 = list[r16];
      patch.rgb[static_cast<size_t>(q)] = median;
      spread = std::max(spread, (v84 - v16) / 2.0);
    }
    patch.spread = std::max(spread, 0.0);
    // Clipped when more than a third of the samples sit at one end: of 25 samples, 8 are tolerated
    // and 9 are not.
    patch.clipped = m < static_cast<size_t>(3 * high) || m < static_cast<size_t>(3 * low);
    patch.noisy = patch.spread > 0.08;
  }
  return out;
}

std::vector<double> weights(const std::vector<Patch>& patches) {
  std::vector<double> out;
  out.reserve(patches.size());
  for (const Patch& p : patches) out.push_back(p.clipped ? 0.0 : p.noisy ? 0.25 : 1.0);
  return out;
}

// Keeps the patch order and includes clipped patches, so indices still match the chart; leaving
// patches out is up to the caller.
std::vector<Rgb> values(const std::vector<Patch>& patches) {
  std::vector<Rgb> out;
  out.reserve(patches.size());
  for (const Patch& p : patches) out.push_back(p.rgb);
  return out;
}

double alignmentCost(const Image& image, const Chart& chart, const Corners& corners, Orientation orientation) {
  if (image.width < 1 || image.height < 1) return 0.0;
  const Mapper map{homography(corners, orientation), static_cast<double>(image.width),
                   static_cast<double>(image.height)};
  // The whole patch is read: a smaller area would lie inside the patch
  // over a range of placements, where the cost is flat and the search
  // drifts, taking a handle farther off than it was.
  const double au = halfU(chart, 0.5), av = halfV(chart, 0.5);
  double cost = 0.0;
  double vals[81];
  for (int i = 0; i < 24; ++i) {
    const Point uv = chartUv(chart, i);
    double mean = 0.0;
    for (int j = 0; j < 9; ++j)
      for (int k = 0; k < 9; ++k) {
        // Unlike in sample(), points off the picture are kept and read as the nearest edge colour,
        // so each patch has 81 values.
        const Point p = map.px(uv.x + au * ((k + 0.5) * 2.0 / 9.0 - 1.0), uv.y + av * ((j + 0.5) * 2.0 / 9.0 - 1.0));
        const Rgb c = image.at(p.x, p.y);
        // The channel differences separate colours of equal sum: (0.6, 0.3, 0.3) gives 1.35 and
        // (0.4, 0.4, 0.4) gives 1.2, so a border between them still raises the cost.
        const double v = c[0] + c[1] + c[2] + 0.5 * std::fabs(c[0] - c[1]) + 0.5 * std::fabs(c[2] - c[1]);
        vals[j * 9 + k] = v;
        mean += v;
      }
    mean /= 81.0;
    double dev = 0.0;
    for (double v : vals) dev += std::fabs(v - mean);
    cost += dev / 81.0;
  }
  return cost;
}

double snapCorners(const Image& image, const Chart& chart, Corners& corners, Orientation orientation) {
  if (image.width < 1 || image.height < 1) return 0.0;
  const double W = image.width, H = image.height;
  {
    const Mapper map{homography(corners, orientation), W, H};
    const Point p0 = map.px(0.0, 0.0);
    // Pitch in pixels next to patch 0, the smaller of the two directions. Below 6 pixels, or when
    // it is NaN, the corners are left alone.
    const double E1 = dist(p0, map.px(1.0 / std::max(1, chart.columns - 1), 0.0));
    const double E2 = dist(p0, map.px(0.0, 1.0 / std::max(1, chart.rows - 1)));
    const double E = std::min(E1, E2);
    if (!(E >= 6.0)) return 0.0;
    const Corners start = corners;
    double J = alignmentCost(image, chart, corners, orientation);
    const double limit = 0.35 * E;
    static const int moves[8][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
    // Coarse to fine: with E = 40 the steps are 6.4, 3.2, 1.6 and 0.8 pixels and the limit is 14.
    // At most 4 x 3 x 4 x 8 = 384 trial placements are costed.
    for (double s : {0.16, 0.08, 0.04, 0.02}) {
      for (int pass = 0; pass < 3; ++pass) {
        bool accepted = false;
        for (int slot = 0; slot < 4; ++slot)
          for (const auto& mv : moves) {
            // Starts from the latest accepted corners, so gains add up within a pass. The limit is
            // measured from the starting corners, so repeated steps cannot carry a corner on to a
            // neighbouring patch.
            Corners cand = corners;
            cand[static_cast<size_t>(2 * slot)] += mv[0] * s * E / W;
            cand[static_cast<size_t>(2 * slot + 1)] += mv[1] * s * E / H;
            const double dx = (cand[static_cast<size_t>(2 * slot)] - start[static_cast<size_t>(2 * slot)]) * W;
            const double dy = (cand[static_cast<size_t>(2 * slot + 1)] - start[static_cast<size_t>(2 * slot + 1)]) * H;
            if (std::hypot(dx, dy) > limit) continue;
            const double cost = alignmentCost(image, chart, cand, orientation);
            // The margin of 1e-9 keeps rounding noise from passing as an improvement.
            if (cost < J - 1e-9) {
              corners = cand;
              J = cost;
              accepted = true;
            }
          }
        if (!accepted) break;
      }
    }
    double moved = 0.0;
    for (int slot = 0; slot < 4; ++slot)
      moved = std::max(moved, std::hypot((corners[static_cast<size_t>(2 * slot)] - start[static_cast<size_t>(2 * slot)]) * W,
                                         (corners[static_cast<size_t>(2 * slot + 1)] - start[static_cast<size_t>(2 * slot + 1)]) * H));
    return moved / E;
  }
}

}  // namespace brv::cm
