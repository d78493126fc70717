/*
 * Turns 24 measured and 24 target patch colours into tone curves and a matrix. solve settles the
 * patch weights, derives the ranges and knots in Config from the greys and picks starting
 * parameters. Problem scores a parameter vector by running the patches through a Model and
 * minimises that score; solve then discounts badly fitting patches and fits again.
 * Problem::prepare has to run once lo and hi are set, while lambdaM may change between fits. The
 * reported errors come from the sampled transform.
 */
#include "solve.h"

#include <algorithm>
#include <cmath>

#include "detect.h"

namespace brv::cm {

namespace {

constexpr int kParams = 21;
// Slots 0-2 hold the natural log of each channel's gain, 3-5 the power, 6-8 the offset, 9-14 the
// off-diagonal matrix terms and 15-20 the grey correction at the six knots. The log bounds allow
// gains from 0.15 to 8.
constexpr double kLower[kParams] = {-1.8971199848858813, -1.8971199848858813, -1.8971199848858813,
                                    0.55, 0.55, 0.55, -0.08, -0.08, -0.08,
                                    -1.5, -1.5, -1.5, -1.5, -1.5, -1.5,
                                    -1, -1, -1, -1, -1, -1};
constexpr double kUpper[kParams] = {2.0794415416798357, 2.0794415416798357, 2.0794415416798357,
                                    1.9, 1.9, 1.9, 0.08, 0.08, 0.08,
                                    1.5, 1.5, 1.5, 1.5, 1.5, 1.5,
                                    1, 1, 1, 1, 1, 1};

using Params = std::array<double, kParams>;

// Between lo and hi the basic curve is used as it is; from white upwards the curve may bend
// towards 1, and a white of 1 or more turns that bend off. knots are log light levels that must
// rise strictly, since their gaps are divisors.
struct Config {
  double lo[3], hi[3], white[3];
  double knots[6];
  double lambdaM = 4.0;
};

double median(std::vector<double> v) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

// Lab (D65) of a linear RGB triple, as labOfVideo computes it after
// linearising.
Rgb labOfLinear(const Rgb& l) {
  const auto f = [](double t) { return t > 216.0 / 24389.0 ? std::cbrt(t) : t / 0.12841854934601665 + 4.0 / 29.0; };
  const double X = (0.4124564 * l[0] + 0.3575761 * l[1] + 0.1804375 * l[2]) / 0.95047;
  const double Y = 0.2126729 * l[0] + 0.7151522 * l[1] + 0.072175 * l[2];
  const double Z = (0.0193339 * l[0] + 0.1191920 * l[1] + 0.9503041 * l[2]) / 1.08883;
  const double fx = f(X), fy = f(Y), fz = f(Z);
  return {116.0 * fy - 16.0, 500.0 * (fx - fy), 200.0 * (fy - fz)};
}

// The model behind a parameter vector. What does not depend on the value
// curved (the knee values and slopes) is worked out once.
struct Model {
  // Both members are references and the values below are computed from them once, so a Model must
  // not outlive them and is built anew after p changes.
  const Config& cfg;
  const Params& p;
  double gLo[3], B[3], m[3];
  std::array<double, 9> M;

  Model(const Config& config, const Params& params) : cfg(config), p(params) {
    for (int c = 0; c < 3; ++c) {
      const double lo = cfg.lo[c], hi = cfg.hi[c];
      gLo[c] = G(c, lo, std::log(std::max(lo, 1e-6)));
      const double lnHi = std::log(std::max(hi, 1e-6));
      B[c] = G(c, hi, lnHi);
      const double g = std::exp(p[static_cast<size_t>(c)]), gamma = p[static_cast<size_t>(3 + c)];
      double S, slope;
      grey(lnHi, S, slope);
      // Derivative of the basic curve at hi; the second term comes from the slope of the grey
      // correction. The floor of 0.05 keeps the extension above hi rising and K in F above zero.
      m[c] = std::max(std::exp(S) * (g * gamma * std::pow(hi, gamma - 1.0) + g * std::pow(hi, gamma) * slope / hi), 0.05);
    }
    const double m1 = p[9], m2 = p[10], m3 = p[11], m4 = p[12], m5 = p[13], m6 = p[14];
    // Each diagonal entry is 1 minus the rest of its row, so rows sum to 1 and equal channel
    // values stay equal for any six terms.
    M = {1 - m1 - m2, m1, m2, m3, 1 - m3 - m4, m4, m5, m6, 1 - m5 - m6};
  }

