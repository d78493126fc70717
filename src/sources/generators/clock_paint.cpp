/*
 * Draws a ClockFace in a 1920 by 1080 space that is scaled to the target. paintClock fills in the
 * params, paints the background and the bar, then calls layoutClock twice: first without a painter
 * to get the block's size, then with one at the anchored position. Measuring and drawing share the
 * same numbers, so a change to a gap or font has to reach both the returned size and the drawn
 * positions. In layoutClock nearly all lengths are multiples of the `size` param.
 */
#include "sources/generators/clock_paint.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <numbers>
#include <vector>

#include "sources/generators/clock_schema.h"

namespace brv::gen {

namespace {

// `tabular` gives the digits equal widths. textWidth and drawClockText both honour it and have to
// agree, or aligned times would be misplaced.
struct ClockText {
  QString text;
  QFont font;
  QColor colour;
  bool tabular = false;
};

// ownWeight is the weight the style asks for; it holds for "Auto" and for names not listed here,
// and a listed name replaces it.
QFont clockFont(const Params& p, int ownWeight, double size) {
  QFont font(qstr(p, "font", "Arial"));
  // setPixelSize accepts only values above zero, so a tiny size is raised to 1.
  font.setPixelSize(std::max(1, int(std::lround(size))));
  const std::string w = p.str("weight", "Auto");
  int weight = ownWeight;
  if (w == "Light") weight = 300;
  if (w == "Regular") weight = 400;
  if (w == "Medium") weight = 500;
  if (w == "Bold") weight = 700;
  if (w == "Black") weight = 900;
  font.setWeight(QFont::Weight(weight));
  font.setHintingPreference(QFont::PreferNoHinting);
  return font;
}

QFont capitals(QFont font, double spacing) {
  font.setCapitalization(QFont::AllUppercase);
  // 100 is the font's normal spacing, so 112 sets the letters 12 percent wider apart.
  font.setLetterSpacing(QFont::PercentageSpacing, spacing);
  return font;
}

// The widest digit sets the cell, so in a tabular text "11:11" is as wide as "00:00". Other
// characters keep their own width.
double textWidth(const ClockText& item) {
  if (item.text.isEmpty()) return 0;
  if (item.tabular) {
    const QFontMetricsF fm(item.font);
    double cell = 0;
    for (char c = '0'; c <= '9'; ++c) cell = std::max(cell, fm.horizontalAdvance(QChar(c)));
    double w = 0;
    for (const QChar ch : item.text) w += ch.isDigit() ? cell : fm.horizontalAdvance(ch);
    return w;
  }
  return QFontMetricsF(item.font).horizontalAdvance(item.text);
}

// Rows are stacked by the height of capitals instead of the full line height, so the gaps are
// measured between the visible shapes.
double capHeight(const QFont& font) { return QFontMetricsF(font).capHeight(); }

// x is the left edge and y the baseline, not the top. An empty text draws nothing, so callers may
// pass a missing label or date.
void drawClockText(QPainter* p, const ClockText& item, bool shadow, double x, double y) {
  if (!p || item.text.isEmpty()) return;
  // The shadow offset grows with the font: 4.2 at 120 pixels, and no less than 1.5 for small text.
  const double D = std::max(0.035 * item.font.pixelSize(), 1.5);
  p->save();
  p->setFont(item.font);
  if (item.tabular) {
    // Digits centred in equal cells, so the time does not jitter.
    const QFontMetricsF fm(item.font);
    double cell = 0;
    for (char c = '0'; c <= '9'; ++c) cell = std::max(cell, fm.horizontalAdvance(QChar(c)));
    struct Glyph {
      QString text;
      double x;
    };
    std::vector<Glyph> glyphs;
    double pen = 0;
    for (const QChar ch : item.text) {
      const double advance = fm.horizontalAdvance(ch);
      if (ch.isDigit()) {
        // A digit narrower than the cell is moved right by half the spare width; a cell of 60 and
        // a digit of 50 give a shift of 5.
        glyphs.push_back({QString(ch), pen + (cell - advance) / 2});
        pen += cell;
      } else {
        glyphs.push_back({QString(ch), pen});
        pen += advance;
      }
    }
    // The glyphs are rasterised once, in device pixels, into a mask that is
    // then tinted for the shadows and the text: large glyphs are filled as
    // outlines, and three fills of them would cost three times as much.
    const QTransform t = p->worldTransform();
    // The lengths of the transform's two axis vectors are the scale factors, which set the mask's
    // size in device pixels.
    const double sx = std::hypot(t.m11(), t.m12()), sy = std::hypot(t.m21(), t.m22());
    const double ascent = fm.ascent(), descent = fm.descent();
    const double extra = shadow ? D : 0;
    // The 4 extra pixels are a margin of 2 on each side, for edges that reach beyond the measured
    // box. The translate(2, 2) below and the offset in `origin` belong to it and must change
    // together with it.
    const QSize maskSize(int(std::ceil((pen + extra) * sx)) + 4,
                         int(std::ceil((ascent + descent + extra) * sy)) + 4);
    // An upright mask cannot stand in for rotated or sheared text, and a very large one would cost
    // too much memory. In both cases the glyphs are drawn directly, shadows first.
    if (t.isRotating() || maskSize.width() * maskSize.height() > 16 * 1024 * 1024) {
      const auto drawAll = [&](const QColor& colour, double dx, double dy) {
        p->setPen(colour);
        for (const Glyph& g : glyphs) p->drawText(QPointF(x + g.x + dx, y + dy), g.text);
      };
      if (shadow) {
        drawAll(QColor(0, 0, 0, 120), D, D);
        drawAll(QColor(0, 0, 0, 70), D / 2, D / 2);
      }
      drawAll(item.colour, 0, 0);
      p->restore();
      return;
    }
    QImage mask(maskSize, QImage::Format_ARGB32_Premultiplied);
    mask.fill(Qt::transparent);
    {
      QPainter mp(&mask);
      // Copies the target's render hints, so the mask gets the same antialiasing as text drawn
      // directly.
      mp.setRenderHints(p->renderHints());
      mp.translate(2, 2);
      mp.scale(sx, sy);
      mp.setFont(item.font);
      // Only the mask's coverage is used later, so opaque black serves for any final colour.
      mp.setPen(Qt::black);
      for (const Glyph& g : glyphs) mp.drawText(QPointF(g.x, ascent), g.text);
    }
    // Maps the top left of the text to device pixels, as the mask starts one ascent above the
    // baseline. This has to come before resetTransform below.
    const QPointF origin = t.map(QPointF(x, y - ascent)) - QPointF(2, 2);
    const auto blit = [&](const QColor& colour, double dx, double dy) {
      // The copy detaches from the mask as soon as it is painted on, so the mask stays intact for
      // the next tint. SourceIn replaces the colour and keeps the glyphs' coverage.
      QImage tinted = mask;
      QPainter tp(&tinted);
      tp.setCompositionMode(QPainter::CompositionMode_SourceIn);
      tp.fillRect(tinted.rect(), colour);
      tp.end();
      p->drawImage(origin + QPointF(dx * sx, dy * sy), tinted);
    };
    // The mask is already at device size, so drawing it under the old transform would scale it
    // twice. The restore at the end brings the transform back.
    p->resetTransform();
    if (shadow) {
      blit(QColor(0, 0, 0, 120), D, D);
      blit(QColor(0, 0, 0, 70), D / 2, D / 2);
    }
    blit(item.colour, 0, 0);
    p->restore();
    return;
  }
  if (shadow) {
    p->setPen(QColor(0, 0, 0, 120));
    p->drawText(QPointF(x + D, y + D), item.text);
  }
  p->setPen(item.colour);
  p->drawText(QPointF(x, y), item.text);
  p->restore();
}

// Expects the painter's origin at the centre of the dial. Angle 0 points up and grows clockwise,
// hence the negated cosine with y running down. The tail reaches past the centre on the opposite
// side.
void drawHand(QPainter* p, const QColor& colour, double angle, double length, double tail,
              double width) {
  QPen pen(colour, width, Qt::SolidLine, Qt::RoundCap);
  p->setPen(pen);
  const double sx = std::sin(angle);
  const double cy = -std::cos(angle);
  p->drawLine(QPointF(-sx * tail, -cy * tail), QPointF(sx * length, cy * length));
}

// Columns 0, 1 and 2 mean left, centre and right: a width of 100 within 400 starts at 0, 150 or
// 300.
double alignX(int column, double W, double w) {
  if (column == 1) return (W - w) / 2;
  if (column == 2) return W - w;
  return 0;
}

}  // namespace

// The order decides, since several flags can be set together: overtime comes before the blink
// zone, and that before the warning. With no flag set the base colour stays.
QColor stateColour(const ClockFace& face, const Params& p, const QColor& base) {
  if (face.overtime) return p.colour("overColour", QColor("#FF3B30"));
  if (face.blinkZone) return p.colour("blinkColour", QColor("#FF3B30"));
  if (face.warn) return p.colour("warnColour", QColor("#FFB300"));
  return base;
}

// Returns the size of the whole block, with its top left corner at the painter's origin. A null
// painter only measures. `column` moves the narrower rows within the block and does not change its
// size.
QSizeF layoutClock(QPainter* painter, const Params& p, const ClockFace& face, int column) {
  const double s = p.num("size", 120);
  const bool shadow = p.flag("shadow", true);
  const QColor textColour = p.colour("textColour", Qt::white);
  const QColor accent = p.colour("accent", QColor("#00A8FF"));
  const QColor box = p.colour("box", QColor("#D90F1318"));
  const std::string style = p.str("style", "Digital");
  const QColor timeColour = stateColour(face, p, textColour);

  // The minus sign is added here because face.text leaves it out. It counts in the width, so
  // centring takes it into account.
  ClockText time{(face.overtime ? "-" : "") + face.text, clockFont(p, 700, s), timeColour, true};
  ClockText ampm{face.ampm, clockFont(p, 700, 0.36 * s), timeColour, false};
  const QString labelText = qstr(p, "label", "");
  const auto timeWidth = [&] {
    double w = textWidth(time);
    // The gap of 0.12 * s is repeated in drawTime; the two have to match.
    if (!ampm.text.isEmpty()) w += 0.12 * s + textWidth(ampm);
    return w;
  };
  const auto drawTime = [&](double x, double y, bool sh) {
    drawClockText(painter, time, sh, x, y);
    if (!ampm.text.isEmpty())
      drawClockText(painter, ampm, sh, x + textWidth(time) + 0.12 * s, y);
  };

  if (style == "Boxed") {
    ClockText label{labelText, capitals(clockFont(p, 600, 0.3 * s), 112), accent, false};
    ClockText date{face.date, clockFont(p, 400, 0.28 * s), textColour, false};
    const double Tw = timeWidth(), wl = textWidth(label), wd = textWidth(date);
    const double Ct = capHeight(time.font), Cl = capHeight(label.font), Cd = capHeight(date.font);
    // The widest row sets the inner width, and the other rows are aligned within it.
    const double K = std::max({Tw, wl, wd});
    const double A = 0.07 * s, P = 0.38 * s, V = 0.3 * s;
    const bool hasLabel = !label.text.isEmpty(), hasDate = !date.text.isEmpty();
    // The accent strip plus padding on both sides: a size of 100 gives 7 + 76 + K. In the height,
    // a missing label or date takes away its gap as well.
    const double W = A + 2 * P + K;
    const double H = 2 * V + Ct + (hasLabel ? Cl + 0.22 * s : 0) + (hasDate ? Cd + 0.22 * s : 0);
    if (painter) {
      QPainterPath rounded;
      rounded.addRoundedRect(QRectF(0, 0, W, H), 0.12 * s, 0.12 * s);
      painter->fillPath(rounded, box);
      painter->save();
      // The clip lets the square accent strip follow the rounded corners. It is lifted again
      // before the texts are drawn.
      painter->setClipPath(rounded);
      painter->fillRect(QRectF(0, 0, A, H), accent);
      painter->restore();
      const double x0 = A + P;
      double top = V;
      if (hasLabel) {
        drawClockText(painter, label, false, x0 + alignX(column, K, wl), V + Cl);
        top = V + Cl + 0.22 * s;
      }
      const double ty = top + Ct;
      drawTime(x0 + alignX(column, K, Tw), ty, false);
      if (hasDate) drawClockText(painter, date, false, x0 + alignX(column, K, wd), ty + 0.22 * s + Cd);
    }
    return {W, H};
  }
  if (style == "Lower Third") {
    ClockText label{labelText, capitals(clockFont(p, 700, 0.34 * s), 108), textColour, false};
    ClockText date{face.date, clockFont(p, 400, 0.3 * s), textColour, false};
    const double Tw = timeWidth(), wl = textWidth(label), wd = textWidth(date);
    const double Ct = capHeight(time.font), Cl = capHeight(label.font), Cd = capHeight(date.font);
    const double P = 0.36 * s, H = Ct + 0.6 * s;
    const bool hasLabel = !label.text.isEmpty(), hasDate = !date.text.isEmpty();
    // Without a label the accent block shrinks to a narrow strip, 12 wide at size 100.
    const double B = hasLabel ? wl + 2 * P : 0.12 * s;
    // The 1.2 * P is the space on both sides of the date: the text starts 0.6 * P after the
    // separator and ends as far from the edge.
    const double E = hasDate ? wd + 1.2 * P : 0;
    const double R = 2 * P + Tw + E;
    if (painter) {
      painter->fillRect(QRectF(0, 0, B, H), accent);
      painter->fillRect(QRectF(B, 0, R, H), box);
      // Centres the capitals: with H = 130 and Cl = 24 the baseline is at 77, leaving 53 above and
      // below.
      if (hasLabel) drawClockText(painter, label, false, P, (H + Cl) / 2);
      // The time gets a shadow only when the box is nearly transparent; on a solid box the text
      // stands out without one.
      drawTime(B + P, (Ct + H) / 2, shadow && box.alpha() < 40);
      if (hasDate) {
        const double sx = B + 2 * P + Tw;
        QColor sep = textColour;
        sep.setAlpha(90);
        painter->fillRect(QRectF(sx, 0.25 * H, std::max(0.015 * s, 1.0), 0.5 * H), sep);
        drawClockText(painter, date, false, sx + 0.6 * P, (H + Cd) / 2);
      }
    }
    return {B + R, H};
  }
  if (style == "Minimal") {
    // Replaces the fonts chosen above. The mark's gap is 0.15 * s here, so the width is computed
    // on its own instead of through timeWidth.
    time.font = clockFont(p, 300, 1.5 * s);
    ampm.font = clockFont(p, 300, 0.5 * s);
    ClockText label{labelText, capitals(clockFont(p, 600, 0.22 * s), 135), accent, false};
    QColor dateColour = textColour;
    dateColour.setAlpha(200);
    ClockText date{face.date, capitals(clockFont(p, 400, 0.2 * s), 120), dateColour, false};
    const double Tm = textWidth(time) + (ampm.text.isEmpty() ? 0 : textWidth(ampm) + 0.15 * s);
    const double Cm = capHeight(time.font), Cl = capHeight(label.font), Cd = capHeight(date.font);
    const double wl = textWidth(label), wd = textWidth(date);
    const bool hasLabel = !label.text.isEmpty(), hasDate = !date.text.isEmpty();
    const double W = std::max({Tm, wl, wd});
    const double H = Cm + (hasLabel ? Cl + 0.4 * s : 0) + (hasDate ? Cd + 0.35 * s : 0);
    if (painter) {
      if (hasLabel) drawClockText(painter, label, shadow, alignX(column, W, wl), Cl);
      // The same sum as in H, so the date row below ends exactly at the block's lower edge.
      const double ty = Cm + (hasLabel ? Cl + 0.4 * s : 0);
      const double tx = alignX(column, W, Tm);
      drawClockText(painter, time, shadow, tx, ty);
      if (!ampm.text.isEmpty())
        drawClockText(painter, ampm, shadow, tx + textWidth(time) + 0.15 * s, ty);
      if (hasDate) drawClockText(painter, date, shadow, alignX(column, W, wd), ty + 0.35 * s + Cd);
    }
    return {W, H};
  }
  if (style == "Progress Ring") {
    ClockText label{labelText, capitals(clockFont(p, 600, 0.24 * s), 115), textColour, false};
    ClockText date{face.date, clockFont(p, 400, 0.22 * s), textColour, false};
    const double Q = 1.7 * s, Rw = 0.14 * s, I = 2 * (Q - Rw) * 0.86;
    const double Kt = textWidth(time) + (ampm.text.isEmpty() ? 0 : textWidth(ampm) + 0.1 * s);
    // Shrinks time and mark by the same ratio: a text 400 wide in a 100 pixel font goes down to
    // 67. Long durations thus stay inside the ring.
    if (Kt > I) {
      const int tp = time.font.pixelSize(), ap = ampm.font.pixelSize();
      time.font.setPixelSize(std::max(1, int(I / Kt * tp)));
      ampm.font.setPixelSize(std::max(1, int(I * ap / Kt)));
    }
    // Half the stroke lies outside radius Q on each side, so the full width is 2 * Q + Rw. The
    // texts do not change this size.
    const double W = 2 * Q + Rw, c = W / 2;
    if (painter) {
      painter->save();
      painter->setRenderHint(QPainter::Antialiasing);
      painter->setBrush(Qt::NoBrush);
      QColor track = box;
      // A fully transparent box would hide the track, so a faint text colour takes its place.
      if (box.alpha() == 0) {
        track = textColour;
        track.setAlpha(46);
      }
      painter->setPen(QPen(track, Rw, Qt::SolidLine, Qt::FlatCap));
      const QRectF circle(c - Q, c - Q, 2 * Q, 2 * Q);
      painter->drawEllipse(circle);
      const double progress = std::max(face.progress, 0.0);
      // The round cap would leave a dot even for an arc of no length. A progress of -1 has been
      // raised to 0 and shows the track alone.
      if (progress > 0.0005) {
        painter->setPen(QPen(stateColour(face, p, accent), Rw, Qt::SolidLine, Qt::RoundCap));
        // Qt counts in sixteenths of a degree and anticlockwise from three o'clock. 90 * 16 is the
        // top, and the minus sign makes the arc run clockwise: a quarter is -1440.
        painter->drawArc(circle, 90 * 16, -int(std::lround(progress * 360 * 16)));
      }
      painter->restore();
      const double Ct = capHeight(time.font);
      // Measured again, because the fonts may have been made smaller above.
      const double tw = textWidth(time);
      const double full = tw + (ampm.text.isEmpty() ? 0 : textWidth(ampm) + 0.1 * s);
      const double tx = c - full / 2;
      drawClockText(painter, time, shadow, tx, c + Ct / 2);
      if (!ampm.text.isEmpty()) drawClockText(painter, ampm, shadow, tx + tw + 0.1 * s, c + Ct / 2);
      drawClockText(painter, label, shadow, c - textWidth(label) / 2, c - Ct / 2 - 0.28 * s);
      drawClockText(painter, date, shadow, c - textWidth(date) / 2,
                    c + Ct / 2 + 0.28 * s + capHeight(date.font));
    }
    return {W, W};
  }
  if (style == "Analog") {
    const double Rd = 1.6 * s;
    ClockText label{labelText, clockFont(p, 600, 0.3 * s), textColour, false};
    ClockText date{face.date, clockFont(p, 400, 0.26 * s), textColour, false};
    const double wl = textWidth(label), wd = textWidth(date);
    const double Cl = capHeight(label.font), Cd = capHeight(date.font);
    const bool hasLabel = !label.text.isEmpty(), hasDate = !date.text.isEmpty();
    // A long label or date can be wider than the dial, which then stays centred at the top of the
    // block.
    const double W = std::max({2 * Rd, wl, wd});
    const double H = 2 * Rd + (hasLabel ? 0.3 * s + Cl : 0) + (hasDate ? 0.22 * s + Cd : 0);
    if (painter) {
      const std::string mode = p.str("mode", "Time of Day");
      // In these two modes the progress arc takes the rim, so ticks and numerals move inwards
      // below.
      const bool countdown = mode == "Countdown" || mode == "Countdown To";
      const QPointF centre(W / 2, Rd);
      painter->save();
      painter->setRenderHint(QPainter::Antialiasing);
      if (shadow) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(QColor(0, 0, 0, 70));
        painter->drawEllipse(centre + QPointF(0.03 * Rd, 0.04 * Rd), Rd, Rd);
      }
      painter->setBrush(box);
      painter->setPen(QPen(textColour, 0.03 * Rd, Qt::SolidLine, Qt::SquareCap));
      // The radius of 0.985 plus half the pen's 0.03 ends exactly at Rd.
      painter->drawEllipse(centre, 0.985 * Rd, 0.985 * Rd);
      if (countdown && face.progress >= 0) {
        painter->setBrush(Qt::NoBrush);
        painter->setPen(QPen(stateColour(face, p, accent), 0.05 * Rd, Qt::SolidLine, Qt::FlatCap));
        const double r = 0.92 * Rd;
        painter->drawArc(QRectF(centre.x() - r, centre.y() - r, 2 * r, 2 * r), 90 * 16,
                         -int(std::lround(face.progress * 360 * 16)));
      }
      // From here to the restore the origin is the centre of the dial; ticks, numerals, readout
      // and hands rely on it.
      painter->translate(centre);
      const double outer = (countdown ? 0.84 : 0.9) * Rd;
      for (int i = 0; i < 60; ++i) {
        const bool major = i % 5 == 0;
        const double len = (major ? 0.11 : 0.05) * Rd;
        painter->setPen(QPen(textColour, (major ? 0.03 : 0.011) * Rd, Qt::SolidLine, Qt::FlatCap));
        const double a = i * 6 * std::numbers::pi / 180;
        painter->drawLine(QPointF(std::sin(a) * outer, -std::cos(a) * outer),
                          QPointF(std::sin(a) * (outer - len), -std::cos(a) * (outer - len)));
      }
      if (p.flag("numerals", true)) {
        const QFont font = clockFont(p, 600, 0.16 * Rd);
        const QFontMetricsF fm(font);
        painter->setFont(font);
        painter->setPen(textColour);
        const double r = (countdown ? 0.6 : 0.66) * Rd;
        for (int i = 1; i <= 12; ++i) {
          const double a = i * 30 * std::numbers::pi / 180;
          const QString n = QString::number(i);
          // drawText takes the left end of the baseline, so half the width and half the capital
          // height are used to centre the number on its point.
          painter->drawText(QPointF(std::sin(a) * r - fm.horizontalAdvance(n) / 2,
                                    -std::cos(a) * r + fm.capHeight() / 2),
                            n);
        }
      }
      if (p.flag("readout", false)) {
        // The sign and the AM/PM mark are joined into one text, so the readout can be centred as a
        // whole.
        ClockText r{(face.overtime ? "-" : "") + face.text +
                        (face.ampm.isEmpty() ? QString() : " " + face.ampm),
                    clockFont(p, 600, 0.15 * Rd), textColour, true};
        drawClockText(painter, r, false, -textWidth(r) / 2, 0.42 * Rd);
      }
      double v = face.seconds;
      // Without `smooth` the hands jump from second to second. The small constant keeps a value
      // just below a whole second from dropping back one.
      if (!p.flag("smooth", true)) v = std::floor(v + 0.000001);
      // 10:30:00 is 37800 s: the hour hand stands at 315 degrees, half way between 10 and 11, the
      // minute hand at 180 and the second hand at 0.
      const double hourA = std::fmod(v / 3600, 12) * 30 * std::numbers::pi / 180;
      const double minA = std::fmod(v / 60, 60) * 6 * std::numbers::pi / 180;
      const double secA = std::fmod(v, 60) * 6 * std::numbers::pi / 180;
      // Both shadows are drawn before either hand, so that no shadow falls on top of a hand.
      if (shadow) {
        painter->save();
        painter->translate(0.015 * Rd, 0.02 * Rd);
        drawHand(painter, QColor(0, 0, 0, 90), hourA, 0.5 * Rd, 0.08 * Rd, 0.065 * Rd);
        drawHand(painter, QColor(0, 0, 0, 90), minA, 0.76 * Rd, 0.1 * Rd, 0.045 * Rd);
        painter->restore();
      }
      drawHand(painter, textColour, hourA, 0.5 * Rd, 0.08 * Rd, 0.065 * Rd);
      drawHand(painter, textColour, minA, 0.76 * Rd, 0.1 * Rd, 0.045 * Rd);
      if (p.flag("seconds", true)) drawHand(painter, accent, secA, 0.86 * Rd, 0.2 * Rd, 0.016 * Rd);
      painter->setPen(Qt::NoPen);
      painter->setBrush(accent);
      painter->drawEllipse(QPointF(0, 0), 0.05 * Rd, 0.05 * Rd);
      painter->setBrush(box.alpha() == 0 ? QColor(Qt::black) : box);
      painter->drawEllipse(QPointF(0, 0), 0.02 * Rd, 0.02 * Rd);
      painter->restore();
      // The painter is back in the block's coordinates, so the label and date are placed from its
      // top left corner.
      drawClockText(painter, label, shadow, (W - wl) / 2, 2 * Rd + 0.3 * s + Cl);
      drawClockText(painter, date, shadow, (W - wd) / 2,
                    2 * Rd + (hasLabel ? 0.3 * s + Cl : 0) + 0.22 * s + Cd);
    }
    return {W, H};
  }
  // "Digital" and any other value.
  ClockText label{labelText, clockFont(p, 600, 0.34 * s), accent, false};
  ClockText date{face.date, clockFont(p, 400, 0.3 * s), textColour, false};
  const double Tw = timeWidth(), wl = textWidth(label), wd = textWidth(date);
  const double Ct = capHeight(time.font), Cl = capHeight(label.font), Cd = capHeight(date.font);
  const bool hasLabel = !label.text.isEmpty(), hasDate = !date.text.isEmpty();
  const double W = std::max({Tw, wl, wd});
  // Each row present adds its capital height and one gap; the time alone is as high as its
  // capitals.
  const double H = Ct + (hasLabel ? Cl + 0.3 * s : 0) + (hasDate ? Cd + 0.3 * s : 0);
  if (painter) {
    if (hasLabel) drawClockText(painter, label, shadow, alignX(column, W, wl), Cl);
    const double ty = Ct + (hasLabel ? Cl + 0.3 * s : 0);
    drawTime(alignX(column, W, Tw), ty, shadow);
    if (hasDate) drawClockText(painter, date, shadow, alignX(column, W, wd), ty + 0.3 * s + Cd);
  }
  return {W, H};
}

