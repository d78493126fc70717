// The full-screen panel for breaks and results: title, period, both teams
// with logos and big score cards, a centre column with set totals, clocks
// and possession, and a table of set results. Drawn about the frame centre.
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <algorithm>

#include "show/scoreboard/score_look.h"
#include "show/scoreboard/score_rules.h"

namespace brv::scoreboard {

namespace {

// Draws one team's half about the axis u, 500 units left or right of the centre, from the logo
// down to the extras. Positions derive from u, so the two halves stay mirrored.
void fullSide(QPainter& painter, const Look& look, bool home) {
  const ScoreParams& p = look.params;
  const Team& team = home ? p.home : p.away;
  const double u = home ? -500 : 500;
  const QColor colour = teamColour(team, home);
  // An empty image stands both for logos switched off and for a logo that gave no picture; either
  // way the round badge with the short name is drawn instead.
  const QImage logo = p.showLogos ? loadLogo(team.logo, look.live.logoFolders) : QImage();
  const QRectF square(u - 82, -284, 164, 164);
  if (!logo.isNull()) {
    drawFitted(painter, square, logo);
  } else {
    QRadialGradient g(square.center() - QPointF(30, 30), 140);
    g.setColorAt(0, colour.lighter(130));
    g.setColorAt(1, colour.darker(125));
    painter.setBrush(g);
    painter.setPen(QPen(whiteAlpha(60), 4));
    painter.drawEllipse(square);
    const QString label = teamLabel(team, true);
    // The text is held to 138 of the circle's 164 units, which leaves 13 on each side.
    drawLabel(painter, square, label, fitFont(scoreFont(p, 700, true, 54), label, 138),
              teamInk(team, home));
  }
  const QString name = teamLabel(team, false);
  drawLabel(painter, QRectF(u - 240, -112, 480, 60), name,
            fitFont(scoreFont(p, 700, true, 48), name, 470), look.white);
  const QRectF card(u - 200, -42, 400, 270);
  QLinearGradient cg(0, card.top(), 0, card.bottom());
  cg.setColorAt(0, colour.lighter(112));
  cg.setColorAt(1, colour.darker(130));
  painter.setPen(Qt::NoPen);
  painter.setBrush(cg);
  painter.drawRoundedRect(card, 18, 18);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(whiteAlpha(50), 2));
  painter.drawRoundedRect(card, 18, 18);
  // The card is already painted, so the box gets a transparent background and adds just the change
  // effect and the digits. Its radius matches the card's, otherwise the flash would show square
  // corners.
  drawScoreBox(painter, look, card, bigScore(p, home), home ? look.live.home : look.live.away,
               Qt::transparent, teamInk(team, home), 220, 18);
  // The dot sits on the inner side of the card, towards the centre: the home card ends at -300, so
  // its dot is centred at -264, clear of the clock box that starts at -210.
  if ((look.sport.volley || look.sport.tennis) && p.possession == (home ? "Home" : "Away"))
    drawServeDot(painter, home ? card.right() + 36 : card.left() - 36, card.center().y(), 16);
  if (p.showExtras) {
    // Sets are left out here because centreColumn shows them between the teams.
    const auto items = extrasFor(look, home, false);
    const double R = extrasRowWidth(look, items, 24);
    drawExtras(painter, look, QRectF(u - R / 2, 244, R + 2, 40), items, false, 24);
  }
}

// Stacks the blocks from the top down, with y as the upper edge of the next one; each block that
// is drawn moves y on, so missing blocks leave no hole. Without sets or added time, a clock at
// -284 puts the shot clock at -138 and leaves y at 12.
void centreColumn(QPainter& painter, const Look& look) {
  const ScoreParams& p = look.params;
  const QString dash = QString::fromUtf8(" \u2013 ");
  double y = -284;
  if (look.sport.sets) {
    drawLabel(painter, QRectF(-230, -284, 460, 30), p.sport == "Esports" ? "MAPS" : "SETS",
              scoreFont(p, 600, true, 22), look.dim);
    drawLabel(painter, QRectF(-230, -258, 460, 130),
              QString::number(p.home.sets) + dash + QString::number(p.away.sets),
              scoreFont(p, 700, false, 118), look.white);
    y = -114;
    if (look.sport.tennis) {
      drawLabel(painter, QRectF(-230, -114, 460, 28), "GAMES", scoreFont(p, 600, true, 22),
                look.dim);
      drawLabel(painter, QRectF(-230, -88, 460, 84),
                QString::number(p.home.games) + dash + QString::number(p.away.games),
                scoreFont(p, 700, false, 74), look.white);
      y = 6;
    }
  }
  if (look.sport.clock && p.showClock) {
    const QRectF box(-210, y, 420, 132);
    painter.setPen(QPen(look.accent, 3));
    painter.setBrush(QColor("#05080B"));
    painter.drawRoundedRect(box, 14, 14);
    const QString text = fmtClock(look.live.clockMs, p.countDown, look.sport.tenths);
    drawLabel(painter, box, text, fitFont(scoreFont(p, 600, false, 104), text, 390),
              clockColour(look));
    // The box height of 132 plus a gap of 14.
    y += 146;
    if (look.sport.added && p.addedTime > 0) {
      painter.setPen(Qt::NoPen);
      painter.setBrush(QColor("#D32F2F"));
      painter.drawRoundedRect(QRectF(-70, y, 140, 58), 8, 8);
      drawLabel(painter, QRectF(-70, y, 140, 58), QString("+%1").arg(p.addedTime),
                scoreFont(p, 700, true, 44), look.white);
      y += 72;
    }
    if (look.sport.shot && p.shotClock) {
      const QRectF shot(-95, y, 190, 112);
      painter.setPen(QPen(QColor("#3A2A00"), 3));
      painter.setBrush(QColor("#000000"));
      painter.drawRoundedRect(shot, 12, 12);
      drawLabel(painter, shot, fmtShot(look.live.shotMs), scoreFont(p, 700, false, 86),
                shotColour(look.live.shotMs));
      drawLabel(painter, QRectF(-150, y + 114, 300, 26), "SHOT CLOCK",
                scoreFont(p, 600, true, 18), look.dim);
      // Covers the box and its caption, which ends 140 units below y, plus a gap of 10.
      y += 150;
    }
  }
  // Volleyball and tennis mark the server with the dot beside the card, so they get no arrows.
  if (p.possession != "None" && !look.sport.volley && !look.sport.tennis) {
    // The arrows never rise above 150, so they keep their place while the column is short and move
    // down only when it grows past 130.
    const double ya = std::max(y + 20, 150.0);
    const QColor off = withAlpha(look.dim, 0.35);
    drawPossessionArrow(painter, true, p.possession == "Home" ? look.accent : off, -60, ya, 52);
    drawPossessionArrow(painter, false, p.possession == "Away" ? look.accent : off, 60, ya, 52);
    drawLabel(painter, QRectF(-150, ya + 32, 300, 26), "POSSESSION", scoreFont(p, 600, true, 18),
              look.dim);
  }
}

// Draws finished sets and the one being played, a column per set and a row per team. The columns
// and both rows share v as the left edge, so the table stays centred whatever its width.
void setTable(QPainter& painter, const Look& look) {
  const ScoreParams& p = look.params;
  const int n = static_cast<int>(std::min<std::size_t>(p.history.size(), 20));
  // Before the first set is finished, only tennis and volleyball show the table, for the set in
  // play.
  if (!look.sport.sets || (n == 0 && !look.sport.tennis && !look.sport.volley)) return;
  // Columns for the whole match, at most 5, but always one more than the finished sets so that the
  // current one has a place. Best of 3 with one set played gives 3 columns; with three played it
  // gives 4.
  const int c = std::max(std::min(std::min(p.bestOf, 5), 20), n + 1);
  const double U = 210 + 92.0 * c;
  const double v = -U / 2;
  painter.setPen(Qt::NoPen);
  painter.setBrush(withAlpha(QColor(0, 0, 0), 0.35));
  painter.drawRoundedRect(QRectF(v - 12, 296, U + 24, 106), 10, 10);
  const QString word = p.sport == "Esports" ? "MAP " : "SET ";
  for (int j = 0; j < c; ++j)
    drawLabel(painter, QRectF(v + 210 + 92.0 * j, 300, 92, 26), word + QString::number(j + 1),
              scoreFont(p, 600, true, 16), j == n ? look.accent : look.dim);
  for (const bool home : {true, false}) {
    const double y = home ? 328 : 364;
    const Team& team = home ? p.home : p.away;
    painter.fillRect(QRectF(v, y + 6, 6, 24), teamColour(team, home));
    drawLabel(painter, QRectF(v + 14, y, 190, 36), teamLabel(team, true),
              scoreFont(p, 700, true, 24), look.white, Align::Left);
    // Runs up to and including n: the columns before n come from the history, column n holds the
    // live count, and later ones stay blank.
    for (int j = 0; j <= n && j < c; ++j) {
      const QRectF cell(v + 210 + 92.0 * j, y, 92, 36);
      if (j < n) {
        const SetResult& r = p.history[j];
        const int mine = home ? r.home : r.away;
        const int theirs = home ? r.away : r.home;
        // An equal result has no winner, so both sides are then drawn dim and light.
        const bool won = mine > theirs;
        drawLabel(painter, cell, QString::number(mine), scoreFont(p, won ? 700 : 400, false, 26),
                  won ? look.white : look.dim);
      } else {
        // A tennis set is counted in games, while `score` counts the points within a game.
        drawLabel(painter, cell, QString::number(look.sport.tennis ? team.games : team.score),
                  scoreFont(p, 700, false, 26), look.accent);
      }
    }
  }
}

}  // namespace

