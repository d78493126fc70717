// The extras row: fouls, penalties, timeouts as pips, sets and the bonus
// badge of one side, drawn as a single row.
#include <QPainter>
#include <algorithm>

#include "show/scoreboard/score_look.h"

namespace brv::scoreboard {

namespace {

// The pips drawn at most: an allowance from a stored preset can be any
// number, and each pip is a shape drawn on the render thread.
constexpr int kMaxPips = 20;

}  // namespace

// Lists what one side's row shows, in drawing order; what the sport does not use is left out, so
// the list may be empty. An item holds a value, pips (pips >= 0) or a highlighted badge. Layouts
// that show the set totals elsewhere pass withSets as false.
std::vector<Extra> extrasFor(const Look& look, bool home, bool withSets) {
  const ScoreParams& p = look.params;
  const Team& team = home ? p.home : p.away;
  const Team& other = home ? p.away : p.home;
  std::vector<Extra> items;
  if (look.sport.fouls) items.push_back({"FOULS", QString::number(team.fouls)});
  if (look.sport.penalties)
    items.push_back({p.sport == "Handball" ? "2 MIN" : "PEN", QString::number(team.penalties)});
  // No allowance means no pips at all. Both counts are held to kMaxPips, so 30 timeouts left of 30
  // draw 20 filled pips.
  if (look.sport.timeouts && p.timeouts > 0)
    items.push_back({"T.O.", {}, std::clamp(team.timeouts, 0, kMaxPips),
                     std::min(p.timeouts, kMaxPips), false});
  if (withSets && look.sport.sets)
    items.push_back({p.sport == "Esports" ? "MAPS" : "SETS", QString::number(team.sets)});
  // The bonus goes to a side because of the opponent's fouls, not its own.
  if (p.sport == "Basketball" && other.fouls >= 5) items.push_back({"BONUS", {}, -1, 0, true});
  return items;
}

// Must use the same fonts and gaps as drawExtras, which places items by this width; a change in
// one needs the same change in the other. With x = 24, five pips take 0.72 * 24 * 5 = 86.4 units
// after the label and its 8.4 gap.
double extraWidth(const Look& look, const Extra& item, double x) {
  if (item.highlight) return x + advance(scoreFont(look.params, 700, true, 0.85 * x), item.label);
  double a = advance(scoreFont(look.params, 600, true, 0.78 * x), item.label) + 0.35 * x;
  if (item.pips >= 0)
    a += 0.72 * x * std::max(item.pipsMax, 1);
  else
    a += advance(scoreFont(look.params, 700, true, x), item.value);
  return a;
}

double extrasRowWidth(const Look& look, const std::vector<Extra>& items, double size) {
  if (items.empty()) return 0;
  double w = 0;
  for (const Extra& e : items) w += extraWidth(look, e, size) + 1.1 * size;
  // The loop adds a gap after every item, so the last one is taken off again.
  return w - 1.1 * size;
}

void drawExtras(QPainter& painter, const Look& look, const QRectF& rect,
                const std::vector<Extra>& items, bool alignRight, double x) {
  if (items.empty()) return;
  const double gap = 1.1 * x;
  const double row = extrasRowWidth(look, items, x);
  // Right alignment only moves the start of the row; the items still run left to right, so both
  // sides read in the same order.
  double c = alignRight ? rect.x() + rect.width() - row : rect.x();
  painter.save();
  for (const Extra& item : items) {
    const double w = extraWidth(look, item, x);
    if (item.highlight) {
      painter.setPen(Qt::NoPen);
      painter.setBrush(look.accent);
      painter.drawRoundedRect(QRectF(c, rect.y() + 0.16 * rect.height(), w,
                                     rect.height() - 0.32 * rect.height()),
                              3, 3);
      drawLabel(painter, QRectF(c, rect.y(), w, rect.height()), item.label,
                scoreFont(look.params, 700, true, 0.85 * x), look.onAccent);
    } else {
      const QFont labelFont = scoreFont(look.params, 600, true, 0.78 * x);
      const double la = advance(labelFont, item.label);
      drawLabel(painter, QRectF(c, rect.y(), la, rect.height()), item.label, labelFont, look.dim,
                Align::Left);
      const double f = c + la + 0.35 * x;
      if (item.pips < 0) {
        drawLabel(painter, QRectF(f, rect.y(), w - (f - c), rect.height()), item.value,
                  scoreFont(look.params, 700, true, x), look.white, Align::Left);
      } else {
        // At least one pip, the same minimum extraWidth reserves room for.
        for (int i = 0; i < std::max(item.pipsMax, 1); ++i) {
          const QRectF pip(f + 0.72 * x * i, rect.y() + rect.height() / 2 - 0.25 * x, 0.5 * x,
                           0.5 * x);
          // More timeouts left than the allowance simply fill every pip, since the loop ends at
          // pipsMax.
          const bool filled = i < item.pips;
          painter.setPen(QPen(filled ? look.accent : look.dim, std::max(0.09 * x, 1.0)));
          painter.setBrush(filled ? look.accent : QColor(0, 0, 0));
          painter.drawEllipse(pip);
        }
      }
    }
    c += w + gap;
  }
  painter.restore();
}

}  // namespace brv::scoreboard
