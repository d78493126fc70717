/*
 * Paints a teleprompter frame from a finished layout. paintPrompter sets up mirroring, draws the
 * background, picks the rows that can show at the scroll position and ends with the overlay, so
 * dimming and countdown lie over the text. Row height, margins and frame size come from the
 * layout, so the params passed in should be the ones it was built from. renderPrompter takes the
 * same path for a still image, without a countdown.
 */
#include "show/prompter/prompter_paint.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <algorithm>
#include <cmath>

#include "show/scoreboard/score_paint.h"

namespace brv::prompter {

namespace {

double finiteOrDefault(double v, double fallback) { return std::isfinite(v) ? v : fallback; }

QColor withAlpha(QColor c, double alpha) {
  c.setAlphaF(static_cast<float>(std::clamp(alpha, 0.0, 1.0)));
  return c;
}

QColor textColour(const PrompterParams& p) { return scoreboard::toColour(p.textColour, Qt::white); }
QColor headingColour(const PrompterParams& p) {
  return scoreboard::toColour(p.headingColour, QColor("#00B4FF"));
}
QColor markerColour(const PrompterParams& p) {
  return scoreboard::toColour(p.markerColour, QColor("#FFD800"));
}
QColor bgColour(const PrompterParams& p) { return scoreboard::toColour(p.bgColour, Qt::black); }

// The band is measured in rows: 1.2 at a row height of 100 pixels gives 120, split evenly above
// and below markerY.
double bandHeight(const PrompterParams& p, const PLayout& l) {
  return l.lineHeight * std::max(finiteOrDefault(p.markerHeight, 1.2), 0.2);
}

double opacity(const PrompterParams& p) {
  return std::clamp(finiteOrDefault(p.bgOpacity, 100), 0.0, 100.0);
}

}  // namespace

double markerY(const PrompterParams& p, const PLayout& l) {
  // A percentage of the frame height: 33 on 1080 pixels puts the line at 356.4. The limits of 5
  // and 95 keep it off the edges.
  return std::clamp(finiteOrDefault(p.markerPos, 33), 5.0, 95.0) * l.size.height() / 100;
}

void paintBackground(QPainter& painter, const PrompterParams& p, const PLayout& l) {
  const int W = l.size.width(), H = l.size.height();
  const QColor bg = withAlpha(bgColour(p), opacity(p) / 100);
  if (bg.alpha() != 0) painter.fillRect(QRectF(0, 0, W, H), bg);
  if (p.marker) {
    const double bh = bandHeight(p, l);
    painter.fillRect(QRectF(0, markerY(p, l) - bh / 2, W, bh), withAlpha(markerColour(p), 0.14));
  }
}

void paintLines(QPainter& painter, const PrompterParams& p, const PLayout& l, int first, int end,
                double top) {
  const double s = l.scale, lh = l.lineHeight;
  const double px = finiteOrDefault(p.size, 72) * s;
  const QFont textFont = prompterFont(p, false, px);
  const QFont headingFont = prompterFont(p, true, px);
  QFont endFont = prompterFont(p, true, px * 0.7);
  const QFontMetricsF textMetrics(textFont), headingMetrics(headingFont), endMetrics(endFont);
  const double h = textMetrics.height();
  const bool centred = p.align == "Center";
  const QColor text = textColour(p), heading = headingColour(p), marker = markerColour(p);
  const int count = static_cast<int>(l.lines.size());
  // Rows before 0 are skipped, but y still counts from the `first` passed in: with first = -2, row
  // 0 lands two row heights below `top`.
  for (int i = std::max(first, 0); i < end && i < count; ++i) {
    const PLine& line = l.lines[i];
    const double y = top + (i - first) * lh;
    // Centres the text font's height in the row. With a row of 100, a height of 80 and an ascent
    // of 64, the baseline is 74 below the row's top. Headings use the same value, so they share
    // the text's baseline.
    const double baseline = y + (lh - h) / 2 + l.ascent;
    switch (line.kind) {
      case PLine::Text: {
        painter.setFont(textFont);
        painter.setPen(text);
        double x = l.marginPx;
        if (centred) x += (l.textWidth - textMetrics.horizontalAdvance(line.text)) / 2;
        painter.drawText(QPointF(x, baseline), line.text);
        break;
      }
      case PLine::Heading: {
        // The heading's bar begins 22 scaled pixels left of the margin and ends at the right edge
        // of the text; the next fill draws its solid left edge.
        painter.fillRect(QRectF(l.marginPx - 22 * s, y + 0.08 * lh, l.textWidth + 22 * s, 0.84 * lh),
                         withAlpha(heading, 0.18));
        painter.fillRect(QRectF(l.marginPx - 22 * s, y + 0.08 * lh, 8 * s, 0.84 * lh), heading);
        painter.setFont(headingFont);
        painter.setPen(heading);
        double x = l.marginPx + 6 * s;
        if (centred)
          x = l.marginPx + (l.textWidth - headingMetrics.horizontalAdvance(line.text)) / 2;
        painter.drawText(QPointF(x, baseline), line.text);
        break;
      }
      case PLine::End: {
        // The label is fixed here; the text stored in the row is not drawn.
        const QString label = QStringLiteral("\u25A0  END  \u25A0");
        const double w = endMetrics.horizontalAdvance(label);
        const double cx = l.marginPx + l.textWidth / 2.0;
        const double mid = y + lh / 2;
        painter.setPen(QPen(marker, std::max(3 * s, 1.0), Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        painter.drawLine(QPointF(l.marginPx, mid), QPointF(cx - w / 2 - 24 * s, mid));
        painter.drawLine(QPointF(cx + w / 2 + 24 * s, mid), QPointF(l.marginPx + l.textWidth, mid));
        painter.setFont(endFont);
        painter.drawText(QRectF(cx - w / 2 - 4, y, w + 8, lh), Qt::AlignCenter, label);
        break;
      }
      // Blank rows draw nothing, yet they take up a row's height because y is worked out from the
      // index.
      default:
        break;
    }
  }
}

void paintOverlay(QPainter& painter, const PrompterParams& p, const PLayout& l,
                  double countdownMs) {
  const double W = l.size.width(), H = l.size.height(), s = l.scale, lh = l.lineHeight;
  const double my = markerY(p, l);
  const double half = bandHeight(p, l) / 2;
  const QColor marker = markerColour(p);
  if (p.marker && p.dimOutside) {
    // Dimming uses the background's own colour, so text outside the band fades towards it. With a
    // background opacity of 1 percent or less, the weaker 0.30 is used.
    const QColor dim = withAlpha(bgColour(p), opacity(p) > 1 ? 0.45 : 0.30);
    painter.fillRect(QRectF(0, 0, W, my - half), dim);
    painter.fillRect(QRectF(0, my + half, W, H - my - half), dim);
  }
  if (p.marker) {
    const double t = std::max(2 * s, 1.0);
    painter.fillRect(QRectF(0, my - half, W, t), withAlpha(marker, 0.55));
    painter.fillRect(QRectF(0, my + half - t, W, t), withAlpha(marker, 0.55));
    // Arrow length, limited by the row height and the margin. At scale 1 with a row of 100 and a
    // margin of 192 it is 42, so the left arrow runs from x = 120 to 162 and its tip stops 30
    // pixels before the text.
    const double a = 0.42 * lh < 10 ? 10 : std::min(0.8 * l.marginPx + 10, 0.42 * lh);
    const double xl = std::max(l.marginPx - 30 * s - a, 4.0);
    painter.setPen(Qt::NoPen);
    painter.setBrush(marker);
    painter.drawPolygon(QPolygonF({QPointF(xl, my - 0.6 * a), QPointF(xl + a, my),
                                   QPointF(xl, my + 0.6 * a)}),
                        Qt::OddEvenFill);
    painter.drawPolygon(QPolygonF({QPointF(W - xl, my - 0.6 * a), QPointF(W - xl - a, my),
                                   QPointF(W - xl, my + 0.6 * a)}),
                        Qt::OddEvenFill);
    painter.setBrush(Qt::NoBrush);
  }
  if (countdownMs > 0) {
    painter.fillRect(QRectF(0, 0, W, H), QColor(0, 0, 0, 150));
    const double r = 0.2 * H, pw = 0.08 * r;
    const QRectF dial(W / 2 - r, H / 2 - r, 2 * r, 2 * r);
    painter.setPen(QPen(QColor(255, 255, 255, 60), pw, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.setBrush(QColor(0, 0, 0, 120));
    painter.drawEllipse(dial);
    // The part of the running second that is left: at 2400 ms it is 0.4. Qt counts arcs in
    // sixteenths of a degree from three o'clock, so the arc starts at the top (1440) and spans
    // 2304, or 144 degrees. On a whole second the remainder is 0, and a full ring is drawn instead
    // of none.
    const double frac = std::fmod(countdownMs, 1000) / 1000;
    painter.setPen(QPen(marker, pw, Qt::SolidLine, Qt::FlatCap, Qt::BevelJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawArc(dial, 1440, frac == 0 ? 5760 : static_cast<int>(frac * 5760));
    QFont font(QString::fromStdString(p.font.empty() ? std::string("Arial") : p.font));
    font.setWeight(QFont::Bold);
    font.setPixelSize(std::max(static_cast<int>(1.1 * r), 8));
    painter.setFont(font);
    painter.setPen(Qt::white);
    // Rounds up, so 2400 ms shows 3. The tiny subtraction keeps a value just above 3000 ms from
    // showing 4.
    painter.drawText(dial, Qt::AlignCenter,
                     QString::number(static_cast<int>(std::ceil(countdownMs / 1000 - 0.000001))));
  }
}

void paintPrompter(QPainter& painter, const QSize& frame, const PrompterParams& p,
                   const PLayout& l, double pos, double countdownMs) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  if (p.mirrorH || p.mirrorV) {
    // Moving the origin to the far edge before flipping the axis turns x into width - x, which
    // keeps the picture inside the frame. This comes before the first stage, so arrows and
    // countdown are mirrored too.
    painter.translate(p.mirrorH ? frame.width() : 0, p.mirrorV ? frame.height() : 0);
    painter.scale(p.mirrorH ? -1 : 1, p.mirrorV ? -1 : 1);
  }
  paintBackground(painter, p, l);
  const double lh = l.lineHeight;
  const double my = markerY(p, l);
  // Top of row 0, placed so that the middle of row `pos` falls on the reading line.
  const double y0 = my - lh / 2 - pos * lh;
  // Rows outside the script are not drawn; clamping first keeps huge or
  // negative positions within int range.
  const double rows = static_cast<double>(l.lines.size()) + 2;
  // Worked for pos 10, rows of 100, a reading line at 356.4 and a height of 1080: y0 is -693.6,
  // the first row in view is 6, and `first` becomes 5 with one spare row. `end` becomes 19, so row
  // 18 is the spare one below.
  double firstRow = std::floor((pos * lh - (my - lh / 2)) / lh);
  firstRow = firstRow < 2 ? 0 : std::min(firstRow - 1, rows);
  const int first = static_cast<int>(firstRow);
  const int end = static_cast<int>(std::clamp(std::ceil((l.size.height() - y0) / lh) + 1, 0.0, rows));
  paintLines(painter, p, l, first, end, first * lh + y0);
  paintOverlay(painter, p, l, countdownMs);
  painter.restore();
}

QImage renderPrompter(const PrompterParams& params, int width, int height, double pos) {
  // The fill is needed because a new QImage holds undefined pixels, which would show through a
  // background that is not opaque.
  QImage image(std::max(width, 1), std::max(height, 1), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  const auto layout = prompterLayout(params, image.size());
  QPainter painter(&image);
  paintPrompter(painter, image.size(), params, *layout, pos, 0);
  return image;
}

}  // namespace brv::prompter
