// The compact bug in the top-left corner: one row of team, score, clock,
// period and shot-clock cells for clock sports, and a two-row table of sets
// and points for tennis and volleyball. Drawn from (0, 0) in design units.
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include "show/scoreboard/score_look.h"
#include "show/scoreboard/score_rules.h"

namespace brv::scoreboard {

namespace {

// What bugCells decides before painting: drawBug needs the full width for the shadow and clip
// before it places the first cell.
struct BugCells {
  QImage homeLogo, awayLogo;
  bool clock = false, period = false, shot = false;
  double width = 0;
};

// Picks the cells to show and adds up their width. The sizes are repeated where the cells are
// painted, so a changed cell size must be changed in both places.
BugCells bugCells(const Look& look) {
  const ScoreParams& p = look.params;
  BugCells c;
  if (p.showLogos) {
    c.homeLogo = loadLogo(p.home.logo, look.live.logoFolders);
    c.awayLogo = loadLogo(p.away.logo, look.live.logoFolders);
  }
  c.clock = look.sport.clock && p.showClock;
  c.period = p.showPeriod;
  // The shot clock shows only beside a visible game clock.
  c.shot = c.clock && look.sport.shot && p.shotClock;
  // Names and scores alone take 360. Clock and period make it 554, and two logos and the shot
  // clock bring it to 720. Unlike in the bar, a missing logo takes no space, so the two sides may
  // differ in width.
  c.width = (c.homeLogo.isNull() ? 0 : 54) + 112 + 68 + 68 + 112 +
            (c.awayLogo.isNull() ? 0 : 54) + (c.clock ? 128 : 0) + (c.period ? 66 : 0) +
            (c.shot ? 58 : 0);
  return c;
}

// Paints one team's cells starting at x and leaves x at the end of the last one, where the caller
// goes on. The cells are lambdas so that the away side can run them in reverse.
void bugTeam(QPainter& painter, const Look& look, bool home, const QImage& logo, double& x) {
  const ScoreParams& p = look.params;
  const Team& team = home ? p.home : p.away;
  const auto logoCell = [&] {
    // Leaves x alone, to match the width that bugCells leaves out for a missing logo.
    if (logo.isNull()) return;
    painter.fillRect(QRectF(x, 0, 54, 54), QColor("#F4F5F6"));
    drawFitted(painter, QRectF(x + 6, 6, 42, 42), logo);
    x += 54;
  };
  const auto nameCell = [&] {
    const QColor colour = teamColour(team, home);
    QLinearGradient g(0, 0, 0, 54);
    g.setColorAt(0, colour.lighter(115));
    g.setColorAt(1, colour.darker(115));
    painter.fillRect(QRectF(x, 0, 112, 54), g);
    const bool possession = p.possession == (home ? "Home" : "Away");
    // The outer side gives up 10 more units for the arrow when this team has possession, so the
    // label is fitted to 90 instead of 100.
    const double left = home && possession ? 16 : 6;
    const double right = !home && possession ? 16 : 6;
    const QRectF text(x + left, 0, 112 - left - right, 54);
    const QString label = teamLabel(team, true);
    drawLabel(painter, text, label,
              fitFont(scoreFont(p, 700, true, 31), label, text.width()), teamInk(team, home));
    if (possession) {
      painter.fillRect(QRectF(x, 49, 112, 5), look.accent);
      if (home)
        drawPossessionArrow(painter, true, look.accent, x + 9, 25, 12);
      else
        drawPossessionArrow(painter, false, look.accent, x + 112 - 9, 25, 12);
    }
    x += 112;
  };
  const auto scoreCell = [&] {
    drawScoreBox(painter, look, QRectF(x, 0, 68, 54), bigScore(p, home),
                 home ? look.live.home : look.live.away, look.light, look.dark, 40, 0);
    x += 68;
  };
  // Mirrored order, so that the two scores meet in the middle.
  if (home) {
    logoCell();
    nameCell();
    scoreCell();
  } else {
    scoreCell();
    nameCell();
    logoCell();
  }
}

}  // namespace

void drawBug(QPainter& painter, const Look& look) {
  const ScoreParams& p = look.params;
  const BugCells cells = bugCells(look);
  const double W = cells.width;
  drawTitleTab(painter, look, false, 0, W);
  drawShadow(painter, QRectF(0, 0, W, 54), 6);
  painter.save();
  QPainterPath clip;
  clip.addRoundedRect(QRectF(0, 0, W, 54), 6, 6);
  painter.setClipPath(clip, Qt::IntersectClip);
  painter.fillRect(QRectF(0, 0, W, 54), look.panel);
  double x = 0;
  bugTeam(painter, look, true, cells.homeLogo, x);
  // Where the home cells end and the away score begins; the divider is centred here once both
  // sides are painted, as the away score box would otherwise cover half of it.
  const double awayScoreX = x;
  bugTeam(painter, look, false, cells.awayLogo, x);
  // Kept for the extras row, which is at least as wide as the team cells.
  const double teamsEnd = x;
  painter.fillRect(QRectF(awayScoreX - 1, 12, 2, 30), blackAlpha(45));
  // A placeholder: it is read only when the clock cell is shown, and that branch sets it.
  double clockEnd = -1;
  if (cells.clock) {
    const QString text = fmtClock(look.live.clockMs, p.countDown, look.sport.tenths);
    drawLabel(painter, QRectF(x, 0, 128, 54), text, fitFont(scoreFont(p, 600, false, 34), text, 114),
              clockColour(look));
    x += 128;
    clockEnd = x;
  }
  if (cells.period) {
    painter.fillRect(QRectF(x, 0, 66, 54), look.accent);
    const QString text = periodLabel(p, false);
    drawLabel(painter, QRectF(x, 0, 66, 54), text, fitFont(scoreFont(p, 700, true, 25), text, 56),
              look.onAccent);
    x += 66;
  }
  if (cells.shot) {
    painter.fillRect(QRectF(x, 0, 58, 54), QColor("#07090B"));
    drawLabel(painter, QRectF(x, 0, 58, 54), fmtShot(look.live.shotMs),
              scoreFont(p, 700, false, 31), shotColour(look.live.shotMs));
    x += 58;
  }
  // The clip ends here because the added-time box hangs from 50 to 80, below the bug's lower edge
  // at 54.
  painter.restore();
  if (look.sport.added && p.addedTime > 0 && cells.clock) {
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor("#D32F2F"));
    // Right edge flush with that of the clock cell, hence the need for a visible clock.
    painter.drawRoundedRect(QRectF(clockEnd - 52, 50, 52, 30), 4, 4);
    drawLabel(painter, QRectF(clockEnd - 52, 54, 52, 26), QString("+%1").arg(p.addedTime),
              scoreFont(p, 700, true, 20), look.white);
    painter.restore();
  }
  if (p.showExtras) {
    const auto homeItems = extrasFor(look, true, true);
    const auto awayItems = extrasFor(look, false, true);
    if (!homeItems.empty() || !awayItems.empty()) {
      const double wH = extrasRowWidth(look, homeItems, 16);
      const double wA = extrasRowWidth(look, awayItems, 16);
      // The 48 is the two side margins of 10 plus 28 between the groups. With 360 for the teams,
      // extras of 150 and 120 need 318 and the row stays at 360; 200 and 180 widen it to 428.
      const double P = std::max(teamsEnd, wH + wA + 48);
      painter.save();
      painter.setPen(Qt::NoPen);
      painter.setBrush(look.panel);
      painter.drawRoundedRect(QRectF(0, 57, P, 28), 5, 5);
      painter.restore();
      drawExtras(painter, look, QRectF(10, 57, P - 20, 28), homeItems, false, 16);
      drawExtras(painter, look, QRectF(10, 57, P - 20, 28), awayItems, true, 16);
    }
  }
}

