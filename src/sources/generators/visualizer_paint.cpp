// The visualiser's pictures, in a 1920 x 1080 design space.
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <map>
#include <numbers>

#include "sources/generators/picture_files.h"
#include "sources/generators/visualizer.h"

namespace brv::gen {

namespace {

QColor withAlpha(QColor c, int alpha) {
  c.setAlpha(alpha);
  return c;
}

// Caps the radius at half the height, so a low bar still gets proper round ends.
void rounded(QPainter& p, const QRectF& r, double radius) {
  if (radius > 0) {
    const double rr = std::min(r.height() / 2, radius);
    p.drawRoundedRect(r, rr, rr);
  } else {
    p.drawRect(r);
  }
}

// A caller naming ever new centre images cannot grow the process past this:
// sixteen at full size fit.
PictureFiles& centreImages() {
  // One cache for the whole process, created on first use and shared by circular and
  // centreImageCacheBytes.
  static PictureFiles pictures("Audio Visualizer image", 64LL * 1024 * 1024);
  return pictures;
}

struct Area {
  double x, y, w, h;
};

// Draws the smoothed levels as upright bars, or as bars growing both ways from the middle when
// mirrored, then the peak marks on top.
void bars(QPainter& p, const VizAnalysis& a, const Params& prm, const Area& r, bool mirrored,
          const QColor& c1, const QColor& c2, const QColor& peak, double gap) {
  const int n = int(a.bandLevels.size());
  const bool gradient = prm.flag("gradient", true);
  p.setPen(Qt::NoPen);
  if (gradient) {
    // The gradient spans the whole area and not the single bar, so a low bar shows just the
    // colours near its base.
    QLinearGradient g = mirrored ? QLinearGradient(0, r.y, 0, r.y + r.h)
                                 : QLinearGradient(0, r.y + r.h, 0, r.y);
    if (mirrored) {
      g.setColorAt(0, c2);
      g.setColorAt(0.5, c1);
      g.setColorAt(1, c2);
    } else {
      g.setColorAt(0, c1);
      g.setColorAt(1, c2);
    }
    p.setBrush(g);
  } else {
    p.setBrush(c1);
  }
  // Before the first analysis there are no bands, and max(n, 1) avoids a division by zero. With w
  // = 1600, 64 bands and a gap of 0.25, a slot is 25 wide, the bar 18.75 and the inset 3.125.
  const double slot = r.w / std::max(n, 1);
  const double bw = std::max((1 - gap) * slot, 1.0);
  const double inset = (slot - bw) / 2;
  const double radius = prm.flag("rounded", true) ? bw / 2 : 0;
  const double cy = r.y + r.h / 2;
  for (int i = 0; i < n; ++i) {
    const double v = a.bandLevels[std::size_t(i)];
    const double bx = r.x + i * slot + inset;
    if (mirrored) {
      // At least as tall as it is wide, so a silent band shows as a dot when the corners are
      // rounded.
      const double half = std::max(r.h / 2 * v, bw / 2);
      rounded(p, QRectF(bx, cy - half, bw, 2 * half), radius);
    } else {
      const double height = std::max(r.h * v, 2.0);
      rounded(p, QRectF(bx, r.y + r.h - height, bw, height), radius);
    }
  }
  if (!prm.flag("peaks", true)) return;
  p.setBrush(peak);
  const double mark = std::max(r.h * 0.012, 2.0);
  for (int i = 0; i < n; ++i) {
    const double pk = a.bandPeaks[std::size_t(i)];
    // Peaks that have sunk almost to zero are left out, so silence does not draw a row of marks.
    if (pk <= 0.01) continue;
    const double bx = r.x + i * slot + inset;
    if (mirrored) {
      p.drawRect(QRectF(bx, cy - pk * r.h / 2 - mark, bw, mark));
      p.drawRect(QRectF(bx, cy + pk * r.h / 2, bw, mark));
    } else {
      // The mark floats above the peak's height. With h = 500 it is 6 tall and its lower edge sits
      // 4.8 above the peak.
      p.drawRect(QRectF(bx, r.y + r.h - pk * r.h - 1.8 * mark, bw, mark));
    }
  }
}

void lineSpectrum(QPainter& p, const VizAnalysis& a, const Params& prm, const Area& r,
                  const QColor& c1, const QColor& c2, const QColor& peak, double lineWidth) {
  const int n = int(a.bandLevels.size());
  // The path below starts at pts[0], so there must be at least one band.
  if (n == 0) return;
  const bool gradient = prm.flag("gradient", true);
  std::vector<QPointF> pts;
  for (int i = 0; i < n; ++i)
    pts.emplace_back(r.x + (i + 0.5) * r.w / n, r.y + r.h - a.bandLevels[std::size_t(i)] * r.h);
  QPainterPath curve(pts[0]);
  // The points serve as control points and the curve joins the midpoints between them, which
  // rounds off the corners. It therefore passes near a band's peak rather than through it; the
  // lineTo below completes the last half step.
  for (int j = 1; j < n; ++j) curve.quadTo(pts[std::size_t(j) - 1], (pts[std::size_t(j) - 1] + pts[std::size_t(j)]) / 2);
  curve.lineTo(pts.back());
  // The fill is a copy closed along the bottom edge, so the stroked curve stays open and has no
  // base line.
  QPainterPath fill = curve;
  fill.lineTo(pts.back().x(), r.y + r.h);
  fill.lineTo(pts.front().x(), r.y + r.h);
  fill.closeSubpath();
  QLinearGradient area(0, r.y, 0, r.y + r.h);
  area.setColorAt(0, withAlpha(gradient ? c2 : c1, 150));
  area.setColorAt(1, withAlpha(c1, 25));
  p.setPen(Qt::NoPen);
  p.fillPath(fill, area);
  QPen pen(Qt::SolidLine);
  pen.setWidthF(lineWidth);
  pen.setCapStyle(Qt::RoundCap);
  pen.setJoinStyle(Qt::RoundJoin);
  if (gradient) {
    QLinearGradient stroke(0, r.y + r.h, 0, r.y);
    stroke.setColorAt(0, c1);
    stroke.setColorAt(1, c2);
    pen.setBrush(stroke);
  } else {
    pen.setColor(c1);
  }
  p.setBrush(Qt::NoBrush);
  p.setPen(pen);
  p.drawPath(curve);
  if (!prm.flag("peaks", true)) return;
  QPen dots(withAlpha(peak, 140), std::max(lineWidth * 0.5, 1.0), Qt::DotLine, Qt::SquareCap,
            Qt::BevelJoin);
  p.setPen(dots);
  // The peaks are joined by straight dotted lines, without the smoothing of the curve.
  QPolygonF line;
  for (int i = 0; i < n; ++i)
    line << QPointF(r.x + (i + 0.5) * r.w / n, r.y + r.h - a.bandPeaks[std::size_t(i)] * r.h);
  p.drawPolyline(line);
}

// Draws 2048 samples of the ring buffer directly; the bands and smoothing from analyseAudio play
// no part here.
void oscilloscope(QPainter& p, const VizAnalysis& a, const Params& prm, const Area& r,
                  const QColor& c1, const QColor& c2, double lineWidth) {
  // Turns decibels into a factor: 0 dB is 1 and 6 dB about 2.
  const double g = std::pow(10.0, prm.num("gain", 0) / 20);
  const int R = VizAnalysis::kRing;
  const int s0 = (a.writeIndex - 4096 + R) % R;
  int start = s0;
  // Looks through the older half of the newest 4096 samples for a rise through zero and starts
  // there, so a steady tone seems to stand still. The 2048 samples drawn from that point then stay
  // within the newest 4096. Without a crossing the drawing starts at s0.
  for (int k = 0; k < 2048; ++k) {
    const std::size_t d = std::size_t((s0 + k) % R), e = std::size_t((s0 + k + 1) % R);
    // Tests the sum of both channels whichever is shown, so the two stereo traces share one start
    // and stay aligned in time.
    if (a.ringL[d] + a.ringR[d] <= 0 && a.ringL[e] + a.ringR[e] > 0) {
      start = (s0 + k) % R;
      break;
    }
  }
  const auto trace = [&](int selector, const QColor& colour, double centreY, double half) {
    QPolygonF line;
    // Every second sample is plotted, 1024 points across the width.
    for (int i = 0; i < 2048; i += 2) {
      const std::size_t k = std::size_t((start + i) % R);
      const float s = selector == 0 ? a.ringL[k] : selector == 1 ? a.ringR[k]
                                                                  : (a.ringL[k] + a.ringR[k]) * 0.5f;
      // The clamp holds a loud or amplified signal inside its own lane.
      line << QPointF(r.x + r.w * i / 2048.0, centreY - half * std::clamp(g * s, -1.0, 1.0));
    }
    // The same line is drawn twice, first wide and faint as a glow, then at its real width on top.
    p.setPen(QPen(withAlpha(colour, 60), 3 * lineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(line);
    p.setPen(QPen(colour, lineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(line);
  };
  p.setPen(QPen(withAlpha(c1, 50), 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
  const std::string channel = prm.str("channel", "Mix");
  if (channel == "Stereo") {
    p.drawLine(QPointF(r.x, r.y + 0.25 * r.h), QPointF(r.x + r.w, r.y + 0.25 * r.h));
    p.drawLine(QPointF(r.x, r.y + 0.75 * r.h), QPointF(r.x + r.w, r.y + 0.75 * r.h));
    // The lanes are centred at a quarter and three quarters of the height and reach 0.24 each way,
    // which leaves a narrow gap between them.
    trace(0, c1, r.y + 0.25 * r.h, 0.24 * r.h);
    trace(1, prm.flag("gradient", true) ? c2 : c1, r.y + 0.75 * r.h, 0.24 * r.h);
  } else {
    p.drawLine(QPointF(r.x, r.y + 0.5 * r.h), QPointF(r.x + r.w, r.y + 0.5 * r.h));
    trace(channel == "Left" ? 0 : channel == "Right" ? 1 : 2, c1, r.y + 0.5 * r.h, 0.48 * r.h);
  }
}

// Draws from the inside out: the centre image, the ring, then the bars around it. The image and
// ring swell with the bass, while the bars start at a fixed radius.
void circular(QPainter& p, const VizAnalysis& a, const Params& prm, const Area& r, const QColor& c1,
              const QColor& c2, const QColor& peak, double gap,
              const std::optional<QStringList>& imageFolders) {
  const int n = int(a.bandLevels.size());
  const QPointF M(r.x + r.w / 2, r.y + r.h / 2);
  const double R = std::min(r.w, r.h) / 2;
  const double inner = 0.46 * R;
  // The lowest eighth of the bands counts as bass, 8 of 64. Their mean level, from 0 to 1, sets a
  // pulse between 1 and 1.06.
  const int k = std::max(n / 8, 1);
  double bass = 0;
  for (int i = 0; i < std::min(k, n); ++i) bass += a.bandLevels[std::size_t(i)];
  const double pulse = 1 + 0.06 * bass / k;
  const QImage image = centreImages().load(qstr(prm, "image", ""), imageFolders);
  if (!image.isNull()) {
    // save() and restore() confine the round clip to the image; otherwise it would cut off the
    // ring and bars.
    p.save();
    QPainterPath clip;
    clip.addEllipse(M, 0.92 * inner * pulse, 0.92 * inner * pulse);
    p.setClipPath(clip);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    QSizeF size = image.size();
    // Expanding keeps the proportions and covers the full circle; what sticks out is removed by
    // the clip.
    size.scale(2 * inner * pulse, 2 * inner * pulse, Qt::KeepAspectRatioByExpanding);
    p.drawImage(QRectF(M.x() - size.width() / 2, M.y() - size.height() / 2, size.width(),
                       size.height()),
                image);
    p.restore();
  }
  p.setPen(QPen(c1, std::max(R * 0.012, 2.0), Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(M, 0.95 * inner * pulse, 0.95 * inner * pulse);
  // The spectrum goes round twice, the second time in reverse, so it meets itself without a jump
  // at the top and the bottom.
  const int m = 2 * n;
  // With no bands yet, the ring and image still appear, and the division by m below is avoided.
  if (m == 0) return;
  const double bw = std::max((1 - gap) * (2 * std::numbers::pi * inner / m), 1.0);
  const bool gradient = prm.flag("gradient", true);
  const bool roundedBars = prm.flag("rounded", true);
  const bool peaks = prm.flag("peaks", true);
  for (int j = 0; j < m; ++j) {
    // With 64 bands, bars 63 and 64 both show band 63, and bars 0 and 127 both show band 0.
    const int b = j < n ? j : m - j - 1;
    const double v = a.bandLevels[std::size_t(b)];
    const double length = std::max(0.52 * R * v, 0.6 * bw);
    QColor colour = c1;
    // The colour follows the bar's own level, and alpha is blended too.
    if (gradient)
      colour = QColor(int(std::lround(c1.red() + (c2.red() - c1.red()) * v)),
                      int(std::lround(c1.green() + (c2.green() - c1.green()) * v)),
                      int(std::lround(c1.blue() + (c2.blue() - c1.blue()) * v)),
                      int(std::lround(c1.alpha() + (c2.alpha() - c1.alpha()) * v)));
    // Each bar turns the coordinate system, so the state is restored before the next; otherwise
    // the rotations would add up.
    p.save();
    p.translate(M);
    p.rotate((j + 0.5) * 360.0 / m);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    // After the turn, negative y points outwards, so the bar grows away from the centre.
    const QRectF bar(-bw / 2, -(inner + length), bw, length);
    if (roundedBars)
      p.drawRoundedRect(bar, bw / 2, bw / 2);
    else
      p.drawRect(bar);
    const double pk = a.bandPeaks[std::size_t(b)];
    if (peaks && pk > 0.01) {
      p.setBrush(peak);
      // Uses the longer of bar and peak, because the minimum bar length can exceed a low peak and
      // would hide the mark.
      p.drawRect(QRectF(-bw / 2, -(inner + std::max(length, 0.52 * R * pk)) - 0.02 * R, bw,
                        std::max(R * 0.012, 2.0)));
    }
    p.restore();
  }
}

void vuMeters(QPainter& p, const VizAnalysis& a, const Params& prm, const Area& r,
              const QColor& c1, const QColor& c2, const QColor& peak) {
  // The same lower limit as in analyseAudio, so the scale marks agree with the levels computed
  // there.
  const double range = std::max(prm.num("range", 60), 10.0);
  QFont font("Arial");
  font.setWeight(QFont::Bold);
  font.setPixelSize(std::max(int(r.h * 0.04), 8));
  p.setFont(font);
  const QColor label = withAlpha(c1, 170);
  const double bw = std::min(0.3 * r.w, 0.22 * r.h);
  // The two meters and the half-width gap between them take 2.5 bw, centred in the area.
  const double lx = r.x + r.w / 2 - 1.25 * bw;
  // Marks come every 6 dB up to a range of 60, and every 10 dB beyond that so the labels do not
  // crowd.
  const int step = range > 60 ? -10 : -6;
  for (int t = 0; t >= -range; t += step) {
    // Maps decibels to height as the levels do: with a range of 60, -6 sits at 0.9 of the height.
    const double ty = r.y + r.h - ((range + t) / range) * r.h;
    p.setPen(QPen(label, 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    p.drawLine(QPointF(lx - 0.25 * bw, ty), QPointF(lx - 0.08 * bw, ty));
    p.drawText(QRectF(lx - 1.3 * bw, ty - 20, bw, 40), Qt::AlignRight | Qt::AlignVCenter,
               QString::number(t));
  }
  QLinearGradient g(0, r.y + r.h, 0, r.y);
  if (prm.flag("gradient", true)) {
    g.setColorAt(0, c1);
    g.setColorAt(1, c2);
  } else {
    g.setColorAt(0, QColor("#2ECC40"));
    // Green holds up to -18 dB, yellow is reached at -9 and red at -3. For a range of 60 the stops
    // are 0.7, 0.85 and 0.95; the clamp is needed for short ranges, where -18 lies below the
    // scale.
    g.setColorAt(std::clamp((range - 18) / range, 0.0, 1.0), QColor("#2ECC40"));
    g.setColorAt(std::clamp((range - 9) / range, 0.0, 1.0), QColor("#FFDC00"));
    g.setColorAt(std::clamp((range - 3) / range, 0.0, 1.0), QColor("#FF4136"));
    g.setColorAt(1, QColor("#FF4136"));
  }
  const double radius = prm.flag("rounded", true) ? 0.12 * bw : 0;
  const auto box = [&](const QRectF& rect) {
    if (radius > 0)
      p.drawRoundedRect(rect, radius, radius);
    else
      p.drawRect(rect);
  };
  for (int c = 0; c < 2; ++c) {
    const double mx = c == 0 ? lx : lx + 1.5 * bw;
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(c1, 35));
    box(QRectF(mx, r.y, bw, r.h));
    p.setBrush(g);
    // The peak level is drawn faintly first and the steadier RMS level over it at full strength,
    // so both can be read in one column.
    p.setOpacity(0.45);
    box(QRectF(mx, r.y + r.h - a.peakLevel[c] * r.h, bw, a.peakLevel[c] * r.h));
    p.setOpacity(1);
    box(QRectF(mx, r.y + r.h - a.level[c] * r.h, bw, a.level[c] * r.h));
    if (prm.flag("peaks", true) && a.holdLevel[c] > 0.01) {
      p.setBrush(peak);
      p.drawRect(QRectF(mx, r.y + r.h - a.holdLevel[c] * r.h - 3, bw, std::max(r.h * 0.008, 3.0)));
    }
    // The pen was switched off for the boxes and must be set again for the letter.
    p.setPen(label);
    p.drawText(QRectF(mx, r.y + r.h + 4, bw, r.h * 0.08), Qt::AlignHCenter | Qt::AlignTop,
               c == 0 ? "L" : "R");
  }
}

}  // namespace

// Neither the scale nor the render hints are restored, so the caller's painter comes back changed.
// A style matching none of the names draws the background alone.
void drawVisualizer(const VizAnalysis& a, QPainter& p, int width, int height, const Params& prm,
                    const std::optional<QStringList>& imageFolders) {
  p.setRenderHint(QPainter::Antialiasing, true);
  // Positions and sizes below are in 1920 x 1080 units; an output of 960 x 540 halves them.
  p.scale(width / 1920.0, height / 1080.0);
  const QColor background = prm.colour("background", Qt::transparent);
  if (background.alpha() > 0) p.fillRect(QRectF(0, 0, 1920, 1080), background);
  const std::string style = prm.str("style", "Spectrum Bars");
  // Width and height are kept at 16 or more, so the drawing functions do not get an empty area.
  const Area r{prm.num("x", 160), prm.num("y", 290), std::max(prm.num("w", 1600), 16.0),
               std::max(prm.num("h", 500), 16.0)};
  const QColor c1 = prm.colour("colour1", QColor("#00E5FF"));
  const QColor c2 = prm.colour("colour2", QColor("#7C4DFF"));
  const QColor peak = prm.colour("peakColour", Qt::white);
  const double gap = std::clamp(prm.num("gap", 0.25), 0.0, 0.9);
  const double lineWidth = std::max(prm.num("lineWidth", 4), 1.0);
  if (style == "Spectrum Bars" || style == "Mirrored Bars")
    bars(p, a, prm, r, style == "Mirrored Bars", c1, c2, peak, gap);
  else if (style == "Line Spectrum")
    lineSpectrum(p, a, prm, r, c1, c2, peak, lineWidth);
  else if (style == "Oscilloscope")
    oscilloscope(p, a, prm, r, c1, c2, lineWidth);
  else if (style == "Circular Spectrum")
    circular(p, a, prm, r, c1, c2, peak, gap, imageFolders);
  else if (style == "VU Meters")
    vuMeters(p, a, prm, r, c1, c2, peak);
  else if (style == "Spectrogram" && !a.spectrogram.isNull()) {
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    // column marks the oldest entry of the ring of columns, so the picture is drawn in two pieces
    // with the newest sound at the right edge.
    const int W = a.spectrogram.width(), H = a.spectrogram.height(), c = a.column;
    // With 512 columns, c = 128 and w = 1600, columns 128 to 511 fill the first 1200 units and
    // columns 0 to 127 the remaining 400.
    const double part = r.w * (W - c) / W;
    p.drawImage(QRectF(r.x, r.y, part, r.h), a.spectrogram, QRectF(c, 0, W - c, H));
    p.drawImage(QRectF(r.x + part, r.y, r.w - part, r.h), a.spectrogram, QRectF(0, 0, c, H));
  }
}

qint64 centreImageCacheBytes() { return centreImages().heldBytes(); }

}  // namespace brv::gen
