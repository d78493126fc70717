/*
 * Lays out and paints the text fields of titles. textStyle first merges a field's own settings
 * with the defaults; drawFieldText then splits and wraps the text, computes a position for each
 * line and paints shadow, outline, glyphs and bars in that order, while drawTicker repeats one
 * line along a moving row. The shadow is painted into an image of its own and softened by
 * gaussianBlur, which alternates row and column box passes. Positions are in the painter's
 * coordinates, except for the shadow, which is handled in device pixels.
 */
#include "titles/field_text.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "state/input_records.h"
#include "titles/colour_parse.h"

namespace brv::titles {
namespace {

// One running-sum pass of radius r over `count` pixels spaced `step` apart.
void boxLine(quint8* base, int count, int step, int r, std::vector<int>& tmp) {
  // The divisor stays the full window even near the ends, so pixels beyond the line count as zero
  // and the edges fade out. With r = 1, three values of 90 become 60, 90, 60.
  const int window = 2 * r + 1;
  // Results wait in tmp because the running sum still has to subtract source values at i - r,
  // which writing in place would already have replaced.
  tmp.assign(static_cast<size_t>(count) * 4, 0);
  int sum[4] = {0, 0, 0, 0};
  auto px = [&](int i) { return base + static_cast<ptrdiff_t>(i) * step; };
  for (int i = 0; i <= std::min(r, count - 1); ++i)
    for (int c = 0; c < 4; ++c) sum[c] += px(i)[c];
  for (int i = 0; i < count; ++i) {
    for (int c = 0; c < 4; ++c) tmp[static_cast<size_t>(i) * 4 + c] = sum[c] / window;
    const int add = i + r + 1, drop = i - r;
    if (add < count)
      for (int c = 0; c < 4; ++c) sum[c] += px(add)[c];
    if (drop >= 0)
      for (int c = 0; c < 4; ++c) sum[c] -= px(drop)[c];
  }
  for (int i = 0; i < count; ++i)
    for (int c = 0; c < 4; ++c) px(i)[c] = static_cast<quint8>(tmp[static_cast<size_t>(i) * 4 + c]);
}

// The column pass row by row, with one running sum per column and channel,
// so that memory is walked in order.
void boxColumns(QImage& image, int r) {
  const int w = image.width(), h = image.height(), n = w * 4;
  const int window = 2 * r + 1;
  // A copy of the source rows, since the loop below overwrites image rows whose old values the
  // sums drop r rows later. Rows are copied one at a time because the copy is packed at four bytes
  // per pixel, while an image's scan lines may be padded.
  std::vector<quint8> src(static_cast<size_t>(n) * h);
  for (int y = 0; y < h; ++y) std::memcpy(&src[static_cast<size_t>(y) * n], image.constScanLine(y), n);
  auto row = [&](int y) { return &src[static_cast<size_t>(y) * n]; };
  std::vector<int> sum(static_cast<size_t>(n), 0);
  for (int y = 0; y <= std::min(r, h - 1); ++y) {
    const quint8* s = row(y);
    for (int i = 0; i < n; ++i) sum[i] += s[i];
  }
  for (int y = 0; y < h; ++y) {
    quint8* out = image.scanLine(y);
    for (int i = 0; i < n; ++i) out[i] = static_cast<quint8>(sum[i] / window);
    if (y + r + 1 < h) {
      const quint8* s = row(y + r + 1);
      for (int i = 0; i < n; ++i) sum[i] += s[i];
    }
    if (y - r >= 0) {
      const quint8* s = row(y - r);
      for (int i = 0; i < n; ++i) sum[i] -= s[i];
    }
  }
}

// Parallel lists: index i is the same line in each. The text lines are set first, and
// drawFieldText then adds one baseline, left edge and width per line; drawLines relies on the
// equal lengths.
struct Lines {
  QStringList lines;
  std::vector<double> baselines;
  std::vector<double> lefts;
  std::vector<double> widths;
};

void drawDecorations(QPainter& p, const TextStyle& style, double left, double baseline, double w) {
  // Bars scale with the text but stay at least 1 thick: size 48 gives 3, with the underline's top
  // 4.8 below the baseline.
  const double thick = std::max(style.size * 0.0625, 1.0);
  if (style.underline) p.fillRect(QRectF(left, baseline + style.size * 0.1, w, thick), style.colour);
  if (style.strikethrough)
    p.fillRect(QRectF(left, baseline - style.size * 0.3, w, thick), style.colour);
}

void drawLines(QPainter& p, const Lines& l, const TextStyle& style, const QColor& colour,
               const TextFx& fx) {
  p.setFont(style.font);
  for (int i = 0; i < l.lines.size(); ++i) {
    const QPointF at(l.lefts[static_cast<size_t>(i)], l.baselines[static_cast<size_t>(i)]);
    // The outline is stroked along the glyph edges before the text is drawn over it, so with an
    // opaque colour only the outer half stays visible: an outline of 4 shows about 2 around each
    // glyph.
    if (fx.outline > 0) {
      QPainterPath path;
      path.addText(at, style.font, l.lines[i]);
      p.strokePath(path, QPen(fx.outlineColour, fx.outline, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    }
    p.setPen(colour);
    p.drawText(at, l.lines[i]);
  }
}

}  // namespace

QStringList splitLines(const QString& text) {
  QString t = text;
  // Replaced before the split so that no carriage return is left at a line's end. Empty text gives
  // one empty line, not an empty list.
  t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  return t.split('\n', Qt::KeepEmptyParts);
}

TextStyle textStyle(DrawCtx& ctx, const std::string& fieldName, const TitleTextDefaults& defaults,
                    double scale) {
  const TitleField* field = ctx.field ? ctx.field(fieldName) : nullptr;
  // The first defaults seen for a field are kept; later calls with other defaults don't replace
  // them.
  if (ctx.defaults && ctx.defaults->find(fieldName) == ctx.defaults->end())
    (*ctx.defaults)[fieldName] = defaults;
  TextStyle style;
  // The scale applies to the field's own size as well as to the default one, and the result is
  // never below 1.
  style.size = std::max(scale * (field && field->fontSize ? *field->fontSize : defaults.size), 1.0);
  QStringList families;
  if (field && field->font && !field->font->empty())
    families << QString::fromStdString(*field->font);
  else if (!defaults.font.empty())
    families << QString::fromStdString(defaults.font);
  families << QStringLiteral("Segoe UI") << QStringLiteral("Helvetica Neue") << QStringLiteral("Arial");
  style.font.setFamilies(families);
  // The font takes a whole pixel size, while style.size keeps its fraction for line spacing and
  // bars.
  style.font.setPixelSize(std::max(static_cast<int>(std::lround(style.size)), 1));
  const int weight = field && field->fontWeight ? parseWeight(*field->fontWeight, defaults.weight)
                                                : defaults.weight;
  style.font.setWeight(static_cast<QFont::Weight>(std::clamp(weight, 1, 1000)));
  style.font.setKerning(true);
  style.font.setStyleStrategy(QFont::PreferAntialias);
  // A style set on the field wins even over italic defaults: a text other than "Italic" or
  // "Oblique" means upright. Only an unset or empty style falls back to the defaults.
  if (field && field->fontStyle && !field->fontStyle->empty()) {
    const std::string& s = *field->fontStyle;
    style.font.setStyle(s == "Italic" ? QFont::StyleItalic
                        : s == "Oblique" ? QFont::StyleOblique
                                         : QFont::StyleNormal);
  } else {
    style.font.setItalic(defaults.italic);
  }
  style.colour = parseColour(field && field->colour ? *field->colour : defaults.colour, Qt::white);
  style.lineSpacing = field && field->lineSpacing ? *field->lineSpacing : 1.0;
  style.underline = field && field->underline ? *field->underline : false;
  style.strikethrough = field && field->strikethrough ? *field->strikethrough : false;
  return style;
}

QStringList wrapText(const QStringList& lines, const QFontMetricsF& metrics, double width) {
  QStringList out;
  for (const QString& line : lines) {
    QString current;
    const QStringList words = line.split(' ', Qt::KeepEmptyParts);
    for (const QString& word : words) {
      // Empty words come from repeated spaces. Inside a line they keep those spaces, but at its
      // start current is still empty, so leading spaces vanish.
      const QString candidate = current.isEmpty() ? word : current + QLatin1Char(' ') + word;
      if (!current.isEmpty() && metrics.horizontalAdvance(candidate) > width) {
        out << current;
        current = word;
      } else {
        current = candidate;
      }
    }
    out << current;
  }
  return out;
}

void gaussianBlur(QImage& image, double sigma) {
  if (image.isNull() || sigma <= 0) return;
  // Picks three odd box widths whose combined variance comes close to sigma squared: m passes use
  // the smaller width wl, the rest use wl + 2. For sigma 5 the ideal is about 10.05, so wl is 9,
  // wu is 11 and m is 2, giving radii 4, 4 and 5.
  const double wIdeal = std::sqrt(12.0 * sigma * sigma / 3.0 + 1.0);
  int wl = static_cast<int>(std::floor(wIdeal));
  if (wl % 2 == 0) --wl;
  const int wu = wl + 2;
  const int m = static_cast<int>(
      std::lround((12.0 * sigma * sigma - 3.0 * wl * wl - 12.0 * wl - 9.0) / (-4.0 * wl - 4.0)));
  const int w = image.width(), h = image.height();
  std::vector<int> tmp;
  for (int k = 0; k < 3; ++k) {
    const int r = ((k < m ? wl : wu) - 1) / 2;
    if (r <= 0) continue;
    if (w > 1)
      for (int y = 0; y < h; ++y) boxLine(image.scanLine(y), w, 4, r, tmp);
    if (h > 1) boxColumns(image, r);
  }
}

void drawFieldText(DrawCtx& ctx, const std::string& fieldName, const std::string& text, double x,
                   double y, const TitleTextDefaults& defaults, double scale, const TextFx& fx) {
  // Resolved before the early return so that the field's defaults are recorded even when its text
  // is empty or there is no painter.
  const TextStyle style = textStyle(ctx, fieldName, defaults, scale);
  if (text.empty() || !ctx.painter) return;
  QPainter& p = *ctx.painter;
  const QFontMetricsF fm(style.font, p.device());
  Lines l;
  l.lines = splitLines(QString::fromStdString(text));
  if (fx.wrapWidth > 0) l.lines = wrapText(l.lines, fm, fx.wrapWidth);
  const double u = style.size * 1.15 * style.lineSpacing;
  const int n = static_cast<int>(l.lines.size());
  double first = y;
  // Finds the baseline of the first line from the anchor y; by default y is that baseline itself.
  // For Middle with three lines, u = 40, y = 100, ascent 30 and descent 10, first is 100 - 40 + 10
  // = 70, so the baselines are 70, 110 and 150.
  switch (ctx.vb) {
    case Middle: first = y - (n - 1) * u / 2 + (fm.ascent() - fm.descent()) / 2; break;
    case Top: first = y + fm.ascent(); break;
    case Bottom: first = y - (n - 1) * u - fm.descent(); break;
    default: break;
  }
  QRectF bounds;
  for (int i = 0; i < n; ++i) {
    const double w = fm.horizontalAdvance(l.lines[i]);
    const double left = ctx.ha == Centre ? x - w / 2 : ctx.ha == Right ? x - w : x;
    const double baseline = first + i * u;
    l.widths.push_back(w);
    l.lefts.push_back(left);
    l.baselines.push_back(baseline);
    bounds = bounds.united(QRectF(left, baseline - fm.ascent(), std::max(w, 1.0), fm.ascent() + fm.descent()));
  }
  if (fx.shadowColour.isValid() && fx.shadowColour.alpha() > 0) {
    const double grow = std::max(fx.outline, 0.0);
    const QRectF textBounds = bounds.adjusted(-grow, -grow, grow, grow);
    // Room for the blur to spread, in device pixels as it is added after the mapping. A blur of 10
    // means sigma 5, whose three passes reach 4 + 4 + 5 = 13 pixels, within the pad of 18.
    const double pad = fx.shadowBlur * 1.6 + 2;
    QRect area = p.worldTransform().mapRect(textBounds).adjusted(-pad, -pad, pad, pad).toAlignedRect();
    const int mx = static_cast<int>(std::abs(fx.shadowDx)) + 4;
    const int my = static_cast<int>(std::abs(fx.shadowDy)) + 4;
    const QRect device(0, 0, p.device()->width(), p.device()->height());
    // Limits the image to what can reach the device. The margin covers the shadow's offset, so
    // text just off the canvas can still throw its shadow onto it.
    area &= device.adjusted(-mx, -my, mx, my);
    if (!area.isEmpty()) {
      QImage shadow(area.size(), QImage::Format_ARGB32_Premultiplied);
      shadow.fill(Qt::transparent);
      {
        QPainter sp(&shadow);
        sp.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
        QTransform t = p.worldTransform();
        // Added after the painter's own transform, this moves the area's top left corner to the
        // image's origin.
        t *= QTransform::fromTranslate(-area.left(), -area.top());
        sp.setWorldTransform(t);
        QColor solid = fx.shadowColour;
        // Painted opaque, with the colour's alpha applied once when the image is drawn; otherwise
        // outline and glyphs would add up to a darker shadow where they overlap.
        solid.setAlpha(255);
        TextFx outlineFx = fx;
        outlineFx.outlineColour = solid;
        drawLines(sp, l, style, solid, outlineFx);
      }
      const double sigma = fx.shadowBlur / 2;
      if (sigma >= 0.5) gaussianBlur(shadow, sigma);
      p.save();
      // The area is already in device pixels, so the painter's transform must not apply again. The
      // shadow's offset is therefore in device pixels too.
      p.resetTransform();
      p.setOpacity(p.opacity() * fx.shadowColour.alphaF());
      p.drawImage(QPointF(area.left() + fx.shadowDx, area.top() + fx.shadowDy), shadow);
      p.restore();
    }
  }
  drawLines(p, l, style, style.colour, fx);
  for (int i = 0; i < n; ++i)
    drawDecorations(p, style, l.lefts[static_cast<size_t>(i)], l.baselines[static_cast<size_t>(i)],
                    l.widths[static_cast<size_t>(i)]);
}

void drawTicker(DrawCtx& ctx, const std::string& fieldName, const std::string& text, double left,
                double centreY, double boxWidth, double speed, double gap,
                const TitleTextDefaults& defaults, double scale) {
  const TextStyle style = textStyle(ctx, fieldName, defaults, scale);
  QString t = QString::fromStdString(text);
  // The pair goes first so that it becomes one gap of three spaces with no stray carriage return.
  t.replace(QLatin1String("\r\n"), QLatin1String("   "));
  t.replace(QLatin1Char('\n'), QLatin1String("   "));
  if (t.isEmpty() || !ctx.painter) return;
  QPainter& p = *ctx.painter;
  const QFontMetricsF fm(style.font, p.device());
  const double w = fm.horizontalAdvance(t);
  const double period = gap + w;
  // A negative gap can cancel the width; without this check the division and the loop's step below
  // would break down.
  if (period <= 1) return;
  // At second 0 the first copy starts at the box's right edge, then moves left by speed units per
  // second.
  const double start = left + boxWidth - speed * std::max(ctx.seconds, 0.0);
  const double baseline = centreY + (fm.ascent() - fm.descent()) / 2;
  const double right = left + boxWidth;
  // Skips the copies that have already left the box; the floor of 0 keeps any copy from running
  // ahead of the first. With left 0, box 500, speed 100, width 200, gap 50 and 20 seconds, start
  // is -1500 and k is 5.2 rounded up to 6, so copies are drawn at 0 and 250.
  double k = std::max(std::ceil((left - w - start) / period), 0.0);
  p.setFont(style.font);
  p.setPen(style.colour);
  for (double at = start + k * period; at < right; ++k, at = start + k * period) {
    p.drawText(QPointF(at, baseline), t);
    drawDecorations(p, style, at, baseline, w);
  }
}

}  // namespace brv::titles
