/*
 * Prepares 8-bit grey pictures and masks for reading: thresholding, blurring, growing and
 * shrinking bright areas, closing gaps, finding runs and resampling to a fixed height of 96 rows.
 * The two-dimensional filters work in two passes, rows into an intermediate picture and then
 * columns, which gives the result of a square window at lower cost. The functions keep no state
 * between calls and return new values, leaving their inputs unchanged. `normalisePicture` calls
 * `reduceTall` before it resamples, and `columnRuns` builds a profile for `findRuns`.
 */
#include "scoreocr/gray.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace brv::ocr {

// Otsu's method over the pixels within lo..hi: picks the t that best separates values up to and
// including t from those above it. With two pixels of 10 and two of 200, every t from 10 to 199
// scores 2 * 2 * 190 * 190 = 144400, and the first, 10, is returned. If all counted pixels share
// one value, the result is `lo`.
int otsuThreshold(const Gray& picture, int lo, int hi) {
  lo = std::clamp(lo, 0, 255);
  hi = std::clamp(hi, 0, 255);
  std::array<long long, 256> count{};
  long long n = 0;
  for (const std::uint8_t v : picture.data) {
    if (v >= lo && v <= hi) {
      ++count[v];
      ++n;
    }
  }
  if (n == 0) return (lo + hi) / 2;
  double sum = 0;
  for (int t = lo; t <= hi; ++t) sum += static_cast<double>(t) * count[t];
  long long wB = 0;
  double sB = 0;
  double best = -1;
  int bestT = lo;
  for (int t = lo; t <= hi; ++t) {
    wB += count[t];
    sB += static_cast<double>(t) * count[t];
    // Both classes need pixels, or the means below would divide by zero. Once the lower class
    // holds all of them, no later t can split them.
    if (wB == 0) continue;
    if (wB == n) break;
    const double wF = static_cast<double>(n - wB);
    const double diff = sB / wB - (sum - sB) / wF;
    const double between = static_cast<double>(wB) * wF * diff * diff;
    // The strict comparison keeps the lowest t among equal scores.
    if (between > best) {
      best = between;
      bestT = t;
    }
  }
  return bestT;
}

// A 3 x 3 mean in which pixels beyond the border repeat the edge pixel. Both passes round down, so
// a row of 0, 0, 255 becomes 0, 85, 170 after the first.
Gray boxBlur(const Gray& picture) {
  if (picture.empty()) return picture;
  const int w = picture.width, h = picture.height;
  Gray rows(w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const int l = picture.at(std::max(x - 1, 0), y);
      const int r = picture.at(std::min(x + 1, w - 1), y);
      rows.at(x, y) = static_cast<std::uint8_t>((l + picture.at(x, y) + r) / 3);
    }
  }
  Gray out(w, h);
  for (int y = 0; y < h; ++y) {
    const int up = std::max(y - 1, 0), down = std::min(y + 1, h - 1);
    for (int x = 0; x < w; ++x)
      out.at(x, y) = static_cast<std::uint8_t>((rows.at(x, up) + rows.at(x, y) + rows.at(x, down)) / 3);
  }
  return out;
}

namespace {

// The maximum (or minimum) of every window of 2r + 1 values of a line,
// clipped at its ends, in time independent of r: the line is padded with
// the neutral value and cut into blocks of the window's length; a window
// then spans the tail of one block and the head of the next.
template <bool Max>
class WindowFilter {
 public:
  explicit WindowFilter(int radius) : r_(radius) {}

  // The steps let the same code walk a row (step 1) or a column (step of the picture's width).
  // With r = 1 and the maximum, 5, 9, 2 is padded to 0, 5, 9, 2, 0 and cut into 0, 5, 9 and 2, 0.
  // The heads are 0, 5, 9, 2, 2 and the tails 9, 9, 9, 2, 0, so out[1] = max(tail[1], head[3]) =
  // max(9, 2) = 9.
  void run(const std::uint8_t* in, std::ptrdiff_t inStep, std::uint8_t* out, std::ptrdiff_t outStep, int n) {
    const int k = 2 * r_ + 1;
    const int len = n + 2 * r_;
    const std::uint8_t neutral = Max ? 0 : 255;
    padded_.assign(static_cast<std::size_t>(len), neutral);
    for (int i = 0; i < n; ++i) padded_[r_ + i] = in[i * inStep];
    head_.resize(len);
    tail_.resize(len);
    for (int start = 0; start < len; start += k) {
      const int end = std::min(start + k, len);
      std::uint8_t v = padded_[start];
      for (int i = start; i < end; ++i) head_[i] = v = pick(v, padded_[i]);
      v = padded_[end - 1];
      for (int i = end - 1; i >= start; --i) tail_[i] = v = pick(v, padded_[i]);
    }
    // In padded positions the window of i is i to i + 2r: the tail covers it up to the end of i's
    // block, and the head covers the rest.
    for (int i = 0; i < n; ++i) out[i * outStep] = pick(tail_[i], head_[i + 2 * r_]);
  }