  // Grey correction and its slope at u (a natural logarithm).
  void grey(double u, double& S, double& slope) const {
    const double* k = cfg.knots;
    const double* s = &p[15];
    slope = 0.0;
    if (u <= k[0]) {
      S = s[0];
      return;
    }
    if (u >= k[5]) {
      S = s[5];
      return;
    }
    int j = 0;
    while (j < 4 && !(u < k[j + 1])) ++j;
    slope = (s[j + 1] - s[j]) / (k[j + 1] - k[j]);
    S = s[j] + (u - k[j]) * slope;
  }

  // The basic curve at x, with u = ln max(x, 1e-6) given.
  double G(int c, double x, double u) const {
    double S, slope;
    grey(u, S, slope);
    const double gamma = p[static_cast<size_t>(3 + c)];
    // From 1e-6 upwards u is the true logarithm and can be reused. Below that u is floored and
    // would give a wrong power, so x itself is used.
    const double power = x >= 1e-6 ? std::exp(gamma * u) : std::pow(x, gamma);
    return std::exp(p[static_cast<size_t>(c)] + S) * power + p[static_cast<size_t>(6 + c)];
  }
  double G(int c, double x) const { return G(c, x, std::log(std::max(x, 1e-6))); }

  // The tone curve at x, with u = ln max(x, 1e-6) given.
  double F(int c, double x, double u) const {
    const double lo = cfg.lo[c], hi = cfg.hi[c];
    const double a = p[static_cast<size_t>(6 + c)];
    if (x <= lo) return a + x * (gLo[c] - a) / lo;
    if (x <= hi) return G(c, x, u);
    const double b = B[c], slope = m[c];
    // Going straight on would pass 1 too early, so a rational shoulder starts with the same slope
    // and ends at b + h. With hi = 0.8, b = 0.9 and slope = 1, h is 0.1 and K is 2: x = 0.9 gives
    // t = 1 and about 0.967, x = 1 gives t = 2 and 1.
    if (b + slope * (1.0 - hi) > 1.0) {
      const double h = std::max(1.0 - b, 0.001);
      const double K = (1.0 - hi) * slope / h;
      const double t = (x - hi) * slope / h;
      return b + h * t / (((K - 1.0) / K) * t + 1.0);
    }
    // Otherwise the line runs on to w, and from there a quadratic with the same starting slope
    // reaches 1 at x = 1, so full input gives full output.
    const double w = std::max(cfg.white[c], hi);
    if (x <= w || w >= 1.0) return b + slope * (x - hi);
    const double A = b + slope * (w - hi);
    return A + slope * (x - w) + (x - w) * (x - w) * ((1.0 - A) - slope * (1.0 - w)) / ((1.0 - w) * (1.0 - w));
  }
  double F(int c, double x) const { return F(c, x, std::log(std::max(x, 1e-6))); }

  // The prediction of a measured colour in linear light, clamped to 0..1
  // (the video prediction clamped, linearised again).
  Rgb predictLinear(const Rgb& lin, const Rgb& ln) const {
    double f[3];
    for (int c = 0; c < 3; ++c) f[c] = F(c, lin[static_cast<size_t>(c)], ln[static_cast<size_t>(c)]);
    Rgb out;
    for (int r = 0; r < 3; ++r)
      out[static_cast<size_t>(r)] = std::clamp(M[static_cast<size_t>(3 * r)] * f[0] + M[static_cast<size_t>(3 * r + 1)] * f[1] +
                                                   M[static_cast<size_t>(3 * r + 2)] * f[2],
                                               0.0, 1.0);
    return out;
  }
};

struct Problem {
  const std::vector<Rgb>& measured;  // 24
  const std::vector<Rgb>& targetLab;  // 24
  Config cfg;
  // Fixed inputs of the residuals: the measured colours in linear light and
  // their logarithms, the sample points of the steepness and monotony
  // terms.
  std::array<Rgb, 24> lin{}, lnLin{};
  double steepX[3][25]{}, steepLn[3][25]{}, monoX[3][13]{}, monoLn[3][13]{};

