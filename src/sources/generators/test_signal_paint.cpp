// The pictures of the test signal.
#include <QDateTime>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

#include "sources/generators/test_signal.h"

namespace brv::gen {

namespace {

long rnd(double v) { return std::lround(v); }

// One full cosine cycle in 4096 steps, scaled to 0..255: entry 0 is 255 and entry 2048 is 0. It is
// built on first use and then shared by all zone plate pictures.
const std::array<std::uint8_t, 4096>& zoneTable() {
  static const std::array<std::uint8_t, 4096> table = [] {
    std::array<std::uint8_t, 4096> t{};
    for (int i = 0; i < 4096; ++i)
      t[std::size_t(i)] =
          std::uint8_t(rnd(127.5 + 127.5 * std::cos(2 * std::numbers::pi * i / 4096)));
    return t;
  }();
  return table;
}

// Returns count + 1 edges, each rounded from its exact position, so neighbours share an edge
// without gaps and the rounding error does not add up. Seven parts of 1920 start 0, 274, 549, 823.
std::vector<int> splitEdges(int count, double a, double b) {
  std::vector<int> e;
  for (int i = 0; i <= count; ++i) e.push_back(int(rnd(a + (b - a) * i / count)));
  return e;
}

const QColor kBars75[7] = {{191, 191, 191}, {191, 191, 0}, {0, 191, 191}, {0, 191, 0},
                           {191, 0, 191},   {191, 0, 0},   {0, 0, 191}};
const QColor kAmber(255, 210, 0), kSky(0, 200, 255), kRose(255, 80, 80), kAccent(255, 60, 60);

// x1 and y1 are exclusive, so spans that share an edge meet without overlapping. Empty or reversed
// spans draw nothing, which lets callers pass rounded edges unchecked on tiny images.
void span(QPainter& p, int x0, int x1, int y0, int y1, const QColor& c) {
  if (x1 > x0 && y1 > y0) p.fillRect(QRect(x0, y0, x1 - x0, y1 - y0), c);
}

// Leaves its font and pen set on the painter. The size has a floor of 6 pixels to stay valid on
// small images.
void drawLabel(QPainter& p, const QRectF& r, const QString& text, const QColor& colour,
               Qt::Alignment align, double size) {
  QFont font("Arial");
  font.setWeight(QFont::Bold);
  font.setPixelSize(std::max(6, int(size)));
  p.setFont(font);
  p.setPen(colour);
  p.drawText(r, int(align), text);
}

// Draws with the painter's current font. Callers set it first and measure the text with it to get
// the width of r.
void boxLabel(QPainter& p, const QRectF& r, const QString& text, const QColor& box) {
  p.fillRect(r, box);
  p.setPen(Qt::white);
  p.drawText(r, Qt::AlignCenter, text);
}

void smpte(QPainter& p, int W, int H) {
  const auto e = splitEdges(7, 0, W);
  // At 1080 lines the rows end at 720, 810 and 1080.
  const int r1 = int(rnd(2.0 * H / 3)), r2 = int(rnd(0.75 * H));
  for (int i = 0; i < 7; ++i) span(p, e[i], e[i + 1], 0, r1, kBars75[i]);
  // The middle row takes the bars in reverse order, with black in place of every second one.
  const QColor middle[7] = {kBars75[6], Qt::black, kBars75[4], Qt::black,
                            kBars75[2], Qt::black, kBars75[0]};
  for (int i = 0; i < 7; ++i) span(p, e[i], e[i + 1], r1, r2, middle[i]);
  // Four blocks of 5/28 of the width fill 5/7 of it, and three strips of q fill one more bar, so
  // the last black patch begins where the seventh bar does: 1646 of 1920.
  const double X = 5.0 * W / 28, q = W / 21.0;
  const double edges[] = {0, X, 2 * X, 3 * X, 4 * X, 4 * X + q, 4 * X + 2 * q, 4 * X + 3 * q};
  const QColor colours[] = {{0, 33, 76}, Qt::white, {50, 0, 106}, Qt::black,
                            Qt::black,   Qt::black, {10, 10, 10}, Qt::black};
  for (int i = 0; i < 8; ++i) {
    const int a = int(rnd(edges[i]));
    // The last patch ends at W itself, so rounding can't leave a gap at the right edge.
    const int b = i == 7 ? W : int(rnd(edges[i + 1]));
    span(p, a, b, r2, H, colours[i]);
  }
}

// Side panels take an eighth of the width each and seven bars share the rest. At 1920x1080 the
// panels are 240 wide, a bar is about 205.7, and the rows end at 630, 720, 810 and 1080.
void hdBars(QPainter& p, int W, int H) {
  const double s = W / 8.0;
  const int sp = int(rnd(s));
  const auto e = splitEdges(7, s, W - s);
  const double b = (W - 2 * s) / 7;
  const int r1 = int(rnd(7.0 * H / 12)), r2 = int(rnd(8.0 * H / 12)), r3 = int(rnd(9.0 * H / 12));
  span(p, 0, sp, 0, r1, QColor(104, 104, 104));
  span(p, W - sp, W, 0, r1, QColor(104, 104, 104));
  for (int i = 0; i < 7; ++i) span(p, e[i], e[i + 1], 0, r1, kBars75[i]);
  span(p, 0, sp, r1, r2, QColor(0, 255, 255));
  span(p, sp, e[1], r1, r2, Qt::white);
  span(p, e[1], W - sp, r1, r2, kBars75[0]);
  span(p, W - sp, W, r1, r2, QColor(0, 0, 255));
  span(p, 0, sp, r2, r3, QColor(255, 255, 0));
  span(p, sp, e[1], r2, r3, Qt::black);
  // The ramp runs from the second bar's left edge to the last bar's, where the white block drawn
  // next carries on from its end.
  QLinearGradient ramp(e[1], 0, e[6], 0);
  ramp.setColorAt(0, Qt::black);
  ramp.setColorAt(1, Qt::white);
  p.fillRect(QRect(e[1], r2, e[6] - e[1], r3 - r2), ramp);
  span(p, e[6], W - sp, r2, r3, Qt::white);
  span(p, W - sp, W, r2, r3, QColor(255, 0, 0));
  span(p, 0, sp, r3, H, QColor(38, 38, 38));
  span(p, W - sp, W, r3, H, QColor(38, 38, 38));
  // The narrow strips are a third of a bar each. T lies 4 1/3 bars after the left panel, so T + 5
  // * q is exactly six bars in, and the closing black patch sits under the seventh bar.
  const double T = s + 3.5 * b + 5 * b / 6, q = b / 3;
  const double ends[] = {s + 1.5 * b, s + 3.5 * b, T,         T + q,    T + 2 * q,
                         T + 3 * q,   T + 4 * q,   T + 5 * q, W - s};
  const QColor colours[] = {Qt::black, Qt::white,    Qt::black, Qt::black,    Qt::black,
                            {5, 5, 5}, Qt::black,    {10, 10, 10}, Qt::black};
  // Each patch starts where the previous one ended, so the row has no gaps whatever the rounding
  // does.
  int x = sp;
  for (int i = 0; i < 9; ++i) {
    const int end = i == 8 ? W - sp : int(rnd(ends[i]));
    span(p, x, end, r3, H, colours[i]);
    x = end;
  }
}

// k is the level of the lit channels in the six coloured bars, 255 or 191 from the caller; white
// stays at 255 in both.
void ebu(QPainter& p, int W, int H, int k) {
  const auto e = splitEdges(8, 0, W);
  const QColor c[8] = {Qt::white, {k, k, 0}, {0, k, k}, {0, k, 0},
                       {k, 0, k}, {k, 0, 0}, {0, 0, k}, Qt::black};
  for (int i = 0; i < 8; ++i) span(p, e[i], e[i + 1], 0, H, c[i]);
}

void pluge(QPainter& p, int W, int H) {
  p.fillRect(QRect(0, 0, W, H), Qt::black);
  const double u = 0.06 * W, x0 = 0.28 * W;
  // 5 and 10 are about 2% and 4% of 255. The first bar equals the background, since 8-bit colour
  // has nothing below 0.
  const QColor bars[3] = {Qt::black, {5, 5, 5}, {10, 10, 10}};
  const char* labels[3] = {"-2%", "+2%", "+4%"};
  for (int k = 0; k < 3; ++k) {
    const double x = x0 + k * 1.6 * u;
    p.fillRect(QRectF(x, 0.15 * H, u, 0.7 * H), bars[k]);
    // The label's box is three bars wide and starts one bar to the left, which centres the text
    // under its bar.
    drawLabel(p, QRectF(x - u, 0.86 * H, 3 * u, 0.05 * H), labels[k], QColor(70, 70, 70),
              Qt::AlignCenter, 0.028 * H);
  }
  const int greys[5] = {255, 191, 128, 64, 26};
  const char* names[5] = {"100%", "75%", "50%", "25%", "10%"};
  for (int i = 0; i < 5; ++i) {
    const QRectF r(0.7 * W, 0.15 * H + i * 0.14 * H, 0.12 * W, 0.14 * H);
    p.fillRect(r, QColor(greys[i], greys[i], greys[i]));
    // Dark text on the two brightest patches, light text on the rest, to keep the labels readable.
    drawLabel(p, r, names[i], i < 2 ? QColor(Qt::black) : QColor(200, 200, 200), Qt::AlignCenter,
              0.03 * H);
  }
  drawLabel(p, QRectF(0, 0.04 * H, W, 0.06 * H),
            "PLUGE  -  set black so that +2% is just invisible and +4% just visible",
            QColor(90, 90, 90), Qt::AlignCenter, 0.026 * H);
}

// Fills only the upper half; greyRampSteps draws the lower one. Both split at the integer H / 2,
// so the halves meet for odd heights too. Rows are written as QRgb, which needs a 32-bit image.
void greyRampPixels(QImage& image) {
  const int W = image.width(), H = image.height();
  for (int y = 0; y < H / 2; ++y) {
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < W; ++x) {
      // Dividing by W - 1 makes the last column exactly 255; a one-pixel width would divide by
      // zero and gets 0 instead.
      const int g = W > 1 ? x * 255 / (W - 1) : 0;
      row[x] = qRgb(g, g, g);
    }
  }
}

void greyRampSteps(QPainter& p, int W, int H, int lw) {
  const auto e = splitEdges(11, 0, W);
  const int top = H / 2;
  for (int i = 0; i <= 10; ++i) {
    // Eleven steps of 25.5 run from 0 to 255. The 50% step is 127.5, rounded to 128, and still
    // gets white text; 60% is 153 and gets black.
    const int g = int(rnd(i * 25.5));
    span(p, e[i], e[i + 1], top, H, QColor(g, g, g));
    const double h = H - top;
    drawLabel(p, QRectF(e[i], top + 0.4 * h, e[i + 1] - e[i], 0.2 * h), QString("%1%").arg(i * 10),
              g < 129 ? QColor(Qt::white) : QColor(Qt::black), Qt::AlignCenter, 0.03 * H);
  }
  // Drawn last, so the line covers the seam between the smooth ramp and the steps.
  p.fillRect(QRectF(0, H / 2.0 - lw / 2.0, W, lw), QColor(128, 128, 128));
}

void colourRamps(QImage& image) {
  const int W = image.width(), H = image.height();
  for (int y = 0; y < H; ++y) {
    // Four equal bands from the top: red, green, blue and grey. At 1080 lines, row 269 is still
    // red and row 270 is green.
    const int band = std::min(4 * y / std::max(H, 1), 3);
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < W; ++x) {
      const int g = W > 1 ? x * 255 / (W - 1) : 0;
      row[x] = band == 0 ? qRgb(g, 0, 0) : band == 1 ? qRgb(0, g, 0) : band == 2 ? qRgb(0, 0, g)
                                                                                 : qRgb(g, g, g);
    }
  }
}

