/*
 * Locates a colour chart by a coarse scan followed by refinement, and grades placements by least
 * squares. findChart shrinks the picture and builds one summed-area table per trial angle;
 * scanLayout turns each table into candidate grids whose windows are even inside but differ from
 * one another. Each candidate is re-sampled and scored against the reference by affineScore, which
 * rests on solveLinear, and the best becomes four corner points. These go through findOrientation,
 * snapCorners and sample, in that order, before fitScore decides. Lower scores are better
 * throughout.
 */
#include "detect.h"

#include <algorithm>
#include <cmath>

namespace brv::cm {

// A and b are taken by value because elimination destroys them, which lets affineScore reuse one
// matrix for three right-hand sides. Vectors too short for n are refused, and x is left untouched
// unless the elimination succeeds.
bool solveLinear(std::vector<double> A, std::vector<double> b, int n, std::vector<double>& x) {
  const size_t N = static_cast<size_t>(n);
  if (A.size() < N * N || b.size() < N) return false;
  for (size_t i = 0; i < N; ++i) {
    // Dividing by the largest remaining entry of the column keeps each factor f at most 1 in size,
    // which limits the growth of rounding errors.
    size_t pivot = i;
    double best = std::fabs(A[i * N + i]);
    for (size_t r = i + 1; r < N; ++r)
      if (std::fabs(A[r * N + i]) > best) {
        best = std::fabs(A[r * N + i]);
        pivot = r;
      }
    // The negated comparison makes a NaN pivot fail as well. The threshold is absolute, so what
    // counts as singular depends on the scale of A.
    if (!(best >= 1e-14)) return false;
    if (pivot != i) {
      for (size_t c = 0; c < N; ++c) std::swap(A[i * N + c], A[pivot * N + c]);
      std::swap(b[i], b[pivot]);
    }
    for (size_t r = i + 1; r < N; ++r) {
      const double f = A[r * N + i] / A[i * N + i];
      if (f == 0.0) continue;
      for (size_t c = i; c < N; ++c) A[r * N + c] -= f * A[i * N + c];
      b[r] -= f * b[i];
    }
  }
  x.assign(N, 0.0);
  // Back substitution from the last row up. The test reads ii before decrementing it, so the body
  // sees N - 1 down to 0 even though the index is unsigned.
  for (size_t ii = N; ii-- > 0;) {
    double s = b[ii];
    for (size_t c = ii + 1; c < N; ++c) s -= A[ii * N + c] * x[c];
    x[ii] = s / A[ii * N + ii];
  }
  return true;
}

namespace {

// Mean CIE76 difference of the affine fit over the listed patches; false
// when the normal equations are singular.
bool affineScore(const std::vector<Rgb>& measured, const std::vector<Rgb>& targetLab,
                 const std::vector<Rgb>& target, const std::vector<int>& use, double& mean) {
  // Normal equations with v = (c0, c1, c2, 1) per patch. The matrix depends on the measured
  // colours alone, so the three output channels share it and differ only in their right-hand
  // sides.
  std::vector<double> A(16, 0.0);
  std::vector<double> rhs[3] = {std::vector<double>(4, 0.0), std::vector<double>(4, 0.0),
                                std::vector<double>(4, 0.0)};
  for (int i : use) {
    const Rgb& m = measured[static_cast<size_t>(i)];
    const double v[4] = {m[0], m[1], m[2], 1.0};
    for (int r = 0; r < 4; ++r) {
      for (int c = 0; c < 4; ++c) A[static_cast<size_t>(r * 4 + c)] += v[r] * v[c];
      for (int q = 0; q < 3; ++q) rhs[q][static_cast<size_t>(r)] += v[r] * target[static_cast<size_t>(i)][static_cast<size_t>(q)];
    }
  }
  // Indices 0, 5, 10 and 15 are the diagonal. The small ridge keeps the matrix solvable when
  // patches are few or alike in colour, at the price of a slight pull of the coefficients towards
  // zero.
  for (int d = 0; d < 4; ++d) A[static_cast<size_t>(d * 5)] += 1e-6;
  std::vector<double> coef[3];
  for (int q = 0; q < 3; ++q)
    if (!solveLinear(A, rhs[q], 4, coef[q])) return false;
  double sum = 0.0;
  for (int i : use) {
    const Rgb& m = measured[static_cast<size_t>(i)];
    // The fit minimises error in video RGB, but the score is taken in Lab. An affine map can
    // overshoot, so its result is clamped to 0..1 before the conversion.
    Rgb fitted;
    for (int q = 0; q < 3; ++q)
      fitted[static_cast<size_t>(q)] =
          std::clamp(coef[q][0] * m[0] + coef[q][1] * m[1] + coef[q][2] * m[2] + coef[q][3], 0.0, 1.0);
    sum += deltaE76(labOfVideo(fitted), targetLab[static_cast<size_t>(i)]);
  }
  // An empty list gives 0, the same as a perfect match; findOrientation avoids this by asking for
  // at least 8 patches.
  mean = use.empty() ? 0.0 : sum / static_cast<double>(use.size());
  return true;
}

std::vector<Rgb> labsOf(const std::vector<Rgb>& list) {
  std::vector<Rgb> out;
  out.reserve(list.size());
  for (const Rgb& c : list) out.push_back(labOfVideo(c));
  return out;
}

std::vector<int> allIndices(size_t n) {
  std::vector<int> out(n);
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<int>(i);
  return out;
}

// A grid found by the scan, in working-picture pixels and radians: its centre, the distance
// between neighbouring patch centres along each grid axis, and its turn. The counts tell which of
// the two layouts it came from.
struct Candidate {
  double score;
  double centreX, centreY, pitchX, pitchY, angle;
  int countX, countY;
};

// A working picture reduced by s, with bilinear reads like Image::at.
Image reduce(const Image& image, int s) {
  Image out;
  // Integer division leaves out columns and rows that do not fill a whole block: a width of 1000
  // with s = 3 gives 333, and the last column is not used.
  out.width = image.width / s;
  out.height = image.height / s;
  out.pixels.assign(static_cast<size_t>(out.width) * out.height * 3, 0.0f);
  const double inv = 1.0 / (static_cast<double>(s) * s);
  for (int y = 0; y < out.height; ++y)
    for (int x = 0; x < out.width; ++x) {
      double sum[3] = {0, 0, 0};
      for (int dy = 0; dy < s; ++dy) {
        const float* row = &image.pixels[(static_cast<size_t>(y * s + dy) * image.width + static_cast<size_t>(x * s)) * 3];
        for (int dx = 0; dx < s; ++dx)
          for (int c = 0; c < 3; ++c) sum[c] += row[dx * 3 + c];
      }
      float* o = &out.pixels[(static_cast<size_t>(y) * out.width + x) * 3];
      for (int c = 0; c < 3; ++c) o[c] = static_cast<float>(sum[c] * inv);
    }
  return out;
}

// Summed-area table of the working picture turned by theta about its centre.
struct Table {
  int w = 0, h = 0;
  std::vector<double> v;  // (h + 1) x (w + 1) cells of 7 sums
  // Holds the sums over the first j rows and k columns, so row 0 and column 0 stay zero and a
  // rectangle at the border needs no special case. The seven sums are the three channels, their
  // squares and the number of samples inside the picture.
  const double* cell(int j, int k) const { return &v[(static_cast<size_t>(j) * (w + 1) + k) * 7]; }
};

// Walks the turned frame and reads the picture at the matching point, so a chart tilted by theta
// lies straight in the table and axis-aligned windows fit its patches. The frame keeps the
// picture's size, so its corners can fall outside the picture.
Table buildTable(const Image& work, double theta) {
  Table t;
  t.w = work.width;
  t.h = work.height;
  t.v.assign(static_cast<size_t>(t.w + 1) * (t.h + 1) * 7, 0.0);
  const double cs = std::cos(theta), sn = std::sin(theta);
  const double hw = t.w / 2.0, hh = t.h / 2.0;
  std::vector<double> rowSum(7);
  for (int j = 1; j <= t.h; ++j) {
    std::fill(rowSum.begin(), rowSum.end(), 0.0);
    const double Y = (j - 0.5) - hh;
    for (int k = 1; k <= t.w; ++k) {
      const double X = (k - 0.5) - hw;
      const double px = hw + X * cs - Y * sn, py = hh + X * sn + Y * cs;
      // Points outside add nothing, not even to the count in slot 6, and scanLayout finds
      // overhanging windows by that shortfall. Without the test, Image::at would fill them with
      // the edge colour.
      if (px >= 0.0 && px <= t.w && py >= 0.0 && py <= t.h) {
        const Rgb c = work.at(px, py);
        rowSum[0] += c[0];
        rowSum[1] += c[1];
        rowSum[2] += c[2];
        rowSum[3] += c[0] * c[0];
        rowSum[4] += c[1] * c[1];
        rowSum[5] += c[2] * c[2];
        rowSum[6] += 1.0;
      }
      // The current row so far plus all rows above it, which is why rows have to be filled from
      // the top down.
      double* out = &t.v[(static_cast<size_t>(j) * (t.w + 1) + k) * 7];
      const double* above = &t.v[(static_cast<size_t>(j - 1) * (t.w + 1) + k) * 7];
      for (int q = 0; q < 7; ++q) out[q] = above[q] + rowSum[static_cast<size_t>(q)];
    }
  }
  return t;
}

// Rounds half away from zero and clamps to 0..hi (negative values give 0).
int roundClamp(double v, int hi) {
  // The negated test also sends NaN to 0 before the cast to int.
  if (!(v > 0.0)) return 0;
  const int r = static_cast<int>(v + 0.5);
  return r > hi ? hi : r;
}

// Keeps at most four candidates in ascending score. An equal score goes behind those already held,
// and a tie with the fourth is turned away, so earlier finds win ties.
void insertBest(std::vector<Candidate>& best, const Candidate& c) {
  if (best.size() == 4 && !(c.score < best.back().score)) return;
  auto at = std::upper_bound(best.begin(), best.end(), c.score,
                             [](double s, const Candidate& o) { return s < o.score; });
  best.insert(at, c);
  if (best.size() > 4) best.pop_back();
}

// The mean colour of the band of width bx, by around the rectangle
// (x, y, w, h) of table coordinates, over the part of it inside the
// picture; false when none of it is.
bool surround(const Table& t, double x, double y, double w, double h, double bx, double by, Rgb& mean) {
  // Takes the sum up to the far corner, subtracts the parts above and to the left, and adds back
  // their overlap. Bounds are clamped to the table, so a band reaching past it is cut short.
  const auto sums = [&t](double x0, double y0, double x1, double y1, double out[4]) {
    const int a = roundClamp(y0, t.h), b = roundClamp(y1, t.h), c = roundClamp(x0, t.w), d = roundClamp(x1, t.w);
    const double* s1 = t.cell(b, d);
    const double* s2 = t.cell(a, d);
    const double* s3 = t.cell(b, c);
    const double* s4 = t.cell(a, c);
    for (int q = 0; q < 3; ++q) out[q] = s1[q] - s2[q] - s3[q] + s4[q];
    out[3] = s1[6] - s2[6] - s3[6] + s4[6];
  };
  double outer[4], inner[4];
  sums(x - bx, y - by, x + w + bx, y + h + by, outer);
  sums(x, y, x + w, y + h, inner);
  // The count is a whole number held as a double, so below 0.5 means no samples, and the division
  // is skipped.
  const double count = outer[3] - inner[3];
  if (count < 0.5) return false;
  for (int q = 0; q < 3; ++q) mean[static_cast<size_t>(q)] = (outer[q] - inner[q]) / count;
  return true;
}

// Per window: within, three means, the sum of the three squared means, and
// 1 when part of the window lies outside the picture.
constexpr int kStats = 6;

// The coarse scan of one layout at one angle. Every patch window's
// statistics are read once from the table per pitch: the column windows of
// all grid positions lie on one lattice of step q (the pitch is exactly
// four steps), and the row windows are identified by their rounded bounds,
// so a grid position's sums are countY look-ups of strided column sums.
void scanLayout(const Table& t, double theta, int countX, int countY, int total, std::vector<Candidate>& list) {
  const double w = t.w, h = t.h;
  // A grid spans count - 1 pitches plus 0.28 of a pitch at either end, or count - 0.44 pitches.
  // Dividing by count - 0.4 stops just under the largest square pitch that fits: 384 pixels and 6
  // columns give about 68.6. Pitches under 7 pixels are not searched.
  const double Lmax = std::min(w / (countX - 0.4), h / (countY - 0.4));
  if (Lmax < 7.0) return;
  const double cs = std::cos(theta), sn = std::sin(theta);
  std::vector<int> rowKeyOf(static_cast<size_t>(t.h + 1) * 4, -1);
  std::vector<int> keyA, keyB, colC, colD, posRow;
  std::vector<double> Q, S;
  for (double p = 7.0; p <= Lmax; p *= 1.06) {
    // A window is 0.56 of a pitch wide, which leaves room for gaps between patches and for a small
    // misplacement. If the smallest pitch were lowered below 4, the floor of 1 would take effect
    // and the pitch would no longer be exactly four steps.
    const double r = 0.28 * p, q = std::max(0.25 * p, 1.0);
    const int stride = static_cast<int>(std::lround(p / q));  // 4: the pitch in steps
    int nx = 0;
    while (r + nx * q + (countX - 1) * p + r <= w) ++nx;
    if (nx == 0) continue;
    // The grid starting at column step m uses windows m, m + 4, m + 8 and so on, so the last start
    // needs countX - 1 further strides.
    const int ncols = nx + stride * (countX - 1);
    colC.resize(static_cast<size_t>(ncols));
    colD.resize(static_cast<size_t>(ncols));
    for (int j = 0; j < ncols; ++j) {
      const double xc = r + j * q;
      colC[static_cast<size_t>(j)] = roundClamp(xc - r, t.w);
      colD[static_cast<size_t>(j)] = roundClamp(xc + r, t.w);
    }
    // Row windows of every aspect and position, by their rounded bounds.
    const int spanBase = static_cast<int>(std::floor(2 * r)) - 1;
    std::fill(rowKeyOf.begin(), rowKeyOf.end(), -1);
    keyA.clear();
    keyB.clear();
    posRow.clear();
    static const double aspects[5] = {0.88, 0.94, 1.0, 1.06, 1.13};
    int ny[5] = {0, 0, 0, 0, 0};
    for (int ai = 0; ai < 5; ++ai) {
      const double py = aspects[ai] * p;
      if (!((countX - 1) * p + 2 * r <= w && (countY - 1) * py + 2 * r <= h)) continue;
      while (r + ny[ai] * q + (countY - 1) * py + r <= h) ++ny[ai];
      for (int n = 0; n < ny[ai]; ++n)
        for (int i = 0; i < countY; ++i) {
          const double yc = r + n * q + i * py;
          const int ra = roundClamp(yc - r, t.h), rb = roundClamp(yc + r, t.h);
          // Rounding makes a window floor(2r) or one more row tall. With p = 10, r is 2.8 and
          // spanBase 4: rows 0..5.6 round to 0..6, span 2, while 2.5..8.1 round to 3..8, span 1.
          // The clamp keeps the index within four slots, and the keyB check below separates
          // windows that share a slot but end differently.
          const int span = std::clamp(rb - ra - spanBase, 0, 3);
          int& key = rowKeyOf[static_cast<size_t>(ra) * 4 + static_cast<size_t>(span)];
          if (key < 0 || keyB[static_cast<size_t>(key)] != rb) {
            key = static_cast<int>(keyA.size());
            keyA.push_back(ra);
            keyB.push_back(rb);
          }
          // Stored by aspect, then position, then row. The scoring loop walks the list with rowAt
          // in that same order, so a change to one loop has to be made in the other.
          posRow.push_back(key);
        }
    }
    if (posRow.empty()) continue;
    const size_t nkeys = keyA.size();
    Q.resize(nkeys * static_cast<size_t>(ncols) * kStats);
    for (size_t key = 0; key < nkeys; ++key) {
      const int ta = keyA[key], tb = keyB[key];
      for (int j = 0; j < ncols; ++j) {
        const int tc = colC[static_cast<size_t>(j)], td = colD[static_cast<size_t>(j)];
        // Area of the rounded window, at least 1 so that the divisions below are defined. A sample
        // count short of it marks the window as partly outside.
        const double A = std::max(1, (tb - ta) * (td - tc));
        const double* s1 = t.cell(tb, td);
        const double* s2 = t.cell(ta, td);
        const double* s3 = t.cell(tb, tc);
        const double* s4 = t.cell(ta, tc);
        double* out = &Q[(key * static_cast<size_t>(ncols) + static_cast<size_t>(j)) * kStats];
        const double inside = s1[6] - s2[6] - s3[6] + s4[6];
        out[5] = inside < A - 0.5 ? 1.0 : 0.0;
        double within = 0.0, squares = 0.0;
        for (int c = 0; c < 3; ++c) {
          const double mean = (s1[c] - s2[c] - s3[c] + s4[c]) / A;
          const double meanSq = (s1[c + 3] - s2[c + 3] - s3[c + 3] + s4[c + 3]) / A;
          // Variance as mean square minus squared mean. Rounding can push it just below zero for a
          // flat window, hence the floor.
          within += std::max(0.0, meanSq - mean * mean);
          out[1 + c] = mean;
          squares += mean * mean;
        }
        out[0] = within;
        out[4] = squares;
      }
    }
    // Sums over the countX windows of a grid row starting at column step m,
    // from running sums along each stride.
    S.resize(nkeys * static_cast<size_t>(nx) * kStats);
    // With stride 4 and countX 6, reach is 24, and the grid at m = 5 takes run[25] - run[1], which
    // leaves windows 5, 9, 13, 17, 21 and 25.
    const int reach = stride * countX;
    for (size_t key = 0; key < nkeys; ++key) {
      double* run = &Q[key * static_cast<size_t>(ncols) * kStats];
      // Q is overwritten with its own running sums. This needs ascending j, so that the entry one
      // stride back is already complete.
      for (int j = stride; j < ncols; ++j)
        for (int v = 0; v < kStats; ++v) run[j * kStats + v] += run[(j - stride) * kStats + v];
      double* out = &S[key * static_cast<size_t>(nx) * kStats];
      for (int m = 0; m < nx; ++m)
        for (int v = 0; v < kStats; ++v)
          out[m * kStats + v] =
              run[(m + reach - stride) * kStats + v] - (m >= stride ? run[(m - stride) * kStats + v] : 0.0);
    }
    // The list starts afresh for each pitch, so good scores at one size cannot crowd out grids at
    // another.
    std::vector<Candidate> best;
    size_t rowAt = 0;
    for (int ai = 0; ai < 5; ++ai) {
      const double py = aspects[ai] * p;
      for (int n = 0; n < ny[ai]; ++n, rowAt += static_cast<size_t>(countY)) {
        const double y0 = r + n * q;
        for (int m = 0; m < nx; ++m) {
          double sum[kStats] = {0, 0, 0, 0, 0, 0};
          for (int i = 0; i < countY; ++i) {
            const double* in =
                &S[(static_cast<size_t>(posRow[rowAt + static_cast<size_t>(i)]) * static_cast<size_t>(nx) +
                    static_cast<size_t>(m)) * kStats];
            for (int v = 0; v < kStats; ++v) sum[v] += in[v];
          }
          if (sum[5] > 0.5) continue;  // part of a window lies outside the picture
          // Variance of the patch means about their common mean, summed over the channels. A grid
          // below 0.004 is nearly one colour and is dropped.
          double between = sum[4] / total;
          for (int c = 0; c < 3; ++c) {
            const double mean = sum[1 + c] / total;
            between -= mean * mean;
          }
          if (between < 0.004) continue;
          const double x0 = r + m * q;
          // The patches' spread is taken about the colour of the grid's own
          // surround, half a pitch wide: a grid that takes in some of a
          // plain background gains nothing from it, whatever its level,
          // while the chart stands out against what lies around it.
          Rgb around;
          double contrast = between;
          if (surround(t, x0 - p / 2, y0 - py / 2, countX * p, countY * py, p / 2, py / 2, around)) {
            // The mean of |m - a|^2 expands to mean |m|^2 + a.a - 2 a.mean(m), so the stored sums
            // are enough. Spread about another point is never less than spread about the mean, so,
            // rounding apart, contrast stays at 0.004 or more and can be divided by.
            contrast = sum[4] / total;
            for (int c = 0; c < 3; ++c)
              contrast += around[static_cast<size_t>(c)] * (around[static_cast<size_t>(c)] - 2 * sum[1 + c] / total);
          }
          // The added 0.0004 keeps perfectly flat windows from scoring 0 whatever their contrast,
          // so contrast still ranks such grids.
          const double score = (sum[0] / total + 0.0004) / contrast;
          if (best.size() == 4 && !(score < best.back().score)) continue;
          const double cx = x0 + (countX - 1) * p / 2.0, cy = y0 + (countY - 1) * py / 2.0;
          // Turns the centre back from table to working-picture coordinates with the formula of
          // buildTable; the two have to agree on the sense of rotation.
          const double X = cx - w / 2.0, Y = cy - h / 2.0;
          insertBest(best, {score, w / 2.0 + X * cs - Y * sn, h / 2.0 + X * sn + Y * cs, p, py, theta, countX,
                            countY});
        }
      }
    }
    list.insert(list.end(), best.begin(), best.end());
  }
}

}  // namespace

// Compares as many entries as the shorter list has, clipped patches included, and gives 0 when
// there are none. The affine map absorbs gain, offset and channel mixing, so the score tells
// whether the colours relate to one another as in the reference, not whether they are already
// right.
double fitScore(const std::vector<Rgb>& measured, const std::vector<Rgb>& target) {
  const size_t n = std::min(measured.size(), target.size());
  if (n == 0) return 0.0;
  double mean = 0.0;
  if (!affineScore(measured, labsOf(target), target, allIndices(n), mean)) return 1e9;
  return mean;
}

Orientation findOrientation(const Image& image, const Chart& chart, const Corners& corners, double* score) {
  const std::vector<Rgb> target = chartTarget(chart);
  const std::vector<Rgb> targetLab = labsOf(target);
  double best = 1e30;
  Orientation bestOrientation;
  // Four turns, each plain and mirrored, make eight trials. The strict comparison below lets the
  // earlier one win a tie.
  for (bool mirrored : {false, true})
    for (int rotation = 0; rotation < 4; ++rotation) {
      const Orientation o{rotation, mirrored};
      const std::vector<Patch> patches = sample(image, chart, corners, o);
      std::vector<int> use;
      for (int i = 0; i < 24; ++i)
        if (!patches[static_cast<size_t>(i)].clipped) use.push_back(i);
      // The map has four coefficients per channel, so a handful of patches could be fitted well in
      // a wrong orientation too. Such a trial is left unscored.
      if (use.size() < 8) continue;
      double mean = 0.0;
      if (!affineScore(values(patches), targetLab, target, use, mean)) continue;
      if (mean < best) {
        best = mean;
        bestOrientation = o;
      }
    }
  if (score) *score = best;
  return bestOrientation;
}

bool findChart(const Image& image, const Chart& chart, Corners& corners, double* score) {
  if (image.width < 32 || image.height < 32) return false;
  if (image.pixels.size() < static_cast<size_t>(image.width) * image.height * 3) return false;
  // Smallest whole factor that brings the width to 384 or less: 1920 gives 5, 1921 gives 6. The
  // height is not limited, so tall pictures take longer to scan.
  const int s = std::max(1, static_cast<int>(std::ceil(image.width / 384.0)));
  const Image work = reduce(image, s);
  const int total = chart.columns * chart.rows;

  std::vector<Candidate> candidates;
  // Trial turns 0.0525 apart: with a chart turned halfway between two
  // coarser ones, every patch window of the true grid crossed a patch edge
  // and grids shifted off the chart scored better.
  for (double theta : {0.0, -0.0525, 0.0525, -0.105, 0.105, -0.1575, 0.1575, -0.21, 0.21}) {
    // One table serves both layouts at this angle. The second call swaps the counts to find a
    // chart held a quarter turn round.
    const Table table = buildTable(work, theta);
    scanLayout(table, theta, chart.columns, chart.rows, total, candidates);
    scanLayout(table, theta, chart.rows, chart.columns, total, candidates);
  }
  if (candidates.empty()) return false;


  const std::vector<Rgb> target = chartTarget(chart);
  const std::vector<Rgb> targetLab = labsOf(target);
  // The count of 24 is fixed here and in sample(), so the chart's columns times rows have to come
  // to 24 for the indexing below to hold.
  const std::vector<int> all = allIndices(24);
  double best = 1e30;
  std::vector<Rgb> grid(static_cast<size_t>(total)), ordered(24);
  static const double offsets[5] = {-0.2, -0.1, 0.0, 0.1, 0.2};
  for (const Candidate& cand : candidates) {
    // Tries the scan's angle and 0.05 to either side, nearly one step of the trial turns. The
    // extra 0.0001 in the bound lets the third pass run despite rounding in th.
    for (double th = cand.angle - 0.05; th <= cand.angle + 0.0501; th += 0.05) {
      const double cs = std::cos(th), sn = std::sin(th);
      for (int i = 0; i < cand.countY; ++i)
        for (int k = 0; k < cand.countX; ++k) {
          // Averages 25 reads over the middle 0.4 of a pitch, less than the scan's windows, so a
          // small error in pitch or angle is less likely to draw in a neighbouring patch.
          Rgb sum{0, 0, 0};
          for (double dy : offsets)
            for (double dx : offsets) {
              const double X = (k - (cand.countX - 1) / 2.0 + dx) * cand.pitchX;
              const double Y = (i - (cand.countY - 1) / 2.0 + dy) * cand.pitchY;
              const Rgb c = work.at(cand.centreX + X * cs - Y * sn, cand.centreY + X * sn + Y * cs);
              for (int q = 0; q < 3; ++q) sum[static_cast<size_t>(q)] += c[static_cast<size_t>(q)];
            }
          for (double& v : sum) v /= 25.0;
          grid[static_cast<size_t>(i * cand.countX + k)] = sum;
        }
      // The second layout: grid rows are chart columns.
      const bool transposed = cand.countX != chart.columns;
      // Flipping nothing, columns, rows or both gives four orders, which with the two layouts
      // cover the eight ways of holding the chart. The order serves the score alone and is not
      // stored; findOrientation works it out again from the corners.
      for (int order = 0; order < 4; ++order) {
        for (int i = 0; i < cand.countY; ++i)
          for (int k = 0; k < cand.countX; ++k) {
            // Chart row and column of this grid cell.
            int row = transposed ? k : i, col = transposed ? i : k;
            if (order == 1 || order == 3) col = chart.columns - 1 - col;
            if (order == 2 || order == 3) row = chart.rows - 1 - row;
            ordered[static_cast<size_t>(row * chart.columns + col)] = grid[static_cast<size_t>(i * cand.countX + k)];
          }
        double mean = 1e9;
        // A failed fit counts as 1e9, which still beats the starting 1e30, so a placement is
        // recorded until a solved one replaces it.
        if (!affineScore(ordered, targetLab, target, all, mean)) mean = 1e9;
        if (mean < best) {
          best = mean;
          // The corner patch centres lie half the grid's span from its centre and are written
          // going round the grid. Multiplying by s leads from working pixels to full-size ones,
          // and dividing by the picture's size gives fractions.
          const double E = cand.pitchX * (cand.countX - 1) / 2.0, H = cand.pitchY * (cand.countY - 1) / 2.0;
          const double off[4][2] = {{-E, -H}, {E, -H}, {E, H}, {-E, H}};
          for (int slot = 0; slot < 4; ++slot) {
            const double X = off[slot][0], Y = off[slot][1];
            corners[static_cast<size_t>(2 * slot)] = (cand.centreX + X * cs - Y * sn) * s / image.width;
            corners[static_cast<size_t>(2 * slot + 1)] = (cand.centreY + X * sn + Y * cs) * s / image.height;
          }
        }
      }
    }
  }
  if (best > 1e20) return false;
  // The order matters: snapCorners needs the orientation to know where each patch lies, and the
  // patches have to be sampled again because the corners may have moved.
  const Orientation orientation = findOrientation(image, chart, corners);
  snapCorners(image, chart, corners, orientation);
  const std::vector<Patch> patches = sample(image, chart, corners, orientation);
  const double final = fitScore(values(patches), target);
  if (score) *score = final;
  return final < 15.0;
}

}  // namespace brv::cm
