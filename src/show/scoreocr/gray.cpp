/*
 * Turns grey pictures into thresholds, masks, runs and an upright 96-row picture. Dilation and
 * erosion share one square filter, which closeMask runs twice, first for the maximum and then for
 * the minimum. columnRuns reduces a mask column to a profile of zeros and ones and leaves the
 * grouping to findRuns. normalisePicture inverts on request, shrinks through reduceTall and then
 * samples the result backwards, from each output pixel to its place in the source. Inputs are left
 * unchanged and nothing is kept between calls.
 */
#include "show/scoreocr/gray.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace brv::ocr {

// Sweeps the threshold upwards once, keeping the count and level sum of the dark class and getting
// the bright class by subtraction. The winner has the largest product of both counts and the
// squared difference of the means. For levels 10, 10, 200, 200 in 0..255, t = 10 gives 2 * 2 * 190
// * 190 = 144400 and is returned.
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
  // A range with lo above hi also ends here, since no level passes both tests.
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
    // Skipping an empty dark class and stopping at an empty bright one keeps both divisions below
    // away from zero.
    if (wB == 0) continue;
    if (wB == n) break;
    const double wF = static_cast<double>(n - wB);
    const double diff = sB / wB - (sum - sB) / wF;
    const double between = static_cast<double>(wB) * wF * diff * diff;
    // The strict comparison keeps the lowest of equal thresholds: levels with no pixels between
    // two peaks score the same as the first peak.
    if (between > best) {
      best = between;
      bestT = t;
    }
  }
  return bestT;
}

// Edge pixels stand in for their missing neighbours. Each pass divides in whole numbers and rounds
// down, so a row 0, 0, 10 becomes 0, 3, 6. The vertical pass reads the row below, so the
// horizontal pass has to be finished first.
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
      out.at(x, y) =
          static_cast<std::uint8_t>((rows.at(x, up) + rows.at(x, y) + rows.at(x, down)) / 3);
  }
  return out;
}

namespace {

// The maximum (or minimum) over every window of 2r + 1 pixels, clipped at
// the picture's edges, in two separable passes. Each pass pads its lines
// with the neutral value and doubles the window a level at a time (the
// extreme of 1, 2, 4, ... pixels), then joins two overlapping windows of
// the largest power of two: a handful of elementwise passes whatever the
// radius, each over contiguous pixels.
template <bool Max>
struct Extreme {
  // Padding with this value can never win a pick against a real pixel, which is what clips the
  // window at the picture's edges.
  static constexpr std::uint8_t kNeutral = Max ? 0 : 255;
  // The output must not overlap either input, so squareFilter writes to a second buffer and copies
  // back. The two inputs may overlap each other because they are only read.
  static void pick(const std::uint8_t* __restrict a, const std::uint8_t* __restrict b,
                   std::uint8_t* __restrict out, int n) {
    for (int i = 0; i < n; ++i) out[i] = Max ? std::max(a[i], b[i]) : std::min(a[i], b[i]);
  }
};

// Levels needed for a window of k pixels: the largest power of two <= k.
int largestPowerAtMost(int k, int& power) {
  // For k = 7 this gives power = 4 after 2 levels; for k = 3, power = 2 after 1.
  int levels = 0;
  power = 1;
  while (power * 2 <= k) {
    power *= 2;
    ++levels;
  }
  return levels;
}

// With radius 3 the window is k = 7 and the largest power is 4. Two doublings leave the extreme of
// 4 neighbours in each entry, and the last pick joins entries i and i + 3, covering i..i + 6. The
// overlap does no harm, as counting a pixel twice changes neither a maximum nor a minimum.
template <bool Max>
Gray squareFilter(const Gray& picture, int radius) {
  if (radius <= 0 || picture.empty()) return picture;
  using E = Extreme<Max>;
  const int w = picture.width, h = picture.height;
  const int k = 2 * radius + 1;
  int power = 1;
  const int levels = largestPowerAtMost(k, power);

  // Along the rows.
  Gray rows(w, h);
  // Pixel x is stored at x + radius, so the window centred on it starts at index x of the padded
  // line.
  const int len = w + 2 * radius;
  std::vector<std::uint8_t> a(static_cast<std::size_t>(len)), b(static_cast<std::size_t>(len));
  for (int y = 0; y < h; ++y) {
    std::fill(a.begin(), a.end(), E::kNeutral);
    std::copy_n(&picture.data[static_cast<std::size_t>(y) * w], w, a.begin() + radius);
    int span = 1;
    for (int l = 0; l < levels; ++l) {
      // Afterwards entry i covers 2 * span pixels starting at i. Entries too near the end for a
      // full window go stale, but the final pick reads no further than len - power, the last
      // complete one.
      E::pick(a.data(), a.data() + span, b.data(), len - span);
      std::copy_n(b.begin(), len - span, a.begin());
      span *= 2;
    }
    E::pick(a.data(), a.data() + (k - power), &rows.data[static_cast<std::size_t>(y) * w], w);
  }

  // Along the columns, a whole row at a time.
  const int tall = h + 2 * radius;
  // Same scheme with a whole row as the element, so offsets are multiples of w. The rows already
  // hold the horizontal extremes, which makes the combined window a square.
  std::vector<std::uint8_t> A(static_cast<std::size_t>(tall) * w, E::kNeutral);
  std::vector<std::uint8_t> B(static_cast<std::size_t>(tall) * w);
  std::copy(rows.data.begin(), rows.data.end(),
            A.begin() + static_cast<std::ptrdiff_t>(radius) * w);
  int span = 1;
  for (int l = 0; l < levels; ++l) {
    const int count = (tall - span) * w;
    E::pick(A.data(), A.data() + static_cast<std::ptrdiff_t>(span) * w, B.data(), count);
    std::copy_n(B.begin(), count, A.begin());
    span *= 2;
  }
  Gray out(w, h);
  E::pick(A.data(), A.data() + static_cast<std::ptrdiff_t>(k - power) * w, out.data.data(), w * h);
  return out;
}

}  // namespace