// Brightness is the cosine of the squared distance from the centre, plus an offset that moves the
// rings. The square splits into an x part and a y part, so each pixel costs only one addition and
// one table lookup.
void zonePlate(QImage& image, double seconds, double speed) {
  const int W = image.width(), H = image.height();
  const auto& T = zoneTable();
  // At speed 480 the phase turns once a second, at 240 once in two. fmod keeps it within one turn.
  const double phi = std::fmod(2 * std::numbers::pi * seconds * speed / 480, 2 * std::numbers::pi);
  const double offset = phi / (2 * std::numbers::pi) * 4096;
  // One cycle for every 2 * H of squared distance. The rings thus reach half a cycle per pixel at
  // distance H / 2, the top and bottom edges, which is the finest detail pixels can show.
  const double scale = 4096.0 / (2.0 * H);
  // For an even size the centre lies between the two middle pixels, at 959.5 for a width of 1920,
  // which makes the picture symmetric.
  const double cx = W / 2 - 0.5, cy = H / 2 - 0.5;
  // The table index in 16.16 fixed point; only its low 12 integer bits
  // count, so the sums may wrap around 32 bits.
  constexpr double kFixed = 65536.0;
  // The conversion goes through 64 bits because the product can exceed 32. v must not be negative,
  // as that conversion would be undefined.
  const auto fixedMod = [](double v) {
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(v * kFixed) & 0xFFFFFFFFu);
  };
  std::vector<std::uint32_t> column(static_cast<std::size_t>(W));
  for (int x = 0; x < W; ++x) {
    const double dx = x - cx;
    column[std::size_t(x)] = fixedMod(dx * dx * scale);
  }
  for (int y = 0; y < H; ++y) {
    const double dy = y - cy;
    const std::uint32_t row = fixedMod(dy * dy * scale + offset);
    auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < W; ++x) {
      const unsigned g = T[((column[std::size_t(x)] + row) >> 16) & 4095];
      out[x] = 0xFF000000u | (g << 16) | (g << 8) | g;
    }
  }
}