namespace {

// Works in the 1920 by 1080 space set up by paintClock. A progress below zero means there is
// nothing to show, and an unknown direction draws nothing either.
void paintBar(QPainter& painter, const Params& p, const ClockFace& face) {
  const std::string bar = p.str("bar", "None");
  if (bar == "None" || face.progress < 0) return;
  if (bar != "Up" && bar != "Down" && bar != "Left" && bar != "Right") return;
  const bool vertical = bar == "Up" || bar == "Down";
  // The filled part touches the top or left end for "Up" and "Left", and the opposite end for
  // "Down" and "Right".
  const bool fromStart = bar == "Up" || bar == "Left";
  const double T = p.num("barSize", 24);
  const double M = p.num("barMargin", 40);
  const double L = vertical ? 1080 - 2 * M : 1920 - 2 * M;
  // Margins that use up the whole side leave no length, and the divisions below need a positive
  // one.
  if (L <= 0) return;
  const bool topLeft = p.str("barEdge", "Bottom / Right") == "Top / Left";
  const QRectF rect = vertical ? QRectF(topLeft ? M : 1920 - M - T, M, T, 1080 - 2 * M)
                               : QRectF(M, topLeft ? M : 1080 - M - T, 1920 - 2 * M, T);
  const bool reverse = p.flag("barReverse", false);
  double F = std::clamp(face.progress, 0.0, 1.0);
  // Reversed, the bar shows the part already gone: 0.25 left fills 0.75.
  if (reverse) F = 1 - F;
  const QColor barColour = p.colour("barColour", QColor("#00A8FF"));
  const QColor colour = stateColour(face, p, barColour);
  const QColor track = p.colour("barTrack", QColor("#55000000"));
  // A piece of the bar from `a` to `b` along it.
  const auto part = [&](double a, double b) {
    return vertical ? QRectF(rect.x(), rect.y() + a, T, b - a)
                    : QRectF(rect.x() + a, rect.y(), b - a, T);
  };
  painter.save();
  painter.setPen(Qt::NoPen);
  int N = 0;
  // In the last minute of a countdown the bar splits into one segment per second, at most 60. A
  // span of 10 gives 10 segments; faces without a span keep the plain bar.
  if (face.span > 0 && p.flag("barSeconds", true) && !face.overtime && face.seconds < 60)
    N = int(std::ceil(std::min(face.span, 60.0) - 0.000001));
  if (N >= 2) {
    // The gap is a quarter of a segment's share, at most 6. For L = 1840 and 60 segments it is 6,
    // which leaves about 24.8 for each segment.
    const double G = std::min(L / N * 0.25, 6.0);
    const double S = (L - G * (N - 1)) / N;
    // Rounded up, so a second stays lit until it is over: 45.2 s lights 46 segments.
    int K = std::clamp(int(std::ceil(face.seconds - 0.000001)), 0, N);
    if (reverse) K = N - K;
    for (int j = 0; j < N; ++j) {
      // When the fill starts from the far end, the last K segments are lit instead of the first.
      const bool lit = fromStart ? j < K : j >= N - K;
      painter.fillRect(part(j * (S + G), j * (S + G) + S), lit ? colour : track);
    }
  } else {
    if (track.alpha() > 0) painter.fillRect(rect, track);
    const double len = F * L;
    painter.fillRect(fromStart ? part(0, len) : part(L - len, L), colour);
  }
  painter.restore();
}

}  // namespace

