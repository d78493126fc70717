// Rec.709 transfer, Lab and CIEDE2000.
#include <algorithm>
#include <cmath>

#include "charts.h"

namespace brv::cm {

// Inverse of toVideo(). The break lies at 0.081 because 4.5 * 0.018 = 0.081. Input is not clamped:
// negative values take the straight part and never reach pow(). For example, 0.5 becomes (0.599 /
// 1.099)^(1 / 0.45), about 0.26.
double toLinear(double x) {
  if (x < 0.081) return x / 4.5;
  return std::pow((x + 0.099) / 1.099, 1.0 / 0.45);
}

// Linear 0.18 gives 1.099 * 0.18^0.45 - 0.099, about 0.409. Values outside 0 to 1 are not clamped
// here.
double toVideo(double x) {
  if (x < 0.018) return 4.5 * x;
  return 1.099 * std::pow(x, 0.45) - 0.099;
}

Rgb toLinear(const Rgb& v) { return {toLinear(v[0]), toLinear(v[1]), toLinear(v[2])}; }
Rgb toVideo(const Rgb& v) { return {toVideo(v[0]), toVideo(v[1]), toVideo(v[2])}; }

// Expects linear values; the weights are the same as in the Y row of labOfVideo() and have to stay
// equal to it.
double luminance(const Rgb& c) { return 0.2126729 * c[0] + 0.7151522 * c[1] + 0.072175 * c[2]; }

namespace {

// Undoes labForward(). The branches meet at 6/29, whose cube is labForward()'s limit 216/24389;
// the constants are 3 * (6/29)^2 and 4/29.
double labInverse(double t) {
  if (t > 6.0 / 29.0) return t * t * t;
  return 0.12841854934601665 * (t - 0.13793103448275862);
}

double labForward(double t) {
  if (t > 216.0 / 24389.0) return std::cbrt(t);
  return t / 0.12841854934601665 + 4.0 / 29.0;
}

constexpr double kPi = 3.14159265358979323846;

double degrees(double rad) { return rad * 180.0 / kPi; }
double radians(double deg) { return deg * kPi / 180.0; }

}  // namespace

// Converts Lab to XYZ with the D50 white, adapts that to D65, converts to linear Rec.709 RGB and
// finally applies the video transfer. The index is not checked, so i must be 0 to 23.
Rgb referenceVideo(const Chart& chart, int i) {
  const Rgb& lab = chart.reference[static_cast<size_t>(i)];
  const double fy = (lab[0] + 16.0) / 116.0;
  const double fx = fy + lab[1] / 500.0;
  const double fz = fy - lab[2] / 200.0;
  const double X = 0.96422 * labInverse(fx);
  const double Y = labInverse(fy);
  const double Z = 0.82521 * labInverse(fz);
  const double x2 = 0.9555766 * X - 0.0230393 * Y + 0.0631636 * Z;
  const double y2 = -0.0282895 * X + 1.0099416 * Y + 0.0210077 * Z;
  const double z2 = 0.0122982 * X - 0.0204830 * Y + 1.3299098 * Z;
  Rgb rgb{3.2404542 * x2 - 1.5371385 * y2 - 0.4985314 * z2,
          -0.9692660 * x2 + 1.8760108 * y2 + 0.0415560 * z2,
          0.0556434 * x2 - 0.2040259 * y2 + 1.0572252 * z2};
  // Some patches lie outside the Rec.709 gamut: Cyan of the Classic chart gives a linear red of
  // about -0.04, which becomes 0. Clamping comes before the transfer, so the result stays between
  // 0 and 1.
  for (double& c : rgb) c = toVideo(std::clamp(c, 0.0, 1.0));
  return rgb;
}

std::vector<Rgb> chartTarget(const Chart& chart) {
  std::vector<Rgb> out;
  out.reserve(24);
  for (int i = 0; i < 24; ++i) out.push_back(referenceVideo(chart, i));
  return out;
}

// Dividing by the D65 white makes video white (1, 1, 1) come out at about L* 100 with a* and b*
// near 0. Chart::reference uses D50, so its values are not on the same footing as these.
Rgb labOfVideo(const Rgb& rgb) {
  const Rgb l = toLinear(rgb);
  const double X = (0.4124564 * l[0] + 0.3575761 * l[1] + 0.1804375 * l[2]) / 0.95047;
  const double Y = 0.2126729 * l[0] + 0.7151522 * l[1] + 0.072175 * l[2];
  const double Z = (0.0193339 * l[0] + 0.1191920 * l[1] + 0.9503041 * l[2]) / 1.08883;
  const double fx = labForward(X), fy = labForward(Y), fz = labForward(Z);
  return {116.0 * fy - 16.0, 500.0 * (fx - fy), 200.0 * (fy - fz)};
}

double deltaE76(const Rgb& a, const Rgb& b) {
  const double d0 = a[0] - b[0], d1 = a[1] - b[1], d2 = a[2] - b[2];
  return std::sqrt(d0 * d0 + d1 * d1 + d2 * d2);
}

// Differences in lightness, chroma and hue are each divided by a weight that depends on the pair's
// mean colour, then combined. For greys of L* 50 and 60 only lightness counts: Sl is about 1.056,
// so the result is about 9.47 where deltaE76() gives 10.
double deltaE2000(const Rgb& lab1, const Rgb& lab2) {
  const double L1 = lab1[0], a1 = lab1[1], b1 = lab1[2];
  const double L2 = lab2[0], a2 = lab2[1], b2 = lab2[2];
  const double C1 = std::hypot(a1, b1), C2 = std::hypot(a2, b2);
  const double Cbar = (C1 + C2) / 2.0;
  const double Cbar7 = std::pow(Cbar, 7.0);
  // 6103515625 is 25^7. G approaches 0.5 for near-neutral colours and 0 for vivid ones, so a* is
  // stretched mainly near grey. The constant also keeps the divisor above zero when both chromas
  // are 0.
  const double G = 0.5 * (1.0 - std::sqrt(Cbar7 / (Cbar7 + 6103515625.0)));
  const double a1p = (1.0 + G) * a1, a2p = (1.0 + G) * a2;
  const double C1p = std::hypot(a1p, b1), C2p = std::hypot(a2p, b2);
  auto hue = [](double b, double a) {
    if (a == 0.0 && b == 0.0) return 0.0;
    double h = degrees(std::atan2(b, a));
    // atan2 returns -180 to 180 degrees; negative angles move up a turn, so -90 becomes 270.
    if (h < 0.0) h += 360.0;
    return h;
  };
  const double h1p = hue(b1, a1p), h2p = hue(b2, a2p);
  const double dLp = L2 - L1;
  const double dCp = C2p - C1p;
  double dhp = 0.0;
  // A neutral colour has no meaningful hue, so the hue difference stays 0 when either chroma is 0.
  if (C1p * C2p != 0.0) {
    dhp = h2p - h1p;
    // Takes the short way round the circle: from 350 to 10 degrees the raw difference is -340,
    // which becomes 20.
    if (dhp > 180.0) dhp -= 360.0;
    else if (dhp < -180.0) dhp += 360.0;
  }
  const double dHp = 2.0 * std::sqrt(C1p * C2p) * std::sin(radians(dhp / 2.0));
  const double Lbarp = (L1 + L2) / 2.0;
  const double Cbarp = (C1p + C2p) / 2.0;
  // If one colour is neutral its hue is 0, so the plain sum already is the other colour's hue and
  // is not halved.
  double hbarp = h1p + h2p;
  if (C1p * C2p != 0.0) {
    // Averages across the 0/360 seam: 300 and 20 give (320 + 360) / 2 = 340, and 350 and 10 give
    // (360 - 360) / 2 = 0. A plain mean would land on the opposite side.
    if (std::fabs(h1p - h2p) <= 180.0) hbarp = (h1p + h2p) / 2.0;
    else if (h1p + h2p < 360.0) hbarp = (h1p + h2p + 360.0) / 2.0;
    else hbarp = (h1p + h2p - 360.0) / 2.0;
  }
  const double T = 1.0 - 0.17 * std::cos(radians(hbarp - 30.0)) + 0.24 * std::cos(radians(2.0 * hbarp)) +
                   0.32 * std::cos(radians(3.0 * hbarp + 6.0)) - 0.20 * std::cos(radians(4.0 * hbarp - 63.0));
  // A bell curve around hue 275, the blue region: 30 degrees at the centre, about 11 at hue 300.
  // It drives Rt, which couples the chroma and hue terms there.
  const double dTheta = 30.0 * std::exp(-std::pow((hbarp - 275.0) / 25.0, 2.0));
  const double Cbarp7 = std::pow(Cbarp, 7.0);
  const double Rc = 2.0 * std::sqrt(Cbarp7 / (Cbarp7 + 6103515625.0));
  const double Lm = (Lbarp - 50.0) * (Lbarp - 50.0);
  const double Sl = 1.0 + 0.015 * Lm / std::sqrt(20.0 + Lm);
  const double Sc = 1.0 + 0.045 * Cbarp;
  const double Sh = 1.0 + 0.015 * Cbarp * T;
  const double Rt = -std::sin(radians(2.0 * dTheta)) * Rc;
  const double tl = dLp / Sl, tc = dCp / Sc, th = dHp / Sh;
  const double sum = tl * tl + tc * tc + th * th + Rt * tc * th;
  // The Rt term can be negative, so the floor at 0 keeps a sum rounded just below zero from giving
  // NaN.
  return std::sqrt(std::max(sum, 0.0));
}

}  // namespace brv::cm