// Paints the panel first and the contents over it, all in units about the origin that
// paintScoreboard has set.
void drawFull(QPainter& painter, const Look& look) {
  const ScoreParams& p = look.params;
  const double H = look.sport.sets ? 840 : 740;
  // Without the set table the panel is 100 units shorter at its lower end, so everything moves
  // down by half of that: -420 to 320 becomes -370 to 370, centred again. This shift comes before
  // the save below, and it is the caller's restore that undoes it.
  if (!look.sport.sets) painter.translate(0, 50);
  const QRectF panel(-770, -420, 1540, H);
  drawShadow(painter, panel, 24);
  QLinearGradient g(0, panel.top(), 0, panel.bottom());
  g.setColorAt(0, look.panelRaised);
  g.setColorAt(0.25, look.panel);
  g.setColorAt(1, look.panel);
  painter.save();
  painter.setPen(Qt::NoPen);
  painter.setBrush(g);
  painter.drawRoundedRect(panel, 24, 24);
  // Everything but the accent strip along the top lies well inside the
  // rounded panel, so only the strip is cut to its corners (a clip over
  // the whole panel would slow every later fill).
  QPainterPath rounded;
  rounded.addRoundedRect(panel, 24, 24);
  QPainterPath strip;
  strip.addRect(QRectF(-770, -420, 1540, 6));
  // The shape is cut as a path, not by a clip, so nothing drawn later is affected.
  painter.fillPath(rounded.intersected(strip), look.accent);
  const QString heading =
      p.showTitle && !p.title.empty()
          ? QString::fromStdString(p.title.substr(0, 800)).left(200).toUpper()
          : QString::fromStdString(look.sport.label).toUpper();
  drawLabel(painter, QRectF(-700, -404, 1400, 58), heading,
            fitFont(scoreFont(p, 700, true, 46), heading, 1380), look.white);
  if (p.showPeriod) {
    QString period = periodLabel(p, true);
    if (look.sport.tennis && p.tiebreak) period += QString::fromUtf8("  \u00b7  TIE-BREAK");
    drawLabel(painter, QRectF(-700, -348, 1400, 40), period, scoreFont(p, 700, true, 30),
              look.accent);
  }
  painter.fillRect(QRectF(-700, -302, 1400, 2), whiteAlpha(28));
  fullSide(painter, look, true);
  fullSide(painter, look, false);
  centreColumn(painter, look);
  setTable(painter, look);
  painter.restore();
}

}  // namespace brv::scoreboard