void crosshatch(QPainter& p, int W, int H, int c, int lw) {
  const QColor grey(235, 235, 235);
  p.fillRect(QRect(0, 0, W, H), Qt::black);
  // Lines are laid from the centre outwards in mirrored pairs, so the grid stays centred for any
  // cell size. c must be above zero or the loop would not end.
  for (double u = W / 2; u < W; u += c) {
    p.fillRect(QRectF(rnd(u - lw / 2.0), 0, lw, H), grey);
    p.fillRect(QRectF(rnd(W - u - lw / 2.0), 0, lw, H), grey);
  }
  for (double u = H / 2; u < H; u += c) {
    p.fillRect(QRectF(0, rnd(u - lw / 2.0), W, lw), grey);
    p.fillRect(QRectF(0, rnd(H - u - lw / 2.0), W, lw), grey);
  }
  // The loops stop short of the borders: at width 1920 and cell 120 the outermost lines are at 120
  // and 1800. The frame is therefore drawn separately.
  span(p, 0, W, 0, lw, grey);
  span(p, 0, W, H - lw, H, grey);
  span(p, 0, lw, 0, H, grey);
  span(p, W - lw, W, 0, H, grey);
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(grey, 2 * lw));
  // The radius is reduced by lw, half the pen's width, so the stroke's outer edge just touches the
  // top and bottom of the picture.
  p.drawEllipse(QPointF(W / 2.0, H / 2.0), H / 2.0 - lw, H / 2.0 - lw);
  const double d = 0.18 * H;
  for (const QPointF at : {QPointF(0.04 * H, 0.04 * H), QPointF(W - 0.22 * H, 0.04 * H),
                           QPointF(0.04 * H, H - 0.22 * H), QPointF(W - 0.22 * H, H - 0.22 * H)})
    p.drawEllipse(QRectF(at.x(), at.y(), d, d));
  QPen dashed(kAmber, lw, Qt::DashLine);
  p.setPen(dashed);
  // Centres a 4:3 area of full height: at 1920x1080 it is 1440 wide, from 240 to 1680. In a
  // picture narrower than 4:3 the lines fall outside and are not seen.
  const double x43 = (W - 4.0 * H / 3) / 2;
  p.drawLine(QPointF(x43, 0), QPointF(x43, H));
  p.drawLine(QPointF((W + 4.0 * H / 3) / 2, 0), QPointF((W + 4.0 * H / 3) / 2, H));
  dashed.setColor(kSky);
  p.setPen(dashed);
  // The margins are half of what is left over: 3.5% a side for the 93% area, and 5% for the 90%
  // one below.
  p.drawRect(QRectF(0.035 * W, 0.035 * H, 0.93 * W, 0.93 * H));
  dashed.setColor(kRose);
  p.setPen(dashed);
  p.drawRect(QRectF(0.05 * W, 0.05 * H, 0.9 * W, 0.9 * H));
  p.setPen(QPen(Qt::white, 3 * lw));
  p.drawLine(QPointF(W / 2.0 - 0.06 * H, H / 2.0), QPointF(W / 2.0 + 0.06 * H, H / 2.0));
  p.drawLine(QPointF(W / 2.0, H / 2.0 - 0.06 * H), QPointF(W / 2.0, H / 2.0 + 0.06 * H));
  const auto left = Qt::AlignLeft | Qt::AlignVCenter;
  drawLabel(p, QRectF(0.06 * W, 0.055 * H, 0.3 * W, 0.04 * H), "Title safe 90%", kRose, left,
            0.022 * H);
  drawLabel(p, QRectF(0.045 * W, 0.90 * H, 0.3 * W, 0.04 * H), "Action safe 93%", kSky, left,
            0.022 * H);
  drawLabel(p, QRectF(x43 + 0.01 * H, 0.48 * H, 0.1 * W, 0.04 * H), "4:3", kAmber, left, 0.022 * H);
}