  // Needs the final lo and hi. Caching pays off because one set of derivatives alone evaluates the
  // residuals 21 times.
  void prepare() {
    const auto ln = [](double x) { return std::log(std::max(x, 1e-6)); };
    for (size_t i = 0; i < 24; ++i)
      for (size_t c = 0; c < 3; ++c) {
        lin[i][c] = toLinear(clamp01(measured[i][c]));
        lnLin[i][c] = ln(lin[i][c]);
      }
    for (int c = 0; c < 3; ++c) {
      const double H = toVideo(cfg.hi[c]);
      for (int j = 1; j <= 24; ++j) {
        steepX[c][j] = toLinear(H * j / 24.0);
        steepLn[c][j] = ln(steepX[c][j]);
      }
      for (int j = 0; j <= 12; ++j) {
        monoX[c][j] = cfg.lo[c] + (cfg.hi[c] - cfg.lo[c]) * j / 12.0;
        monoLn[c][j] = ln(monoX[c][j]);
      }
    }
  }

  // The number and order of entries depend only on which omega are above zero, so vectors made
  // with the same omega line up row by row, as the derivatives need. 24 patches give 72 entries
  // and the penalties 29 more.
  void residuals(const Params& p, const std::array<double, 24>& omega, std::vector<double>& r) const {
    r.clear();
    const Model model(cfg, p);
    for (size_t i = 0; i < 24; ++i) {
      if (!(omega[i] > 0.0)) continue;
      const Rgb P = labOfLinear(model.predictLinear(lin[i], lnLin[i]));
      const double sw = std::sqrt(omega[i]);
      for (size_t q = 0; q < 3; ++q) r.push_back(sw * (P[q] - targetLab[i][q]));
    }
    const double gbar = (p[3] + p[4] + p[5]) / 3.0;
    // Holds the three powers near their mean, the mean near 1 and the offsets near 0. An offset of
    // 0.08 gives 4.8, about 23 in the cost.
    for (int c = 0; c < 3; ++c) r.push_back(8.0 * (p[static_cast<size_t>(3 + c)] - gbar));
    r.push_back(gbar - 1.0);
    for (int c = 0; c < 3; ++c) r.push_back(60.0 * p[static_cast<size_t>(6 + c)]);
    for (int j = 0; j < 6; ++j) r.push_back(cfg.lambdaM * p[static_cast<size_t>(9 + j)]);
    const double* k = cfg.knots;
    const double* s = &p[15];
    for (int j = 1; j <= 4; ++j)
      r.push_back(0.8 * ((s[j + 1] - s[j]) / (k[j + 1] - k[j]) - (s[j] - s[j - 1]) / (k[j] - k[j - 1])));
    // A constant added to all six values acts like a higher gain in all three channels; this weak
    // pull to 0 settles which of the two takes it.
    for (int j = 0; j < 6; ++j) r.push_back(0.3 * s[j]);
    for (int c = 0; c < 3; ++c) {
      const double H = toVideo(cfg.hi[c]);
      double prev = toVideo(model.F(c, 0.0));
      double sigma = 0.0;
      for (int j = 1; j <= 24; ++j) {
        const double y = toVideo(model.F(c, steepX[c][j], steepLn[c][j]));
        // sigma ends as the steepest video slope, and only the part above 3 costs: 3.2 gives a
        // residual of 6.
        sigma = std::max(sigma, (y - prev) / (H / 24.0));
        prev = y;
      }
      r.push_back(30.0 * std::max(sigma - 3.0, 0.0));
      double mono = 0.0;
      double gPrev = model.G(c, monoX[c][0], monoLn[c][0]);
      for (int j = 1; j <= 12; ++j) {
        const double g = model.G(c, monoX[c][j], monoLn[c][j]);
        mono += std::max(gPrev - g + 1e-4, 0.0);
        gPrev = g;
      }
      r.push_back(400.0 * mono);
    }
  }