void paintClock(QPainter& painter, int w, int h, const json& params, const ClockFace& face) {
  const json completed = clockDefaults(params);
  // `completed` has to live as long as `p`, which is a reference obtained from it.
  const Params& p = view(completed);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  // A hidden face leaves the picture untouched, without even the background or the bar.
  if (face.hidden) return;
  painter.save();
  // The axes scale separately, so the layout fills any target: 960 by 540 gives 0.5 for both,
  // while another shape stretches it.
  painter.scale(w / 1920.0, h / 1080.0);
  const QColor background = p.colour("background", Qt::transparent);
  if (background.alpha() > 0) painter.fillRect(QRectF(0, 0, 1920, 1080), background);
  paintBar(painter, p, face);
  // The dark phase of blinking drops the clock block alone; background and bar stay.
  if (!face.blinkOff) {
    const std::string anchor = p.str("anchor", "Center");
    int index = 0;
    for (std::size_t k = 0; k < ANCHORS.size(); ++k)
      if (ANCHORS[k] == anchor) index = int(k);
    const QSizeF size = layoutClock(nullptr, p, face, index % 3);
    const QPointF at = anchorPos(anchor, size.width(), size.height(), 1920, 1080,
                                 p.num("margin", 60), p.num("offsetX", 0), p.num("offsetY", 0));
    // layoutClock draws from its own origin, so the painter is moved to the position found from
    // the measured size. The second call has to get the same params, face and column as the first.
    painter.translate(at);
    layoutClock(&painter, p, face, index % 3);
  }
  painter.restore();
}

}  // namespace brv::gen