// Paints the header tab above y = 0, then two rows of 44, each with the finished sets, the running
// counts and the points.
void drawSetBug(QPainter& painter, const Look& look) {
  const ScoreParams& p = look.params;
  // One column for each set in the history, at most 50; none when extras are off.
  const int n = p.showExtras ? static_cast<int>(std::min<std::size_t>(p.history.size(), 50)) : 0;
  // Must equal the sum of the columns laid out below. Tennis with two finished sets: 251 + 80 + 46
  // + 46 + 64 = 487. Without the tennis column and with three sets: 251 + 120 + 46 + 64 = 481.
  const double W = 251 + 40.0 * n + 46 + (look.sport.tennis ? 46 : 0) + 64;
  QString header = periodLabel(p, false);
  if (look.sport.tennis && p.tiebreak) header += QString::fromUtf8("  \u00b7  TIE-BREAK");
  if (p.showTitle && !p.title.empty())
    header = QString::fromStdString(p.title.substr(0, 800)).left(200).toUpper() + "   " + header;
  const QFont headerFont = scoreFont(p, 700, true, 17);
  // The tab follows its text but never outgrows the table; a longer header is shrunk by fitFont
  // below.
  const double T = std::min(advance(headerFont, header) + 28, W);
  painter.save();
  painter.setPen(Qt::NoPen);
  painter.setBrush(look.accent);
  // The tab reaches 8 units below the table's top edge. The table is painted over that part, so
  // the rounded lower corners do not leave a gap.
  painter.drawRoundedRect(QRectF(0, -28, T, 36), 5, 5);
  drawLabel(painter, QRectF(0, -28, T, 28), header, fitFont(headerFont, header, T - 14),
            look.onAccent);
  painter.restore();
  drawShadow(painter, QRectF(0, 0, W, 88), 6);
  painter.save();
  QPainterPath clip;
  clip.addRoundedRect(QRectF(0, 0, W, 88), 6, 6);
  painter.setClipPath(clip, Qt::IntersectClip);
  painter.fillRect(QRectF(0, 0, W, 88), look.panel);
  for (const bool home : {true, false}) {
    const double y = home ? 0 : 44;
    const Team& team = home ? p.home : p.away;
    if (p.possession == (home ? "Home" : "Away")) drawServeDot(painter, 12, y + 22, 6.5);
    painter.fillRect(QRectF(24, y, 7, 44), teamColour(team, home));
    const QString name = teamLabel(team, false);
    drawLabel(painter, QRectF(41, y, 204, 44), name, fitFont(scoreFont(p, 700, true, 26), name, 202),
              look.white, Align::Left);
    for (int k = 0; k < n; ++k) {
      const SetResult& r = p.history[k];
      const int mine = home ? r.home : r.away;
      const int theirs = home ? r.away : r.home;
      // A level set is bold for neither team.
      const bool won = mine > theirs;
      drawLabel(painter, QRectF(251 + 40.0 * k, y, 40, 44), QString::number(mine),
                scoreFont(p, won ? 700 : 400, false, 24), won ? look.white : look.dim);
    }
    // The start of the running counts, right after the last set column.
    double t = 251 + 40.0 * n;
    painter.fillRect(QRectF(t, y, 46, 44), look.panelRaised);
    if (look.sport.tennis) {
      drawLabel(painter, QRectF(t, y, 46, 44), QString::number(team.games),
                scoreFont(p, 700, false, 26), look.white);
      // Moves on past the games, so that t + 46 below is the score box's place with or without the
      // tennis column.
      t += 46;
      painter.fillRect(QRectF(t, y, 46, 44), withAlpha(look.panelRaised, 0.55));
      drawLabel(painter, QRectF(t, y, 46, 44), QString::number(team.sets),
                scoreFont(p, 600, false, 22), look.dim);
    } else {
      drawLabel(painter, QRectF(t, y, 46, 44), QString::number(team.sets),
                scoreFont(p, 700, false, 26), look.white);
    }
    drawScoreBox(painter, look, QRectF(t + 46, y + 1, 64, 42), bigScore(p, home),
                 home ? look.live.home : look.live.away, look.light, look.dark, 30, 0);
  }
  // Painted after both rows, as it straddles their border at 44.
  painter.fillRect(QRectF(0, 43, W, 2), blackAlpha(120));
  painter.restore();
}

}  // namespace brv::scoreboard