Gray dilate(const Gray& picture, int radius) { return squareFilter<true>(picture, radius); }

Gray erode(const Gray& picture, int radius) { return squareFilter<false>(picture, radius); }

// Dilation fills gaps of up to 2 * radius pixels and erosion takes the outer growth back. With
// radius 1, a gap two columns wide between lit areas closes and one of three stays open, narrowed
// for a moment only.
Gray closeMask(const Gray& mask, int radius) {
  if (radius <= 0 || mask.empty()) return mask;
  return erode(dilate(mask, radius), radius);
}

std::vector<Run> findRuns(const std::vector<int>& profile, int minimum, int gap) {
  std::vector<Run> runs;
  for (int i = 0; i < static_cast<int>(profile.size()); ++i) {
    const int v = profile[i];
    if (v < minimum) continue;
    // The distance counts the skipped indices between two hits. For the profile 3, 0, 0, 4 with
    // minimum 1, index 3 is 2 past the run's end, so gap 2 gives one run 0..3 with sum 7 and gap 1
    // gives two runs. Bridged values below the minimum are not added to the sum.
    if (!runs.empty() && i - runs.back().last - 1 <= gap) {
      runs.back().last = i;
      runs.back().sum += v;
    } else {
      runs.push_back({i, i, v});
    }
  }
  return runs;
}

std::vector<Run> columnRuns(const Gray& mask, int column, int top, int bottom) {
  std::vector<int> profile;
  if (column < 0 || column >= mask.width) return {};
  // Returned indices count from the clamped top: a top of -5 makes index 0 mean row 0. The sum of
  // each run is its number of lit pixels, without the bridged ones.
  top = std::max(top, 0);
  bottom = std::min(bottom, mask.height - 1);
  for (int y = top; y <= bottom; ++y) profile.push_back(mask.at(column, y) ? 1 : 0);
  return findRuns(profile, 1, 2);
}

Gray reduceTall(const Gray& picture) {
  const int W = picture.width, R = picture.height;
  if (picture.empty() || R < 384) return picture;
  // From 384 rows on, k is at least 2. A 1920 x 1080 picture has k = 5 and becomes 384 x 216; rows
  // and columns left over after whole blocks are dropped.
  const int k = R / 192;
  const int nw = std::max(1, W / k), nh = std::max(1, R / k);
  Gray reduced(nw, nh);
  for (int y = 0; y < nh; ++y) {
    for (int x = 0; x < nw; ++x) {
      long long sum = 0;
      for (int by = 0; by < k; ++by) {
        const int sy = std::min(y * k + by, R - 1);
        // The column limit matters when the picture is narrower than one block: its last column is
        // then repeated so that the block still has k * k samples.
        for (int bx = 0; bx < k; ++bx) sum += picture.at(std::min(x * k + bx, W - 1), sy);
      }
      reduced.at(x, y) = static_cast<std::uint8_t>(sum / (static_cast<long long>(k) * k));
    }
  }
  return reduced;
}