void checkerboard(QPainter& p, int W, int H, int c) {
  p.fillRect(QRect(0, 0, W, H), Qt::black);
  // The start is never above zero, so the left edge is covered, and a cell corner always lands on
  // W / 2. With W = 1920 and c = 120 it is -240, and cell 10 begins at 960. c must not be zero.
  const int fx = (W / 2) % (2 * c) - 2 * c;
  const int fy = (H / 2) % (2 * c) - 2 * c;
  // Origins moved back by two cells keep (i + j) even at the centre cell.
  for (int j = 0, y = fy; y < H; ++j, y += c)
    for (int i = 0, x = fx; x < W; ++i, x += c)
      if ((i + j) % 2 == 0) p.fillRect(QRect(x, y, c, c), Qt::white);
}

void movingBox(QPainter& p, int W, int H, int c, double v, int lw, double seconds, double fps) {
  const int h2 = c / 2;
  p.fillRect(QRect(0, 0, W, H), QColor(110, 110, 110));
  // A step of zero would never end this loop.
  if (h2 > 0)
    for (int x = 0; x < W; x += h2) span(p, x, x + lw, 0, H, QColor(95, 95, 95));
  // The box's right edge runs from 0 to W + c, so the box enters from outside the left edge and
  // leaves completely before it wraps. At 1920 wide, cell 120 and 480 px/s, a pass takes 4.25 s.
  int xr = int(rnd(std::fmod(v * seconds, W + c)));
  span(p, xr - c, xr, H / 3 - h2, H / 3 - h2 + c, Qt::white);
  // The black box moves at half speed.
  xr = int(rnd(std::fmod(0.5 * v * seconds, W + c)));
  span(p, xr - c, xr, 2 * H / 3 - h2, 2 * H / 3 - h2 + c, Qt::black);
  const int yr = int(rnd(std::fmod(v * seconds, H + c)));
  span(p, W - 2 * c, W - 2 * c + h2, yr - c, yr, kAmber);
  drawLabel(p, QRectF(0, 0.9 * H, W, 0.05 * H),
            QString("%1 px/s  -  %2 px per frame")
                .arg(v, 0, 'f', 0)
                .arg(v / std::max(fps, 1.0), 0, 'f', 2),
            QColor(230, 230, 230), Qt::AlignCenter, 0.026 * H);
}

