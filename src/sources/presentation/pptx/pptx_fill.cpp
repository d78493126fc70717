// Colours with their modifiers, fills (solid, gradient, picture, pattern)
// and the theme's style lists.
#include <QPainter>
#include <QtMath>
#include <algorithm>

#include "sources/presentation/pptx/pptx_context.h"

namespace brv::presentation {

namespace {

double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

bool isFillName(const QString& n) {
  return n == "noFill" || n == "solidFill" || n == "gradFill" || n == "blipFill" || n == "pattFill";
}

}  // namespace

QColor schemeColour(const PptxContext& ctx, const QString& name) {
  QString slot = name;
  const auto mapped = ctx.colourMap.find(name);
  if (mapped != ctx.colourMap.end()) slot = mapped->second;
  auto it = ctx.schemeColours.find(slot);
  if (it == ctx.schemeColours.end()) {
    // Without a map the usual one: bg1 lt1, tx1 dk1, bg2 lt2, tx2 dk2.
    static const std::map<QString, QString> fallback = {
        {"bg1", "lt1"}, {"tx1", "dk1"}, {"bg2", "lt2"}, {"tx2", "dk2"}};
    const auto f = fallback.find(slot);
    if (f != fallback.end()) it = ctx.schemeColours.find(f->second);
  }
  return it == ctx.schemeColours.end() ? QColor(Qt::black) : it->second;
}

QColor readColour(const PptxContext& ctx, const PptxNode& e, const QColor& phClr) {
  QColor c;
  if (e.name == "srgbClr") {
    c = QColor::fromString("#" + e.attr("val"));
  } else if (e.name == "schemeClr") {
    const QString v = e.attr("val");
    c = v == "phClr" ? (phClr.isValid() ? phClr : QColor(Qt::black)) : schemeColour(ctx, v);
  } else if (e.name == "sysClr") {
    c = QColor::fromString("#" + e.attr("lastClr", e.attr("val") == "window" ? "FFFFFF" : "000000"));
  } else if (e.name == "prstClr") {
    c = QColor::fromString(e.attr("val").toLower());
  } else if (e.name == "scrgbClr") {
    c = QColor::fromRgbF(clamp01(e.num("r", 0) / 100000), clamp01(e.num("g", 0) / 100000),
                         clamp01(e.num("b", 0) / 100000), 1);
  } else if (e.name == "hslClr") {
    c = QColor::fromHslF(clamp01(e.num("hue", 0) / 21600000), clamp01(e.num("sat", 0) / 100000),
                         clamp01(e.num("lum", 0) / 100000), 1);
  } else {
    return {};
  }
  if (!c.isValid()) c = Qt::black;
  for (const PptxNode& m : e.children) {
    const double v = m.num("val", 100000) / 100000;
    float hue, sat, light, alpha;
    c.getHslF(&hue, &sat, &light, &alpha);
    if (m.name == "lumMod")
      c = QColor::fromHslF(hue, sat, clamp01(light * v), alpha);
    else if (m.name == "lumOff")
      c = QColor::fromHslF(hue, sat, clamp01(light + v), alpha);
    else if (m.name == "satMod")
      c = QColor::fromHslF(hue, clamp01(sat * v), light, alpha);
    else if (m.name == "shade")
      c = QColor::fromRgbF(clamp01(c.redF() * v), clamp01(c.greenF() * v), clamp01(c.blueF() * v),
                           alpha);
    else if (m.name == "tint")
      c = QColor::fromRgbF(clamp01(c.redF() * v + 1 - v), clamp01(c.greenF() * v + 1 - v),
                           clamp01(c.blueF() * v + 1 - v), alpha);
    else if (m.name == "alpha")
      c.setAlphaF(clamp01(v));
    else if (m.name == "alphaMod")
      c.setAlphaF(clamp01(alpha * v));
  }
  return c;
}

QColor firstColour(const PptxContext& ctx, const PptxNode* parent, const QColor& phClr) {
  if (!parent) return {};
  for (const PptxNode& c : parent->children) {
    const QColor colour = readColour(ctx, c, phClr);
    if (colour.isValid()) return colour;
  }
  return {};
}

PptxFill readFill(PptxContext& ctx, const PptxNode& e, const PptxPart& owner, const QColor& phClr) {
  PptxFill fill;
  if (e.name == "noFill") {
    fill.kind = PptxFill::None;
  } else if (e.name == "solidFill") {
    fill.kind = PptxFill::Solid;
    fill.colour = firstColour(ctx, &e, phClr);
    if (!fill.colour.isValid()) fill.colour = Qt::black;
  } else if (e.name == "gradFill") {
    fill.kind = PptxFill::Gradient;
    if (const PptxNode* list = e.child("gsLst"))
      for (const PptxNode& gs : list->children) {
        if (gs.name != "gs") continue;
        const QColor c = firstColour(ctx, &gs, phClr);
        fill.stops.append({clamp01(gs.num("pos", 0) / 100000), c.isValid() ? c : QColor(Qt::black)});
      }
    std::stable_sort(fill.stops.begin(), fill.stops.end(),
                     [](const QGradientStop& a, const QGradientStop& b) { return a.first < b.first; });
    if (const PptxNode* lin = e.child("lin")) fill.angle = lin->num("ang", 0) / 60000;
    fill.radial = e.child("path") != nullptr;
    if (fill.stops.isEmpty()) fill.kind = PptxFill::Unset;
  } else if (e.name == "blipFill") {
    fill.kind = PptxFill::Picture;
    if (const PptxNode* blip = e.child("blip")) fill.picture = ctx.package->picture(owner, blip->attr("r:embed"));
    if (fill.picture.isNull()) fill.kind = PptxFill::Unset;
  } else if (e.name == "pattFill") {
    fill.kind = PptxFill::Pattern;
    const QColor fg = firstColour(ctx, e.child("fgClr"), phClr);
    const QColor bg = firstColour(ctx, e.child("bgClr"), phClr);
    fill.colour = fg.isValid() ? fg : QColor(Qt::black);
    fill.background = bg.isValid() ? bg : QColor(Qt::white);
  }
  return fill;
}

PptxFill readShapeFill(PptxContext& ctx, const PptxNode* props, const PptxPart& owner,
                       const QColor& phClr) {
  if (!props) return {};
  for (const PptxNode& c : props->children)
    if (isFillName(c.name)) return readFill(ctx, c, owner, phClr);
  return {};
}

PptxFill styleFill(PptxContext& ctx, const QString& list, int index, const QColor& phClr,
                   const PptxPart& owner) {
  if (!ctx.fmtScheme || index < 1) return {};
  const PptxNode* styles = ctx.fmtScheme->child(list);
  if (!styles) return {};
  int n = 0;
  for (const PptxNode& c : styles->children)
    if (++n == index) return readFill(ctx, c, ctx.theme ? *ctx.theme : owner, phClr);
  return {};
}

void paintFill(QPainter& painter, const QPainterPath& path, const QRectF& box, const PptxFill& fill) {
  switch (fill.kind) {
    case PptxFill::Unset:
    case PptxFill::None:
      return;
    case PptxFill::Solid:
      painter.fillPath(path, fill.colour);
      return;
    case PptxFill::Pattern:
      painter.fillPath(path, fill.background);
      painter.fillPath(path, QBrush(fill.colour, Qt::Dense5Pattern));
      return;
    case PptxFill::Gradient: {
      if (fill.radial) {
        QRadialGradient g(box.center(), std::hypot(box.width(), box.height()) / 2);
        g.setStops(fill.stops);
        painter.fillPath(path, g);
        return;
      }
      // The gradient line through the box's centre at the angle, long
      // enough that the box's corners project onto its ends.
      const double a = qDegreesToRadians(fill.angle);
      const QPointF dir(std::cos(a), std::sin(a));
      const double half = (std::abs(dir.x()) * box.width() + std::abs(dir.y()) * box.height()) / 2;
      QLinearGradient g(box.center() - dir * half, box.center() + dir * half);
      g.setStops(fill.stops);
      painter.fillPath(path, g);
      return;
    }
    case PptxFill::Picture:
      painter.save();
      painter.setClipPath(path, Qt::IntersectClip);
      painter.drawImage(box, fill.picture);
      painter.restore();
      return;
  }
}

}  // namespace brv::presentation
