// The bottom bar: a wide strip centred at the bottom of the frame, the two
// teams mirrored about a central clock block, with a lower strip of extras,
// the shot clock and added time. Drawn about the middle of its bottom edge.
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <functional>

#include "show/scoreboard/score_look.h"
#include "show/scoreboard/score_rules.h"

namespace brv::scoreboard {

namespace {

// One extra column of the bar. Its value function is given the team when drawn, so a column is set
// up once and serves both sides.
struct BarColumn {
  QString label;
  std::function<QString(const Team&)> value;
};

// Worked out once in drawBar before any painting, then read by drawBarSide for both teams, so the
// two halves cannot differ in size.
struct BarGeometry {
  std::vector<BarColumn> columns;
  QImage homeLogo, awayLogo;
  // L is the logo cell's width, H one team's half, W the whole bar, S the lower strip's height;
  // top and left are negative because the origin is the middle of the bottom edge.
  double L = 0, H = 0, W = 0, S = 0, top = 0, left = 0;
};

// Lays one team's cells from the outer edge towards the clock block: logo, name, columns, score.
// The order of the cell() calls is the layout.
void drawBarSide(QPainter& painter, const Look& look, const BarGeometry& g, bool home) {
  const ScoreParams& p = look.params;
  const Team& team = home ? p.home : p.away;
  double c = home ? g.left : g.left + g.W;
  // Hands out the next cell and moves the cursor c: the home side grows rightwards from the left
  // edge, the away side leftwards from the right edge. Each call moves c, so call it once for each
  // cell and keep the result.
  const auto cell = [&](double w) {
    const QRectF r(home ? c : c - w, g.top, w, 82);
    c += home ? w : -w;
    return r;
  };
  if (g.L > 0) {
    const QRectF r = cell(g.L);
    painter.fillRect(r, QColor("#F4F5F6"));
    drawFitted(painter, r.adjusted(8, 8, -8, -8), home ? g.homeLogo : g.awayLogo);
  }
  const QRectF name = cell(330);
  const QColor colour = teamColour(team, home);
  QLinearGradient grad(0, g.top, 0, g.top + 82);
  grad.setColorAt(0, colour.lighter(115));
  grad.setColorAt(1, colour.darker(118));
  painter.fillRect(name, grad);
  // The wider inset of 22 is on the outer edge, where the serve dot or possession arrow goes, so
  // the marker stays clear of the name.
  const QRectF text = home ? name.adjusted(22, 0, -16, 0) : name.adjusted(16, 0, -22, 0);
  const QString label = teamLabel(team, false);
  drawLabel(painter, text, label, fitFont(scoreFont(p, 700, true, 36), label, text.width()),
            teamInk(team, home), home ? Align::Left : Align::Right);
  if (p.possession == (home ? "Home" : "Away")) {
    painter.fillRect(QRectF(name.x(), g.top + 76, 330, 6), look.accent);
    const double mx = home ? name.x() : name.x() + 330;
    if (look.sport.volley || look.sport.tennis)
      drawServeDot(painter, home ? mx + 11 : mx - 11, g.top + 41, 7);
    else
      drawPossessionArrow(painter, home, look.accent, home ? mx + 10 : mx - 10, g.top + 41, 13);
  }
  for (const BarColumn& column : g.columns) {
    const QRectF r = cell(70);
    painter.fillRect(r, look.panelRaised);
    drawLabel(painter, QRectF(r.x(), g.top + 6, 70, 18), column.label,
              scoreFont(p, 600, true, 13), look.dim);
    drawLabel(painter, QRectF(r.x(), g.top + 22, 70, 56), column.value(team),
              scoreFont(p, 700, false, 34), look.white);
  }
  // Drawn last, so the score ends up against the clock block on both sides.
  drawScoreBox(painter, look, cell(112), bigScore(p, home), home ? look.live.home : look.live.away,
               look.light, look.dark, 58, 0);
}

}  // namespace

void drawBar(QPainter& painter, const Look& look) {
  const ScoreParams& p = look.params;
  BarGeometry g;
  if (look.sport.sets)
    g.columns.push_back({p.sport == "Esports" ? "MAPS" : "SETS",
                         [](const Team& t) { return QString::number(t.sets); }});
  if (look.sport.tennis)
    g.columns.push_back({"GAMES", [](const Team& t) { return QString::number(t.games); }});
  if (p.showLogos) {
    g.homeLogo = loadLogo(p.home.logo, look.live.logoFolders);
    g.awayLogo = loadLogo(p.away.logo, look.live.logoFolders);
  }
  // One logo is enough to reserve the cell on both sides, which keeps the bar symmetrical; the
  // side without one still gets the pale tile.
  g.L = g.homeLogo.isNull() && g.awayLogo.isNull() ? 0 : 82;
  // With logos and two columns H is 82 + 330 + 140 + 112 = 664, so W is 1548 and left is -774. The
  // home cells then end at -774 + 664 = -110, just where the 220-wide clock block begins.
  g.H = g.L + 330 + 70.0 * g.columns.size() + 112;
  g.W = 2 * g.H + 220;
  const bool clock = look.sport.clock && p.showClock;
  const bool shot = clock && look.sport.shot && p.shotClock;
  const bool added = look.sport.added && p.addedTime > 0;
  std::vector<Extra> homeItems, awayItems;
  if (p.showExtras) {
    homeItems = extrasFor(look, true, false);
    awayItems = extrasFor(look, false, false);
  }
  // Must be known before top is set: the strip lifts the main row from -82 to -116, so that the
  // bottom edge stays at 0.
  const bool strip = !homeItems.empty() || !awayItems.empty() || shot || added;
  g.S = strip ? 34 : 0;
  g.top = -82 - g.S;
  g.left = -g.W / 2;

  // The title tab and the shadow come before the clip is set, since the rounded clip would cut off
  // what lies outside the bar.
  drawTitleTab(painter, look, true, g.top, 380);
  const QRectF whole(g.left, g.top, g.W, 82 + g.S);
  drawShadow(painter, whole, 8);
  painter.save();
  QPainterPath clip;
  clip.addRoundedRect(whole, 8, 8);
  // Intersecting keeps a clip the caller may have set; the restore at the end brings that one
  // back.
  painter.setClipPath(clip, Qt::IntersectClip);
  painter.fillRect(QRectF(g.left, g.top, g.W, 82), look.panel);
  drawBarSide(painter, look, g, true);
  drawBarSide(painter, look, g, false);
  painter.fillRect(QRectF(-110, g.top, 220, 82), QColor("#07090B"));
  if (clock) {
    const QString text = fmtClock(look.live.clockMs, p.countDown, look.sport.tenths);
    drawLabel(painter, QRectF(-110, g.top + 4, 220, 50), text,
              fitFont(scoreFont(p, 600, false, 44), text, 200), clockColour(look));
    if (p.showPeriod) {
      const QString period = periodLabel(p, true);
      drawLabel(painter, QRectF(-110, g.top + 52, 220, 26), period,
                fitFont(scoreFont(p, 700, true, 17), period, 204), look.accent);
    }
  } else if (p.showPeriod) {
    // Without a clock the period has the full height of the block and a larger font.
    const QString period = periodLabel(p, true);
    drawLabel(painter, QRectF(-110, g.top, 220, 82), period,
              fitFont(scoreFont(p, 700, true, 30), period, 200), look.accent);
  }
  if (strip) {
    const double y0 = g.top + 82;
    painter.fillRect(QRectF(g.left, y0, g.W, 34), withAlpha(look.panel, 0.92));
    painter.fillRect(QRectF(g.left, y0, g.W, 1), whiteAlpha(25));
    // Both boxes stop 18 short of the bar's outer edge and 12 short of the clock block: the home
    // box ends at -122 and the away box starts at 122.
    drawExtras(painter, look, QRectF(g.left + 18, y0 + 2, g.H - 30, 30), homeItems, false, 17);
    drawExtras(painter, look, QRectF(g.left + g.W - g.H + 12, y0 + 2, g.H - 30, 30), awayItems,
               true, 17);
    painter.setPen(Qt::NoPen);
    if (shot) {
      painter.setBrush(QColor("#000000"));
      painter.drawRoundedRect(QRectF(-62, y0 + 3, 124, 28), 4, 4);
      drawLabel(painter, QRectF(-62 + 8, y0 + 3, 50, 28), "SHOT", scoreFont(p, 600, true, 14),
                look.dim, Align::Left);
      drawLabel(painter, QRectF(-62 + 52, y0 + 3, 64, 28), fmtShot(look.live.shotMs),
                scoreFont(p, 700, false, 24), shotColour(look.live.shotMs), Align::Right);
      // Set again after the labels, so that the added-time box has no outline whatever pen they
      // leave.
      painter.setPen(Qt::NoPen);
    }
    if (added) {
      painter.setBrush(QColor("#D32F2F"));
      painter.drawRoundedRect(QRectF(-44, y0 + 3, 88, 28), 4, 4);
      drawLabel(painter, QRectF(-44, y0 + 3, 88, 28), QString("+%1").arg(p.addedTime),
                scoreFont(p, 700, true, 22), look.white);
    }
  }
  painter.restore();
}

}  // namespace brv::scoreboard