 private:
  static std::uint8_t pick(std::uint8_t a, std::uint8_t b) { return Max ? std::max(a, b) : std::min(a, b); }

  int r_;
  // Kept between runs so that their storage is reused from line to line.
  std::vector<std::uint8_t> padded_, head_, tail_;
};

template <bool Max>
Gray squareFilter(const Gray& picture, int radius) {
  if (radius <= 0 || picture.empty()) return picture;
  const int w = picture.width, h = picture.height;
  WindowFilter<Max> filter(radius);
  Gray rows(w, h);
  for (int y = 0; y < h; ++y) filter.run(&picture.data[static_cast<std::size_t>(y) * w], 1, &rows.data[static_cast<std::size_t>(y) * w], 1, w);
  Gray out(w, h);
  for (int x = 0; x < w; ++x) filter.run(&rows.data[x], w, &out.data[x], w, h);
  return out;
}

}  // namespace

Gray dilate(const Gray& picture, int radius) { return squareFilter<true>(picture, radius); }

Gray erode(const Gray& picture, int radius) { return squareFilter<false>(picture, radius); }

namespace {

// One square filter of a 0/255 mask by counting the lit pixels of each
// window: lit when any is (dilation) or all are (erosion).
Gray countFilter(const Gray& mask, int r, bool dilation) {
  const int w = mask.width, h = mask.height;
  Gray rows(w, h);
  std::vector<std::int32_t> prefix(static_cast<std::size_t>(w) + 1, 0);
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* in = &mask.data[static_cast<std::size_t>(y) * w];
    std::uint8_t* out = &rows.data[static_cast<std::size_t>(y) * w];
    for (int x = 0; x < w; ++x) prefix[x + 1] = prefix[x] + (in[x] != 0);
    for (int x = 0; x < w; ++x) {
      // The half-open window lo..hi is clipped to the row. Erosion compares with the clipped
      // length, so the area outside the picture does not erode the border.
      const int lo = std::max(x - r, 0), hi = std::min(x + r + 1, w);
      const int count = prefix[hi] - prefix[lo];
      out[x] = (dilation ? count > 0 : count == hi - lo) ? 255 : 0;
    }
  }
  Gray out(w, h);
  std::vector<std::uint16_t> counts(static_cast<std::size_t>(w), 0);
  // Starts the column counts with rows 0 to r, the clipped window of row 0.
  for (int y = 0; y <= std::min(r, h - 1); ++y)
    for (int x = 0; x < w; ++x) counts[x] += rows.data[static_cast<std::size_t>(y) * w + x] ? 1 : 0;
  for (int y = 0; y < h; ++y) {
    const int span = std::min(y + r, h - 1) - std::max(y - r, 0) + 1;
    std::uint8_t* line = &out.data[static_cast<std::size_t>(y) * w];
    for (int x = 0; x < w; ++x) line[x] = (dilation ? counts[x] > 0 : counts[x] == span) ? 255 : 0;
    // Slides the window on to row y + 1: row y + r + 1 enters and row y - r leaves, where they
    // exist. With r = 1, after row 1 row 3 enters and row 0 leaves.
    if (y + r + 1 < h) {
      const std::uint8_t* add = &rows.data[static_cast<std::size_t>(y + r + 1) * w];
      for (int x = 0; x < w; ++x) counts[x] += add[x] ? 1 : 0;
    }
    if (y - r >= 0) {
      const std::uint8_t* sub = &rows.data[static_cast<std::size_t>(y - r) * w];
      for (int x = 0; x < w; ++x) counts[x] -= sub[x] ? 1 : 0;
    }
  }
  return out;
}

}  // namespace

// Dilation followed by erosion fills dark gaps of up to 2 * radius pixels along a line. With
// radius 1, lit pixels at 0 and 3 join, while those at 0 and 4 stay apart.
Gray closeMask(const Gray& mask, int radius) {
  if (radius <= 0 || mask.empty()) return mask;
  return countFilter(countFilter(mask, radius, true), radius, false);
}

// Entries below `minimum` split runs only when more than `gap` of them lie in between. Bridged
// entries count towards the run's extent but not its sum: 1, 1, 0, 0, 1 with minimum 1 and gap 2
// gives one run from 0 to 4 with sum 3.
std::vector<Run> findRuns(const std::vector<int>& profile, int minimum, int gap) {
  std::vector<Run> runs;
  for (int i = 0; i < static_cast<int>(profile.size()); ++i) {
    const int v = profile[i];
    if (v < minimum) continue;
    if (!runs.empty() && i - runs.back().last - 1 <= gap) {
      runs.back().last = i;
      runs.back().sum += v;
    } else {
      runs.push_back({i, i, v});
    }
  }
  return runs;
}