void scrollingBars(QPainter& p, int W, int H, int c, double v, double seconds) {
  p.fillRect(QRect(0, 0, W, H), Qt::black);
  int bw = c / 2;
  if (bw < 3) bw = 2;
  // The pattern repeats every two bars, so the offset wraps there without a jump. With bars of 60
  // at 480 px/s, 0.3 s gives 144, which wraps to 24.
  const int o = int(rnd(std::fmod(v * seconds, 2.0 * bw)));
  // Starts one period to the left, so a bar that is partly scrolled in is drawn too.
  for (int x = o - 2 * bw; x < W; x += 2 * bw) span(p, x, x + bw, 0, H, Qt::white);
}

QString fpsText(double fps) {
  return std::abs(fps - std::round(fps)) < 1e-9 ? QString::number(fps, 'f', 0)
                                                : QString::number(fps, 'f', 2);
}

// `frame` holds whole seconds times n plus the frame within the second, as AvSyncClock builds it;
// frame 60 at n = 30 is second 2, frame 00. Needs n of at least 1 and a frame that is not
// negative.
void avSync(QPainter& p, int W, int H, std::int64_t frame, double fps, int n, int lw) {
  const int d = int(frame % n);
  const std::int64_t s = frame / n;
  const bool white = d == 0;
  p.fillRect(QRect(0, 0, W, H), white ? Qt::white : Qt::black);
  const QColor text = white ? Qt::black : Qt::white;
  const QColor gd = white ? QColor(80, 80, 80) : QColor(110, 110, 110);
  p.setRenderHint(QPainter::Antialiasing, true);
  const double cx = W / 2.0, cy = 0.45 * H, R = 0.3 * H;
  // A dial with one tick per frame. Sine for x and minus cosine for y put tick 0 at the top and
  // run clockwise; that tick is longer and thicker, and the current frame's is red.
  for (int k = 0; k < n; ++k) {
    const double th = 2 * std::numbers::pi * k / n;
    const double rin = k == 0 ? 0.82 * R : 0.9 * R;
    const double width = k == 0 ? std::max(0.008 * H, 2.0) : std::max(0.004 * H, 2.0);
    p.setPen(QPen(k == d ? kAccent : gd, width, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(cx + rin * std::sin(th), cy - rin * std::cos(th)),
               QPointF(cx + R * std::sin(th), cy - R * std::cos(th)));
  }
  const double thd = 2 * std::numbers::pi * d / n;
  p.setPen(Qt::NoPen);
  p.setBrush(kAccent);
  p.drawEllipse(QPointF(cx + 1.08 * R * std::sin(thd), cy - 1.08 * R * std::cos(thd)), 0.022 * H,
                0.022 * H);
  p.setPen(QPen(gd, lw));
  // The scale has n + 1 marks: the last one is the next second's frame 00, which the marker below
  // never reaches because d stays under n.
  for (int k = 0; k <= n; ++k) {
    const double x = 0.15 * W + 0.7 * W * k / n;
    p.drawLine(QPointF(x, 0.845 * H), QPointF(x, 0.875 * H));
  }
  p.fillRect(QRectF(0.15 * W + 0.7 * W * d / n - 0.006 * H, 0.825 * H, 0.012 * H, 0.07 * H), kAccent);
  QFont mono("Menlo");
  mono.setStyleHint(QFont::Monospace);
  mono.setWeight(QFont::Bold);
  mono.setPixelSize(std::max(1, int(0.12 * H)));
  p.setFont(mono);
  p.setPen(text);
  p.drawText(QRectF(cx - R, cy - 0.45 * R, 2 * R, 0.6 * R), Qt::AlignCenter,
             QString("%1").arg(d, 2, 10, QChar('0')));
  mono.setWeight(QFont::Normal);
  mono.setPixelSize(std::max(1, int(0.035 * H)));
  p.setFont(mono);
  p.drawText(QRectF(cx - R, cy + 0.15 * R, 2 * R, 0.2 * R), Qt::AlignCenter,
             QString("frame of %1  -  %2 fps").arg(n).arg(fpsText(fps)));
  p.drawText(QRectF(cx - R, cy + 0.35 * R, 2 * R, 0.2 * R), Qt::AlignCenter,
             QString("second %1").arg(s));
  drawLabel(p, QRectF(0, 0.92 * H, W, 0.05 * H), "AV SYNC  -  white flash and 1 kHz beep on frame 00",
            gd, Qt::AlignCenter, 0.024 * H);
}

}  // namespace