  static double cost(const std::vector<double>& r) {
    double s = 0.0;
    for (double v : r) s += v * v;
    return s;
  }

  // Improves p in place, within the bounds if it starts there. A step is taken only when it lowers
  // the cost, so p never ends worse than it began.
  void levenbergMarquardt(Params& p, const std::array<double, 24>& omega) const {
    double lambda = 0.001;
    std::vector<double> r, rk, trialR;
    r.reserve(24 * 3 + 64);
    rk.reserve(24 * 3 + 64);
    trialR.reserve(24 * 3 + 64);
    residuals(p, omega, r);
    double phi = cost(r);
    std::vector<double> J;
    for (int iter = 0; iter < 60; ++iter) {
      const size_t m = r.size();
      J.assign(m * kParams, 0.0);
      for (int k = 0; k < kParams; ++k) {
        double h = 1e-6 * std::max(std::fabs(p[static_cast<size_t>(k)]), 1.0);
        // At the upper bound the difference is taken backwards, so the model stays within its
        // allowed range.
        if (p[static_cast<size_t>(k)] + h > kUpper[k]) h = -h;
        Params q = p;
        q[static_cast<size_t>(k)] += h;
        residuals(q, omega, rk);
        for (size_t i = 0; i < m; ++i) J[i * kParams + static_cast<size_t>(k)] = (rk[i] - r[i]) / h;
      }
      std::vector<double> A(kParams * kParams, 0.0), b(kParams, 0.0);
      for (size_t i = 0; i < m; ++i) {
        const double* row = &J[i * kParams];
        for (int a = 0; a < kParams; ++a) {
          b[static_cast<size_t>(a)] -= row[a] * r[i];
          for (int c = a; c < kParams; ++c) A[static_cast<size_t>(a * kParams + c)] += row[a] * row[c];
        }
      }
      for (int a = 0; a < kParams; ++a)
        for (int c = 0; c < a; ++c) A[static_cast<size_t>(a * kParams + c)] = A[static_cast<size_t>(c * kParams + a)];
      bool stepped = false, converged = false;
      while (lambda < 1e10) {
        std::vector<double> D = A;
        for (int a = 0; a < kParams; ++a) {
          double& d = D[static_cast<size_t>(a * kParams + a)];
          // Damping scales with the diagonal, so parameters of different size are held back alike.
          // The small constants keep the entry above zero for a parameter without influence on the
          // residuals.
          d += lambda * std::max(d, 1e-9) + 1e-12;
        }
        std::vector<double> delta;
        if (!solveLinear(D, b, kParams, delta)) {
          lambda *= 10.0;
          continue;
        }
        Params trial = p;
        for (int k = 0; k < kParams; ++k)
          trial[static_cast<size_t>(k)] = std::clamp(p[static_cast<size_t>(k)] + delta[static_cast<size_t>(k)], kLower[k], kUpper[k]);
        residuals(trial, omega, trialR);
        const double phiTrial = cost(trialR);
        if (phiTrial < phi) {
          p = trial;
          r.swap(trialR);
          converged = (phi - phiTrial) / std::max(phi, 1e-30) < 1e-8;
          lambda = std::max(lambda / 3.0, 1e-9);
          phi = phiTrial;
          stepped = true;
          break;
        }
        lambda *= 4.0;
      }
      if (!stepped || converged) return;
    }
  }
};

std::string countNote(int count, const char* what) {
  return std::to_string(count) + (count == 1 ? " patch is" : " patches are") + what;
}

bool finite(const Rgb& v) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

}  // namespace

// The first failure returns only a message; the two later ones also carry targetValues and used,
// which are settled by then.
SolveResult solve(const Chart& chart, const std::vector<Rgb>& measuredIn, const std::vector<Rgb>& targetIn,
                  const std::vector<double>& weightsIn, const SolveOptions& options) {
  SolveResult res;
  const size_t n = std::min({measuredIn.size(), targetIn.size(), static_cast<size_t>(24)});
  if (n < 24) {
    res.message = "Not every patch was measured";
    return res;
  }
  // Values that are not finite take no part.
  std::vector<Rgb> measured(measuredIn.begin(), measuredIn.begin() + 24);
  std::vector<Rgb> target(targetIn.begin(), targetIn.begin() + 24);
  std::array<double, 24> w{};
  for (size_t i = 0; i < 24; ++i) {
    w[i] = i < weightsIn.size() ? weightsIn[i] : 1.0;
    if (!std::isfinite(w[i])) w[i] = 0.0;
    if (!finite(measured[i]) || !finite(target[i])) {
      w[i] = 0.0;
      // Zeros stand in despite the zero weight, because the error figures at the end run over all
      // 24 patches.
      if (!finite(measured[i])) measured[i] = {0, 0, 0};
      if (!finite(target[i])) target[i] = {0, 0, 0};
    }
  }
  const auto lumOf = [](const Rgb& v) { return luminance(toLinear(v)); };
  // Prefers greys of middling luminance and falls back to any weighted grey. It reads w by
  // reference, so the later call skips patches dropped in between.
  const auto usableGreys = [&]() {
    std::vector<int> list, any;
    for (int g : chart.greys) {
      if (g < 0 || g >= 24 || !(w[static_cast<size_t>(g)] > 0.0)) continue;
      any.push_back(g);
      const double Y = lumOf(measured[static_cast<size_t>(g)]);
      if (Y > 0.02 && Y < 0.7) list.push_back(g);
    }
    return list.empty() ? any : list;
  };

  if (!options.exposure) {
    std::vector<double> ratios;
    for (int g : usableGreys()) {
      const double Yt = lumOf(target[static_cast<size_t>(g)]);
      if (Yt > 1e-4) ratios.push_back(lumOf(measured[static_cast<size_t>(g)]) / Yt);
    }
    // Brings the target to the measured brightness: greys measured at half the target's light give
    // q = 0.5, which halves the targets in linear light. The median resists a single odd grey.
    const double q = ratios.empty() ? 1.0 : median(ratios);
    for (Rgb& t : target)
      for (double& c : t) c = clamp01(toVideo(q * toLinear(c)));
  }
  for (size_t i = 0; i < 24; ++i) {
    const Rgb& t = target[i];
    // Has to follow the scaling above, which can itself push a channel to the top. A clipped
    // target no longer tells the colour wanted.
    if (std::max({t[0], t[1], t[2]}) >= 0.995) w[i] = 0.0;
    if (options.targetFromInput && std::min({t[0], t[1], t[2]}) <= 0.001) w[i] = 0.0;
  }
  res.targetValues = target;
  res.used.assign(24, false);
  for (size_t i = 0; i < 24; ++i) res.used[i] = w[i] > 0.0;

  std::vector<int> greys;
  for (int g : chart.greys)
    if (g >= 0 && g < 24 && w[static_cast<size_t>(g)] > 0.0) greys.push_back(g);
  if (greys.size() < 2) {
    res.message = "Fewer than two grey patches can be used (clipped or out of the picture)";
    return res;
  }
  int usedCount = 0;
  for (double v : w) usedCount += v > 0.0;
  if (usedCount <= 9) {
    res.message = "Fewer than ten patches can be used";
    return res;
  }

  std::vector<Rgb> targetLab;
  for (const Rgb& t : target) targetLab.push_back(labOfVideo(t));
  Problem prob{measured, targetLab, {}};
  Config& cfg = prob.cfg;
  for (int c = 0; c < 3; ++c) {
    double lo = 1.0, hi = 0.0;
    for (int g : greys) {
      const double v = toLinear(measured[static_cast<size_t>(g)][static_cast<size_t>(c)]);
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
    // The floor keeps F from dividing by zero, and the cap leaves hi, at least 0.02 higher, clear
    // of 1.
    cfg.lo[c] = std::clamp(lo, 0.005, 0.5);
    cfg.hi[c] = hi < cfg.lo[c] + 0.02 ? cfg.lo[c] + 0.02 : std::min(hi, 0.98);
    double M = 0.0;
    for (size_t i = 0; i < 24; ++i)
      if (w[i] > 0.0) M = std::max(M, measured[i][static_cast<size_t>(c)]);
    // Rounds the brightest used value plus a margin up to a curve point: 0.80 gives 26/32 =
    // 0.8125, and the bend to white can start there. 0.97 gives 32/32, which leaves no room, so
    // 2.0 turns the bend off.
    const double W = std::ceil((M + 0.005) * 32.0) / 32.0;
    res.whiteKept[static_cast<size_t>(c)] = W <= 0.968750001;
    cfg.white[c] = res.whiteKept[static_cast<size_t>(c)] ? toLinear(W) : 2.0;
  }
  {
    std::vector<double> levels;
    for (int g : greys) {
      const Rgb l = toLinear(measured[static_cast<size_t>(g)]);
      levels.push_back(std::log(std::max((l[0] + l[1] + l[2]) / 3.0, 1e-4)));
    }
    std::sort(levels.begin(), levels.end());
    std::vector<double> kept;
    for (double v : levels)
      if (kept.empty() || v > kept.back() + 0.04) kept.push_back(v);
    if (kept.size() < 2) kept = {std::log(cfg.lo[1]), std::log(cfg.hi[1])};
    // Halves the widest gap until there are six knots, the first gap winning a tie: -4, -2, -1
    // gains -3, then -3.5, then -2.5.
    while (kept.size() < 6) {
      size_t at = 0;
      double widest = -1.0;
      for (size_t i = 0; i + 1 < kept.size(); ++i)
        if (kept[i + 1] - kept[i] > widest) {
          widest = kept[i + 1] - kept[i];
          at = i;
        }
      kept.insert(kept.begin() + static_cast<long>(at + 1), (kept[at] + kept[at + 1]) / 2.0);
    }
    while (kept.size() > 6) kept.erase(kept.begin() + 1);
    std::copy(kept.begin(), kept.end(), cfg.knots);
  }

  prob.prepare();
  Params p{};
  for (int c = 0; c < 3; ++c) {
    std::vector<double> ratios;
    for (int g : usableGreys()) {
      const double x = toLinear(measured[static_cast<size_t>(g)][static_cast<size_t>(c)]);
      if (x > 1e-4) ratios.push_back(toLinear(target[static_cast<size_t>(g)][static_cast<size_t>(c)]) / x);
    }
    const double med = ratios.empty() ? 1.0 : median(ratios);
    // A target twice as bright starts at ln 2, about 0.693. A median of 0 has no logarithm and
    // starts at the lower bound.
    const double value = med > 0.0 ? std::log(med) : kLower[c];
    p[static_cast<size_t>(c)] = std::clamp(value, kLower[c], kUpper[c]);
    p[static_cast<size_t>(3 + c)] = 1.0;
  }

  std::array<double, 24> w2{};
  for (size_t i = 0; i < 24; ++i) w2[i] = w[i];
  // Greys count half as much again. Assigning from w keeps a grey that is listed twice from being
  // raised twice.
  for (int g : chart.greys)
    if (g >= 0 && g < 24) w2[static_cast<size_t>(g)] = w[static_cast<size_t>(g)] * 1.5;

  std::array<double, 9> M{};
  // p carries over as the next starting point, while the patch weights start afresh. After the
  // fifth attempt the matrix stands whatever its gain.
  for (int attempt = 0; attempt < 5; ++attempt) {
    std::array<double, 24> omega = w2;
    for (int pass = 0; pass < 4; ++pass) {
      prob.levenbergMarquardt(p, omega);
      const Model model(cfg, p);
      std::vector<double> errors(24, 0.0), list;
      for (size_t i = 0; i < 24; ++i) {
        if (!(w2[i] > 0.0)) continue;
        errors[i] = deltaE76(labOfLinear(model.predictLinear(prob.lin[i], prob.lnLin[i])), targetLab[i]);
        list.push_back(errors[i]);
      }
      const double T = list.empty() ? 2.5 : std::max(1.5 * median(list), 2.5);
      // Starting from w2 and not from the last omega lets a patch regain its weight. With T = 2.5,
      // an error of 5 halves the weight.
      for (size_t i = 0; i < 24; ++i) omega[i] = (w2[i] > 0.0 && errors[i] > T) ? w2[i] * (T / errors[i]) : w2[i];
    }
    M = Model(cfg, p).M;
    // A row's length is how much it amplifies equal, independent noise in the channels. The row 2,
    // -0.7, -0.3 gives about 2.14, over the limit of 2, so the next fit restrains the off-diagonal
    // terms harder.
    double gain = 0.0;
    for (int r = 0; r < 3; ++r)
      gain = std::max(gain, std::sqrt(M[static_cast<size_t>(3 * r)] * M[static_cast<size_t>(3 * r)] +
                                      M[static_cast<size_t>(3 * r + 1)] * M[static_cast<size_t>(3 * r + 1)] +
                                      M[static_cast<size_t>(3 * r + 2)] * M[static_cast<size_t>(3 * r + 2)]));
    res.noiseGain = gain;
    if (gain <= 2.0) break;
    cfg.lambdaM *= 3.0;
  }

  const Model model(cfg, p);
  res.transform.matrix = M;
  for (int c = 0; c < 3; ++c)
    for (int k = 0; k <= 32; ++k)
      res.transform.curves[static_cast<size_t>(c)][static_cast<size_t>(k)] =
          static_cast<float>(toVideo(model.F(c, toLinear(k / 32.0))));
  res.maxSlope = 0.0;
  for (int c = 0; c < 3; ++c) {
    // Counts only steps up to the brightest grey; the 1e-9 absorbs rounding at that limit. A rise
    // of 0.05 over one step is a slope of 1.6.
    const double H = toVideo(cfg.hi[c]) + 1e-9;
    const auto& curve = res.transform.curves[static_cast<size_t>(c)];
    for (int k = 1; k <= 32 && k / 32.0 <= H; ++k)
      res.maxSlope = std::max(res.maxSlope, 32.0 * (static_cast<double>(curve[static_cast<size_t>(k)]) -
                                                    static_cast<double>(curve[static_cast<size_t>(k - 1)])));
  }

  double sumBefore = 0.0, sumAfter = 0.0;
  int used = 0;
  for (size_t i = 0; i < 24; ++i) {
    // Applying the sampled transform, not the model, includes the interpolation error. All patches
    // are listed, but only used ones enter the averages.
    const Rgb corrected = res.transform.apply(measured[i]);
    res.corrected.push_back(corrected);
    res.before.push_back(deltaE2000(labOfVideo(measured[i]), targetLab[i]));
    res.after.push_back(deltaE2000(labOfVideo(corrected), targetLab[i]));
    if (!res.used[i]) continue;
    ++used;
    sumBefore += res.before.back();
    sumAfter += res.after.back();
    res.maxAfter = std::max(res.maxAfter, res.after.back());
  }
  res.meanBefore = used ? sumBefore / used : 0.0;
  res.meanAfter = used ? sumAfter / used : 0.0;

  int mid = -1;
  double nearest = 1e300;
  for (int g : greys) {
    const double d = std::fabs(lumOf(measured[static_cast<size_t>(g)]) - 0.18);
    if (d < nearest) {
      nearest = d;
      mid = g;
    }
  }
  if (mid >= 0) {
    const double Ym = lumOf(measured[static_cast<size_t>(mid)]);
    const double Yc = lumOf(res.corrected[static_cast<size_t>(mid)]);
    res.exposureStops = (Ym > 1e-5 && Yc > 1e-5) ? std::log2(Yc / Ym) : 0.0;
  }

  res.ok = true;
  // Counts the weights as passed in, so patches dropped by solve itself are not reported. A
  // successful result can carry a message too.
  int c0 = 0, c1 = 0;
  for (size_t i = 0; i < std::min<size_t>(24, weightsIn.size()); ++i) {
    if (weightsIn[i] == 0.0) ++c0;
    else if (weightsIn[i] < 1.0) ++c1;
  }
  if (c0 > 0) res.message = countNote(c0, " clipped and left out");
  if (c1 > 0) {
    if (!res.message.empty()) res.message += "; ";
    res.message += countNote(c1, " not one colour \u2014 check the handles");
  }
  return res;
}

}  // namespace brv::cm
