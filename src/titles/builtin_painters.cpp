/*
 * Builds the drawing closures of the title templates. A factory keeps its arguments by value and
 * returns a function that lays the title out afresh from the DrawCtx on every call. The closure
 * does nothing without a painter; otherwise it reads field texts through ctx and draws back to
 * front, so the order of fills and texts decides what stays visible. Lengths scale with ctx.width,
 * which lets verticalColumn shrink another painter by swapping that width.
 */
#include "titles/builtin_painters.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <map>

#include "titles/colour_parse.h"
#include "titles/field_text.h"

namespace brv::titles {
namespace {

// Saves the painter and the alignment on entry and puts them back on leaving,
// also when a call inside throws.
class Scope {
 public:
  // Save and restore must pair up on one painter, so ctx.painter must not change while a Scope
  // lives. The width is not kept here.
  explicit Scope(DrawCtx& ctx) : ctx_(ctx), ha_(ctx.ha), vb_(ctx.vb) {
    if (ctx_.painter) ctx_.painter->save();
  }
  ~Scope() {
    if (ctx_.painter) ctx_.painter->restore();
    ctx_.ha = ha_;
    ctx_.vb = vb_;
  }
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;

 private:
  DrawCtx& ctx_;
  HA ha_;
  VB vb_;
};

TitleTextDefaults look(double size, int weight, const char* colour) {
  TitleTextDefaults d;
  d.size = size;
  d.weight = weight;
  d.colour = colour;
  return d;
}

// Depends on the width alone: 1280 gives 2/3 and 3840 gives 2, whatever the height.
double scaleOf(const DrawCtx& ctx) { return ctx.width / 1920.0; }

void text(DrawCtx& ctx, const std::string& field, double x, double y, const TitleTextDefaults& d,
          const TextFx& fx = TextFx()) {
  drawFieldText(ctx, field, ctx.text(field), x, y, d, scaleOf(ctx), fx);
}

void rect(QPainter& p, double x, double y, double w, double h, const QColor& colour) {
  p.fillRect(QRectF(x, y, w, h), colour);
}

// Goes through QString so that letters outside ASCII, several bytes long in UTF-8, are raised as
// whole characters.
std::string upper(const std::string& text) {
  return QString::fromStdString(text).toUpper().toStdString();
}

// Works from a base point 140 units from the left and 300 above the bottom, which is (140, 780) at
// 1920 x 1080. Each case fills its shapes before its texts. The caller must have checked
// ctx.painter, as it is dereferenced here.
void drawLowerThird(DrawCtx& ctx, Lt style, const std::string& headline, const std::string& description,
                    const QColor& primary, const QColor& secondary) {
  Scope scope(ctx);
  QPainter& p = *ctx.painter;
  const double s = scaleOf(ctx), W = ctx.width, H = ctx.height;
  const double e = ease(ctx.progress);
  const double x0 = 140 * s, y0 = H - 300 * s;
  ctx.ha = Left;
  ctx.vb = Middle;
  // WipeOut keeps its band at full opacity because the band arrives by growing; it sets the
  // opacity to e later, for its texts alone.
  p.setOpacity(style == Lt::WipeOut ? 1.0 : e);
  const std::string head = ctx.text(headline);
  const std::string desc = ctx.text(description);
  switch (style) {
    case Lt::Classic:
      rect(p, x0, y0, 1100 * s, 80 * s, primary);
      rect(p, x0, y0 + 80 * s, 825 * s, 50 * s, QColor("#E8E8E8"));
      rect(p, x0, y0 + 130 * s, W - 2 * x0, 30 * s, secondary);
      drawFieldText(ctx, headline, head, x0 + 30 * s, y0 + 42 * s, look(52, 700, "#FFFFFF"), s, {});
      drawFieldText(ctx, description, desc, x0 + 30 * s, y0 + 106 * s, look(32, 600, "#1A1A1A"), s, {});
      break;
    case Lt::Element:
    case Lt::Sliders:
      rect(p, x0, y0 + 20 * s, 1100 * s, 110 * s, Qt::white);
      rect(p, x0 + 1082 * s, y0 + 20 * s, 18 * s, 110 * s, primary);
      rect(p, x0 + 120 * s, y0 + 30 * s, 6 * s, 90 * s, primary);
      rect(p, x0 + 10 * s, y0 + 30 * s, 100 * s, 90 * s, QColor("#E0E0E0"));
      drawFieldText(ctx, headline, head, x0 + 150 * s, y0 + 62 * s, look(50, 700, "#222222"), s, {});
      drawFieldText(ctx, description, desc, x0 + 150 * s, y0 + 105 * s, look(28, 500, "#444444"), s, {});
      break;
    case Lt::Action:
    case Lt::Quack:
    case Lt::Omb: {
      const double cx = W / 2;
      rect(p, cx - 420 * s, y0 + 40 * s, 840 * s, 60 * s, Qt::white);
      rect(p, cx - 420 * s, y0 + 100 * s, 840 * s, 40 * s, primary);
      ctx.ha = Centre;
      TitleTextDefaults head44 = look(44, 700, "");
      // The text defaults carry colour as a string, so the theme colour is written out as #RRGGBB,
      // such as #1F4FA8.
      head44.colour = primary.name(QColor::HexRgb).toUpper().toStdString();
      drawFieldText(ctx, headline, upper(head), cx, y0 + 70 * s, head44, s, {});
      drawFieldText(ctx, description, upper(desc), cx, y0 + 120 * s, look(26, 600, "#FFFFFF"), s, {});
      break;
    }
    case Lt::Groovy:
    case Lt::Horizontal: {
      QPainterPath path;
      path.moveTo(x0, y0 + 30 * s);
      path.lineTo(x0 + 1100 * s, y0 + 30 * s);
      path.lineTo(x0 + 1060 * s, y0 + 150 * s);
      path.lineTo(x0, y0 + 150 * s);
      path.closeSubpath();
      QLinearGradient gradient(x0, 0, x0 + 1100 * s, 0);
      gradient.setColorAt(0, primary);
      gradient.setColorAt(1, secondary);
      p.fillPath(path, gradient);
      drawFieldText(ctx, headline, head, x0 + 40 * s, y0 + 72 * s, look(54, 700, "#FFFFFF"), s, {});
      drawFieldText(ctx, description, desc, x0 + 40 * s, y0 + 120 * s, look(30, 500, "#FFFFFF"), s, {});
      break;
    }
    case Lt::WipeOut: {
      // The gradient spans the final width, so the growing band uncovers it instead of stretching
      // it. At W = 1920 the full band is 1344 pixels, solid up to 940.8 and then fading out; at e
      // = 0.5 the first 672 show, all solid.
      QLinearGradient gradient(0, 0, 0.7 * W, 0);
      gradient.setColorAt(0, primary);
      gradient.setColorAt(0.7, primary);
      gradient.setColorAt(1, QColor(0, 0, 0, 0));
      p.fillRect(QRectF(0, y0 + 20 * s, 0.7 * W * e, 130 * s), gradient);
      p.setOpacity(e);
      drawFieldText(ctx, headline, head, x0, y0 + 68 * s, look(56, 700, "#FFFFFF"), s, {});
      drawFieldText(ctx, description, desc, x0, y0 + 118 * s, look(30, 500, "#FFFFFF"), s, {});
      break;
    }
  }
}

}  // namespace

// The halves meet at 0.5: p = 0.25 gives 0.125 and p = 0.75 gives 0.875. Nothing is clamped and
// the curve turns back outside 0 to 1, so p has to stay in that range.
double ease(double p) { return p < 0.5 ? 2 * p * p : 1 - (2 - 2 * p) * (2 - 2 * p) / 2; }

std::pair<QColor, QColor> themeColours(const std::string& theme) {
  // The "Blue" entry has to stay, since the fallback lookup below is dereferenced without a check.
  static const std::map<std::string, std::pair<const char*, const char*>> themes = {
      {"Blue", {"#1F4FA8", "#0B2C6B"}},   {"Green", {"#2E8B2E", "#145214"}},
      {"Red", {"#C62828", "#7A1010"}},    {"Grey", {"#5A5F66", "#2E3237"}},
      {"Orange", {"#E8711A", "#9A440A"}}, {"Purple", {"#6A2C9C", "#3D1460"}},
      {"Yellow", {"#E5C11A", "#8E7608"}}, {"Black", {"#202020", "#000000"}},
      {"WM", {"#E8E8E8", "#A0A0A0"}},     {"Peach", {"#F0937A", "#B05A44"}},
      {"Sunset", {"#E8604A", "#5B2B8C"}},
  };
  auto it = themes.find(theme);
  if (it == themes.end()) it = themes.find("Blue");
  return {QColor(it->second.first), QColor(it->second.second)};
}

// Looks the colours up once, when the painter is made. The field names must match those of the
// template that uses the painter.
Painter lowerThird(const std::string& theme, Lt style, const std::string& headlineField,
                   const std::string& descriptionField) {
  const auto [primary, secondary] = themeColours(theme);
  return [style, headlineField, descriptionField, primary = primary, secondary = secondary](DrawCtx& ctx) {
    // The bound 8 is Lt::Omb, the last style. A style added after it needs a higher bound here and
    // a case in drawLowerThird.
    if (static_cast<int>(style) < 0 || static_cast<int>(style) > 8 || !ctx.painter) return;
    drawLowerThird(ctx, style, headlineField, descriptionField, primary, secondary);
  };
}

// The theme picks the layout as well as the colours: "Black" has no label box, so the text gets
// the full width, while other themes keep 200 units for the label, leaving 1720 at a width of
// 1920.
Painter ticker(const std::string& theme, bool withTitle) {
  const auto [primary, secondary] = themeColours(theme);
  return [secondary = secondary, withTitle, primary = primary, theme](DrawCtx& ctx) {
    if (!ctx.painter) return;
    Scope scope(ctx);
    QPainter& p = *ctx.painter;
    const double s = scaleOf(ctx), W = ctx.width;
    const double yb = ctx.height - 120 * s;
    rect(p, 0, yb, W, 70 * s, secondary);
    ctx.ha = Left;
    ctx.vb = Middle;
    if (withTitle) {
      rect(p, 0, yb - 50 * s, 420 * s, 50 * s, primary);
      text(ctx, "Title.Text", 30 * s, yb - 25 * s, look(30, 700, "#FFFFFF"));
    }
    double labelWidth = 0;
    if (theme != "Black") {
      rect(p, 0, yb, 200 * s, 70 * s, primary);
      text(ctx, "Label.Text", 24 * s, yb + 35 * s, look(30, 700, "#FFFFFF"));
      labelWidth = 200 * s;
    }
    p.save();
    // Keeps the ticker text off the label box; intersecting preserves a clip the caller has
    // already set.
    p.setClipRect(QRectF(labelWidth, yb, W - labelWidth, 70 * s), Qt::IntersectClip);
    drawTicker(ctx, "Ticker.Text", ctx.text("Ticker.Text"), labelWidth, yb + 35 * s, W - labelWidth,
               180 * s, 200 * s, look(36, 600, "#FFFFFF"), s);
    p.restore();
  };
}

// An effect other than the three tested here, such as "none", leaves fx at its defaults. The top
// position is aligned to the middle too, so y = 100 units is the centre of the line.
Painter textTpl(HA ha, bool middle, const std::string& effect) {
  return [ha, middle, effect](DrawCtx& ctx) {
    if (!ctx.painter) return;
    Scope scope(ctx);
    const double s = scaleOf(ctx);
    ctx.ha = ha;
    ctx.vb = Middle;
    TextFx fx;
    if (effect == "outline") {
      fx.outline = 8 * s;
      fx.outlineColour = Qt::black;
    } else if (effect == "shadow") {
      fx.shadowColour = QColor(0, 0, 0, 217);
      fx.shadowBlur = 12 * s;
      fx.shadowDx = 6 * s;
      fx.shadowDy = 6 * s;
    } else if (effect == "glow") {
      fx.shadowColour = QColor("#4FC3F7");
      fx.shadowBlur = 30 * s;
    }
    const double x = ha == Centre ? ctx.width / 2 : 80 * s;
    const double y = middle ? ctx.height / 2 : 100 * s;
    text(ctx, "Message.Text", x, y, look(90, 700, "#FFFFFF"), fx);
  };
}

// With style "right" the colour fills a box behind white text; otherwise it colours the large
// centred text itself. The box runs from W - 390 to W - 50 units, which puts its centre at W -
// 220.
Painter timerTpl(const std::string& colour, const std::string& style) {
  return [colour, style](DrawCtx& ctx) {
    if (!ctx.painter) return;
    Scope scope(ctx);
    const double s = scaleOf(ctx), W = ctx.width;
    ctx.ha = Centre;
    ctx.vb = Middle;
    if (style == "right") {
      rect(*ctx.painter, W - 390 * s, 45 * s, 340 * s, 70 * s, parseColour(colour, Qt::black));
      text(ctx, "Time.Text", W - 220 * s, 80 * s, look(48, 700, "#FFFFFF"));
    } else {
      TitleTextDefaults d = look(120, 700, "");
      d.colour = colour;
      text(ctx, "Time.Text", W / 2, ctx.height / 2, d);
    }
  };
}

Painter scoreBar() {
  return [](DrawCtx& ctx) {
    if (!ctx.painter) return;
    Scope scope(ctx);
    QPainter& p = *ctx.painter;
    const double s = scaleOf(ctx);
    rect(p, 80 * s, 60 * s, 300 * s, 60 * s, QColor("#0B2C6B"));
    rect(p, 380 * s, 60 * s, 300 * s, 60 * s, QColor("#7A1010"));
    rect(p, 680 * s, 60 * s, 260 * s, 60 * s, QColor("#111111"));
    ctx.vb = Middle;
    // x is in layout units and marks the edge or centre that ha selects. ScoreA ends at 365, 15
    // units inside its box, which ends at 380.
    struct Item {
      const char* field;
      HA ha;
      double x;
      double size;
    };
    for (const Item& item : {Item{"TeamA.Text", Left, 100, 30}, Item{"TeamB.Text", Left, 400, 30},
                             Item{"ScoreA.Text", Right, 365, 40}, Item{"ScoreB.Text", Right, 665, 40},
                             Item{"Period.Text", Centre, 745, 28}, Item{"Clock.Text", Centre, 855, 28}}) {
      ctx.ha = item.ha;
      text(ctx, item.field, item.x * s, 90 * s, look(item.size, 700, "#FFFFFF"));
    }
  };
}

Painter lineup() {
  return [](DrawCtx& ctx) {
    if (!ctx.painter) return;
    Scope scope(ctx);
    const double s = scaleOf(ctx), W = ctx.width;
    const double top = ctx.height / 2 - 300 * s;
    rect(*ctx.painter, W / 2 - 400 * s, top, 800 * s, 600 * s, QColor(0x0B, 0x2C, 0x6B, 235));
    ctx.ha = Centre;
    ctx.vb = Middle;
    text(ctx, "Title.Text", W / 2, top + 60 * s, look(44, 700, "#FFFFFF"));
    // Rows stand 85 units apart, from top + 160 to top + 500, so five fit the 600 unit panel.
    // builtins() must create fields with these same names.
    for (int n = 1; n <= 5; ++n)
      text(ctx, "Player" + std::to_string(n) + ".Text", W / 2, top + 160 * s + 85 * s * (n - 1),
           look(34, 500, "#FFFFFF"));
  };
}

Painter socialCard() {
  return [](DrawCtx& ctx) {
    if (!ctx.painter) return;
    Scope scope(ctx);
    QPainter& p = *ctx.painter;
    const double s = scaleOf(ctx);
    const double cy = ctx.height - 360 * s;
    const QRectF card(100 * s, cy, 900 * s, 220 * s);
    p.fillRect(card, QColor(255, 255, 255, 245));
    rect(p, 100 * s, cy, 14 * s, 220 * s, QColor("#1F4FA8"));
    ctx.ha = Left;
    ctx.vb = Top;
    text(ctx, "Name.Text", 140 * s, cy + 24 * s, look(36, 700, "#111111"));
    text(ctx, "Handle.Text", 140 * s, cy + 70 * s, look(26, 500, "#666666"));
    p.save();
    // Wrapping bounds the message's width, not its height. It starts 120 units down a card of 220,
    // so lines past the remaining 100 are cut off.
    p.setClipRect(card, Qt::IntersectClip);
    TextFx fx;
    fx.wrapWidth = 820 * s;
    text(ctx, "Message.Text", 140 * s, cy + 120 * s, look(30, 500, "#222222"), fx);
    p.restore();
  };
}

Painter multiviewFrame() {
  return [](DrawCtx& ctx) {
    if (!ctx.painter) return;
    Scope scope(ctx);
    QPainter& p = *ctx.painter;
    const double W = ctx.width, H = ctx.height;
    QLinearGradient gradient(0, 0, W, H);
    gradient.setColorAt(0, QColor("#0B2C6B"));
    gradient.setColorAt(1, QColor("#081A40"));
    p.fillRect(QRectF(0, 0, W, H), gradient);
    p.save();
    // Clear mode makes the two windows fully transparent, where a normal fill with a transparent
    // colour would change nothing. The restore below brings the usual mode back for the texts.
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    p.fillRect(QRectF(0.06 * W, 0.2 * H, 0.42 * W, 0.5 * H), Qt::transparent);
    p.fillRect(QRectF(0.52 * W, 0.2 * H, 0.42 * W, 0.5 * H), Qt::transparent);
    p.restore();
    ctx.ha = Left;
    ctx.vb = Middle;
    text(ctx, "Title", 0.06 * W, 0.1 * H, look(60, 700, "#FFFFFF"));
    text(ctx, "Description 1", 0.06 * W, 0.76 * H, look(38, 500, "#FFFFFF"));
    text(ctx, "Description 2", 0.52 * W, 0.76 * H, look(38, 500, "#FFFFFF"));
  };
}

Painter stingerBands(const std::string& theme) {
  const auto [primary, secondary] = themeColours(theme);
  return [primary = primary, secondary = secondary](DrawCtx& ctx) {
    if (!ctx.painter) return;
    QPainter& p = *ctx.painter;
    const double W = ctx.width, H = ctx.height, progress = ctx.progress;
    const bool leaving = progress >= 0.5;
    // c is the share of cover: it rises from 0 to 1 at progress 0.5 and falls back to 0. Progress
    // 0.25 and 0.75 both give 0.5.
    const double c = leaving ? 1 - ease(2 * progress - 1) : ease(2 * progress);
    for (int k = 0; k < 6; ++k) {
      // Each band trails the one above by 5 percent of W: at c = 0.5 the first covers 0.7 W and
      // the last 0.45 W. The factor 1.4 lets the last one reach full width too, from c of about
      // 0.89.
      const double w = W * std::max(std::min(1.4 * c - 0.05 * k, 1.0), 0.0);
      const double x = leaving ? W - w : 0;
      // The extra pixel of height overlaps the next band and hides seams where H / 6 is not whole.
      p.fillRect(QRectF(x, k * H / 6, w, H / 6 + 1), k % 2 == 0 ? secondary : primary);
    }
    const std::string logo = ctx.text("Logo.Text");
    // Without ctx.defaults the logo shows only near full cover, for progress from about 0.34 to
    // 0.66.
    if (ctx.defaults || (c > 0.8 && !logo.empty())) {
      Scope scope(ctx);
      ctx.ha = Centre;
      ctx.vb = Middle;
      drawFieldText(ctx, "Logo.Text", logo, W / 2, H / 2, look(135, 700, "#FFFFFF"), W / 1920, {});
    }
  };
}

// Narrows ctx.width so that the inner painter scales itself to the column. At 1920 x 1080 the
// column is 607.5 wide, starts at x = 656.25 and gives a scale of about 0.32. ctx.height stays as
// it is. An empty inner painter is skipped, as calling it would throw.
Painter verticalColumn(Painter inner) {
  return [inner = std::move(inner)](DrawCtx& ctx) {
    if (!ctx.painter || !inner) return;
    QPainter& p = *ctx.painter;
    const double width = ctx.width;
    const double column = ctx.height * 9 / 16;
    p.save();
    p.translate((width - column) / 2, 0);
    ctx.width = column;
    // Puts the width and the painter back even if inner throws; later drawing with this ctx would
    // otherwise use the narrow width.
    struct Back {
      DrawCtx& ctx;
      double width;
      ~Back() {
        ctx.width = width;
        ctx.painter->restore();
      }
    } back{ctx, width};
    inner(ctx);
  };
}

}  // namespace brv::titles