// Positions in the runs count from `top` after it is clamped to the picture, not from row 0.
std::vector<Run> columnRuns(const Gray& mask, int column, int top, int bottom) {
  std::vector<int> profile;
  if (column < 0 || column >= mask.width) return {};
  top = std::max(top, 0);
  bottom = std::min(bottom, mask.height - 1);
  for (int y = top; y <= bottom; ++y) profile.push_back(mask.at(column, y) ? 1 : 0);
  return findRuns(profile, 1, 2);
}

Gray reduceTall(const Gray& picture) {
  const int W = picture.width, R = picture.height;
  if (picture.empty() || R < 384) return picture;
  // Averaging whole k x k blocks leaves 192 to 287 rows: 575 rows give k = 2 and 287, 576 give k =
  // 3 and 192. Rows and columns left over at the end are dropped.
  const int k = R / 192;
  const int nw = std::max(1, W / k), nh = std::max(1, R / k);
  Gray reduced(nw, nh);
  for (int y = 0; y < nh; ++y) {
    for (int x = 0; x < nw; ++x) {
      long long sum = 0;
      for (int by = 0; by < k; ++by) {
        const int sy = std::min(y * k + by, R - 1);
        for (int bx = 0; bx < k; ++bx) sum += picture.at(std::min(x * k + bx, W - 1), sy);
      }
      reduced.at(x, y) = static_cast<std::uint8_t>(sum / (static_cast<long long>(k) * k));
    }
  }
  return reduced;
}

// Walks the output pixels and looks up where each comes from, so the result has no holes. Slant is
// undone as a horizontal shear and tilt as a rotation, both about the middle of the picture.
Normalised normalisePicture(const Gray& picture, bool dark, double slantDeg, double tiltDeg) {
  Normalised result;
  if (picture.empty()) return result;
  Gray src = picture;
  if (dark)
    for (std::uint8_t& v : src.data) v = static_cast<std::uint8_t>(255 - v);
  src = reduceTall(src);
  const int W = src.width, R = src.height;
  const double s = 96.0 / R;
  // The finite check comes first because std::clamp would let a NaN through.
  const double slant = std::clamp(std::isfinite(slantDeg) ? slantDeg : 0.0, -40.0, 40.0);
  const double g = std::tan(slant * M_PI / 180.0);
  // The furthest sideways shift of the shear, at half the height of 96, sets the margin on both
  // sides. At 40 degrees, 0.839 * 48 is about 40.3, so v = 41 and the pad is 43.
  const int v = static_cast<int>(std::ceil(std::fabs(g) * 96 * 0.5 - 1e-9));
  result.pad = v + 2;
  const int u = static_cast<int>(std::clamp<long long>(roundHalfAway(s * W), 1, 4000));
  const int outW = u + 2 * v + 4;
  const double tilt = std::isfinite(tiltDeg) ? tiltDeg : 0.0;
  const double c = std::cos(tilt * M_PI / 180.0), n = std::sin(tilt * M_PI / 180.0);
  const double halfU = u / 2.0;
  Gray out(outW, 96);
  for (int i = 0; i < 96; ++i) {
    const double yc = i + 0.5, dy = yc - 48;
    for (int j = 0; j < outW; ++j) {
      const double m = (j - result.pad) + 0.5 + g * (48 - yc) - halfU;
      // Dividing by s returns to source pixels, and the 0.5 converts between pixel centres and
      // indices.
      double sx = (halfU + m * c - dy * n) / s - 0.5;
      double sy = (48 + m * n + dy * c) / s - 0.5;
      // Points outside the source leave the output pixel as it was created. The half-pixel rim
      // passes and is clamped to the edge pixels below.
      if (sx < -0.5 || sy < -0.5 || sx > W - 0.5 || sy > R - 0.5) continue;
      sx = std::clamp(sx, 0.0, W - 1.0);
      sy = std::clamp(sy, 0.0, R - 1.0);
      const int x0 = static_cast<int>(sx), y0 = static_cast<int>(sy);
      const int x1 = std::min(x0 + 1, W - 1), y1 = std::min(y0 + 1, R - 1);
      const double fx = sx - x0, fy = sy - y0;
      const double top = src.at(x0, y0) * (1 - fx) + src.at(x1, y0) * fx;
      const double bottom = src.at(x0, y1) * (1 - fx) + src.at(x1, y1) * fx;
      const long long value = roundHalfAway(top * (1 - fy) + bottom * fy);
      out.at(j, i) = static_cast<std::uint8_t>(std::clamp<long long>(value, 0, 255));
    }
  }
  result.picture = std::move(out);
  return result;
}

}  // namespace brv::ocr