Normalised normalisePicture(const Gray& picture, bool dark, double slantDeg, double tiltDeg) {
  Normalised result;
  if (picture.empty()) return result;
  Gray src = picture;
  // Inverting before sampling turns a light background low, matching the 0 that output pixels
  // outside the source keep.
  if (dark)
    for (std::uint8_t& v : src.data) v = static_cast<std::uint8_t>(255 - v);
  src = reduceTall(src);
  const int W = src.width, R = src.height;
  // The scale must come from the reduced height, since the sampling below reads the reduced
  // picture.
  const double s = 96.0 / R;
  const double slant = std::clamp(std::isfinite(slantDeg) ? slantDeg : 0.0, -40.0, 40.0);
  const double g = std::tan(slant * M_PI / 180.0);
  // Columns the slant moves the top or bottom row away from the middle one. At 10 degrees tan is
  // about 0.176, times 48 is 8.46, so v = 9 and pad = 11. The tiny subtraction stops rounding
  // noise from adding a column to a whole result.
  const int v = static_cast<int>(std::ceil(std::fabs(g) * 96 * 0.5 - 1e-9));
  result.pad = v + 2;
  const int u = static_cast<int>(std::clamp<long long>(roundHalfAway(s * W), 1, 4000));
  const int outW = u + 2 * v + 4;
  const double tilt = std::isfinite(tiltDeg) ? tiltDeg : 0.0;
  const double c = std::cos(tilt * M_PI / 180.0), n = std::sin(tilt * M_PI / 180.0);
  const double halfU = u / 2.0;
  Gray out(outW, 96);
  // Both source coordinates are linear along an output row.
  const double stepX = c / s, stepY = n / s;
  for (int i = 0; i < 96; ++i) {
    const double yc = i + 0.5, dy = yc - 48;
    // Offset from the line's centre, shifted by the slant in proportion to the distance from the
    // middle row; the rotation by the tilt follows. The halves convert between pixel indices and
    // centres: with s = 1 and no angles, pad is 2 and output column 2 lands exactly on source
    // column 0.
    const double m0 = -result.pad + 0.5 + g * (48 - yc) - halfU;
    const double baseX = (halfU + m0 * c - dy * n) / s - 0.5;
    const double baseY = (48 + m0 * n + dy * c) / s - 0.5;
    std::uint8_t* line = &out.data[static_cast<std::size_t>(i) * outW];
    for (int j = 0; j < outW; ++j) {
      double sx = baseX + j * stepX;
      double sy = baseY + j * stepY;
      // The test has to precede the clamp. Points up to half a pixel outside the border centres
      // take the edge level, while points further out stay 0 instead of smearing the edge across
      // the margin.
      if (sx < -0.5 || sy < -0.5 || sx > W - 0.5 || sy > R - 0.5) continue;
      sx = std::clamp(sx, 0.0, W - 1.0);
      sy = std::clamp(sy, 0.0, R - 1.0);
      const int x0 = static_cast<int>(sx), y0 = static_cast<int>(sy);
      const int x1 = std::min(x0 + 1, W - 1), y1 = std::min(y0 + 1, R - 1);
      const double fx = sx - x0, fy = sy - y0;
      const std::uint8_t* r0 = &src.data[static_cast<std::size_t>(y0) * W];
      const std::uint8_t* r1 = &src.data[static_cast<std::size_t>(y1) * W];
      const double top = r0[x0] + (r0[x1] - r0[x0]) * fx;
      const double bottom = r1[x0] + (r1[x1] - r1[x0]) * fx;
      const double v = top + (bottom - top) * fy;
      line[j] = static_cast<std::uint8_t>(std::clamp(v + 0.5, 0.0, 255.0));
    }
  }
  result.picture = std::move(out);
  return result;
}

}  // namespace brv::ocr