// Counts n frames in every second and skips no numbers: frame 108045 at n = 30 is 01:00:01:15. At
// 29.97 fps, counted as 30, an hour of consecutive frames therefore reads 3.6 s short. Hours wrap
// at 24, and n must not be zero.
QString runningTimecode(std::int64_t frame, int n) {
  const std::int64_t S = frame / n;
  const auto two = [](std::int64_t v) { return QString("%1").arg(v, 2, 10, QChar('0')); };
  return two((S / 3600) % 24) + ":" + two((S / 60) % 60) + ":" + two(S % 60) + ":" +
         two(frame - std::int64_t(n) * S);
}

// Paints in layers: patterns written straight into the pixels, then those drawn with the painter,
// then ident, timecode and resolution on top. An unknown pattern name leaves the background as it
// was, and the overlays are still drawn.
void paintTestSignal(QImage& image, const json& rawParams, std::int64_t frame, double seconds,
                     double fps) {
  const json params = withDefaults(tsSchema(), rawParams);
  const Params& p = view(params);
  const int W = image.width(), H = image.height();
  if (W < 1 || H < 1) return;
  const std::string pattern = p.str("pattern", "SMPTE Bars");
  // Cell size is meant for 1080 lines, so 120 becomes 60 at 540. The minimum of 2 keeps the
  // pattern loops and remainders clear of zero.
  const int c = std::max(2, int(rnd(p.num("cell", 120) * H / 1080)));
  // Speed is scaled by width instead: 480 px/s becomes 320 at 1280, so a crossing takes about the
  // same time at any size.
  const double v = p.num("speed", 480) * W / 1920;
  const int lw = std::max(1, H / 540);
  const int n = std::max(1, int(rnd(fps)));
  if (frame < 0) frame = 0;

  // These write through scanLine and so run before the painter is opened on the image. Grey Ramp
  // is drawn in both stages.
  if (pattern == "Grey Ramp") greyRampPixels(image);
  if (pattern == "Colour Ramps") colourRamps(image);
  if (pattern == "Zone Plate") zonePlate(image, seconds, p.num("speed", 480));

  QPainter painter(&image);
  if (pattern == "SMPTE Bars") smpte(painter, W, H);
  else if (pattern == "HD Bars (RP 219)") hdBars(painter, W, H);
  else if (pattern == "EBU Bars 100%") ebu(painter, W, H, 255);
  else if (pattern == "EBU Bars 75%") ebu(painter, W, H, 191);
  else if (pattern == "PLUGE") pluge(painter, W, H);
  else if (pattern == "Grey Ramp") greyRampSteps(painter, W, H, lw);
  else if (pattern == "Crosshatch") crosshatch(painter, W, H, c, lw);
  else if (pattern == "Checkerboard") checkerboard(painter, W, H, c);
  else if (pattern == "Moving Box") movingBox(painter, W, H, c, v, lw, seconds, fps);
  else if (pattern == "Scrolling Bars") scrollingBars(painter, W, H, c, v, seconds);
  else if (pattern == "AV Sync") avSync(painter, W, H, frame, fps, n, lw);
  else if (pattern == "Solid Colour") {
    // Source mode stores the colour with its own alpha instead of blending it. The overlays need
    // blending for their translucent boxes, so the normal mode is restored afterwards.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(QRect(0, 0, W, H), p.colour("colour", QColor(128, 128, 128)));
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  }

  const QString ident = qstr(p, "ident", "");
  if (!ident.isEmpty()) {
    QFont font("Arial");
    font.setWeight(QFont::Bold);
    font.setPixelSize(std::max(1, int(0.065 * H)));
    painter.setFont(font);
    const double w = QFontMetricsF(font).horizontalAdvance(ident) + 0.08 * H;
    // AV Sync's ident moves up to 0.075 * H, because its dial covers 0.15 to 0.75 of the height.
    const double cy = pattern == "AV Sync" ? 0.075 * H : 0.33 * H;
    boxLabel(painter, QRectF((W - w) / 2, cy - 0.055 * H, w, 0.11 * H), ident, QColor(0, 0, 0, 200));
  }
  if (p.flag("timecode", false)) {
    QString tc;
    if (p.str("timecodeMode", "Running") == "Time of Day") {
      const QDateTime now = QDateTime::fromMSecsSinceEpoch(wallClockMs());
      const int n2 = int(rnd(fps));
      const int last = n2 < 2 ? 0 : n2 - 1;
      // Turns milliseconds into a frame number: 500 ms at 25 fps gives 12. The cap matters when
      // fps is just above a whole number: 999 ms at 30.4 fps would give 30, but 29 is the last
      // frame.
      const int f = std::min(last, int(fps * now.time().msec() / 1000));
      tc = now.toString("HH:mm:ss") + ":" + QString("%1").arg(f, 2, 10, QChar('0'));
    } else {
      tc = runningTimecode(frame, n);
    }
    QFont mono("Menlo");
    // Digits of equal width keep the measured box from changing size as the time runs.
    mono.setStyleHint(QFont::Monospace);
    mono.setWeight(QFont::Bold);
    mono.setPixelSize(std::max(1, int(0.055 * H)));
    painter.setFont(mono);
    const double w = QFontMetricsF(mono).horizontalAdvance(tc) + 0.05 * H;
    boxLabel(painter, QRectF((W - w) / 2, 0.78 * H - 0.04 * H, w, 0.08 * H), tc,
             QColor(0, 0, 0, 220));
  }
  if (p.flag("resolution", false)) {
    // Whole rates are shown without decimals, giving "1920x1080  30p" but "1920x1080  29.97p".
    const QString fpsLabel = std::abs(fps - std::round(fps)) < 0.001 ? QString::number(fps, 'f', 0)
                                                                     : QString::number(fps, 'f', 2);
    const QString text = QString("%1x%2  %3p").arg(W).arg(H).arg(fpsLabel);
    QFont font("Arial");
    font.setWeight(QFont::Bold);
    font.setPixelSize(std::max(1, int(0.03 * H)));
    painter.setFont(font);
    const double w = QFontMetricsF(font).horizontalAdvance(text) + 0.03 * H;
    boxLabel(painter, QRectF(0.04 * H, 0.04 * H, w, 0.05 * H), text, QColor(0, 0, 0, 200));
  }
}

}  // namespace brv::gen
