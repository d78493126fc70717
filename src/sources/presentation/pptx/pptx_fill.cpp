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
  // The colour map first turns a logical name into a theme slot, such as bg1 into lt1; a name it
  // lacks is looked up as the slot itself. A slot found neither in the theme nor through the
  // fallback ends as black.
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
    // phClr stands for the colour the caller hands in, such as the one paintBackground reads from
    // a bgRef; without a valid one it is black.
    c = v == "phClr" ? (phClr.isValid() ? phClr : QColor(Qt::black)) : schemeColour(ctx, v);
  } else if (e.name == "sysClr") {
    // No system colour is queried: the stored lastClr decides, and without it "window" is white
    // and another name black.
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
  // A known colour element whose value does not parse becomes black, so firstColour takes it and
  // does not go on to the next child; only an element that is no colour comes back invalid.
  if (!c.isValid()) c = Qt::black;
  // Modifiers apply in document order, each to the result of the one before, and the order
  // matters: lightness 0.4 with lumMod 75000 gives 0.3, and lumOff 25000 then gives 0.55, while
  // the other way round gives 0.4875. A name not handled below changes nothing.
  for (const PptxNode& m : e.children) {
    const double v = m.num("val", 100000) / 100000;
    float hue, sat, light, alpha;
    // Read anew for each modifier, as the one before may have changed the colour. A grey has hue
    // -1 here, which fromHslF accepts back.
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

QRectF cropRect(const PptxNode& src, QSize size) {
  // Insets are in 1/100000 of the picture's side: l and r of 10000 on a picture 1000 pixels wide
  // give x 100 and width 800. Insets that use up a whole side leave no positive size, and
  // paintFill then draws the full picture.
  const double l = src.num("l", 0) / 100000, t = src.num("t", 0) / 100000;
  const double r = src.num("r", 0) / 100000, b = src.num("b", 0) / 100000;
  return QRectF(l * size.width(), t * size.height(), (1 - l - r) * size.width(), (1 - t - b) * size.height());
}

QImage duotone(const QImage& picture, const QColor& first, const QColor& second) {
  // Mixing needs straight colour values, so a premultiplied picture is converted first and
  // converted back at the end. Writing through scanLine detaches the image, so the picture in the
  // package's cache keeps its own colours.
  QImage image = picture.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < image.height(); ++y) {
    QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      const QRgb p = row[x];
      // An integer grey with weights 11, 16 and 5 of 32: pure red gives 11 x 255 >> 5 = 87, or
      // 0.34, and white gives exactly 1.
      const double g = ((11 * qRed(p) + 16 * qGreen(p) + 5 * qBlue(p)) >> 5) / 255.0;
      const auto mix = [g](int a, int b) { return static_cast<int>(a + (b - a) * g); };
      row[x] = qRgba(mix(first.red(), second.red()), mix(first.green(), second.green()),
                     mix(first.blue(), second.blue()), qAlpha(p));
    }
  }
  return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

PptxFill readFill(PptxContext& ctx, const PptxNode& e, const PptxPart& owner, const QColor& phClr) {
  PptxFill fill;
  if (e.name == "noFill") {
    fill.kind = PptxFill::None;
  } else if (e.name == "solidFill") {
    fill.kind = PptxFill::Solid;
    fill.colour = firstColour(ctx, &e, phClr);
  } else if (e.name == "pattFill") {
    // The pattern paints its foreground colour.
    fill.kind = PptxFill::Solid;
    fill.colour = firstColour(ctx, e.child("fgClr"), phClr);
  } else if (e.name == "gradFill") {
    fill.kind = PptxFill::Gradient;
    if (const PptxNode* list = e.child("gsLst"))
      for (const PptxNode& gs : list->children) {
        if (gs.name != "gs") continue;
        fill.stops.append({clamp01(gs.num("pos", 0) / 100000), firstColour(ctx, &gs, phClr)});
      }
    // QGradient expects ascending positions. The stable sort keeps stops at the same position in
    // document order, which decides the side of a hard edge each colour falls on.
    std::stable_sort(fill.stops.begin(), fill.stops.end(),
                     [](const QGradientStop& a, const QGradientStop& b) { return a.first < b.first; });
    // Angles come in 1/60000 of a degree, so the default 5400000 is 90, which paintFill draws from
    // top to bottom.
    if (const PptxNode* lin = e.child("lin")) fill.angle = lin->num("ang", 5400000) / 60000;
    if (const PptxNode* path = e.child("path")) {
      fill.radial = true;
      // The focus rectangle is reduced to its middle: l and r of 50000 give 0.5, while l of 100000
      // with r of 0 gives 1, the right edge.
      if (const PptxNode* focus = path->child("fillToRect"))
        fill.centre = QPointF((100000 + focus->num("l", 0) - focus->num("r", 0)) / 200000,
                              (100000 + focus->num("t", 0) - focus->num("b", 0)) / 200000);
    }
  } else if (e.name == "blipFill") {
    fill.kind = PptxFill::Picture;
    const PptxNode* blip = e.child("blip");
    // Relationship ids are local to a part, so the owner has to be the part this element was read
    // from.
    if (blip) fill.picture = ctx.package->picture(owner, blip->attr("r:embed"));
    if (blip && !fill.picture.isNull())
      if (const PptxNode* duo = blip->child("duotone")) {
        std::vector<QColor> colours;
        for (const PptxNode& c : duo->children) {
          const QColor colour = readColour(ctx, c, phClr);
          if (colour.isValid()) colours.push_back(colour);
        }
        if (colours.size() >= 2) fill.picture = duotone(fill.picture, colours[0], colours[1]);
      }
    // A picture that is missing or does not decode turns the fill into None, so the area stays
    // unpainted.
    if (!blip || fill.picture.isNull()) {
      fill.kind = PptxFill::None;
      return fill;
    }
    if (const PptxNode* src = e.child("srcRect")) fill.crop = cropRect(*src, fill.picture.size());
    if (const PptxNode* tile = e.child("tile")) {
      fill.tile = true;
      // At sx 100000 one picture pixel covers 9525 EMU, 1/96 inch; a slide 12192000 EMU wide drawn
      // 1920 pixels wide makes that 1.5 output pixels.
      fill.tileScale = tile->num("sx", 100000) / 100000 * 9525 * ctx.scale;
    }
  }
  return fill;
}

PptxFill readShapeFill(PptxContext& ctx, const PptxNode* props, const PptxPart& owner,
                       const QColor& phClr) {
  if (!props) return {};
  // The first fill element in document order decides. With none the kind stays Unset, which a
  // caller can tell from the None of an explicit noFill.
  for (const PptxNode& c : props->children)
    if (isFillName(c.name)) return readFill(ctx, c, owner, phClr);
  return {};
}

PptxFill styleFill(PptxContext& ctx, const QString& list, int index, const QColor& phClr,
                   const PptxPart& owner) {
  const PptxNode* styles = ctx.fmtScheme ? ctx.fmtScheme->child(list) : nullptr;
  // The index counts from 1 and is tested before the cast, which would turn a negative one into a
  // huge number. Pictures in the list are found through the theme's relationships, hence the
  // change of owner. Outside the list the fill is plain phClr.
  if (styles && index >= 1 && static_cast<std::size_t>(index) <= styles->children.size())
    return readFill(ctx, styles->children[index - 1], ctx.theme ? *ctx.theme : owner, phClr);
  PptxFill fill;
  fill.kind = PptxFill::Solid;
  fill.colour = phClr;
  return fill;
}

void paintFill(QPainter& painter, const QPainterPath& path, const QRectF& box, const PptxFill& fill) {
  switch (fill.kind) {
    case PptxFill::Unset:
    case PptxFill::None:
      return;
    case PptxFill::Solid:
      painter.fillPath(path, fill.colour.isValid() ? fill.colour : QColor(Qt::black));
      return;
    case PptxFill::Gradient: {
      if (fill.stops.isEmpty()) return;
      QGradientStops stops = fill.stops;
      for (QGradientStop& s : stops)
        if (!s.second.isValid()) s.second = Qt::black;
      if (fill.radial) {
        const QPointF c(box.left() + fill.centre.x() * box.width(), box.top() + fill.centre.y() * box.height());
        // The radius reaches the corner farthest from the centre, so the last stop falls there: a
        // centred gradient in a 200 x 100 box has radius hypot(100, 50), about 112.
        const double rx = std::max(c.x() - box.left(), box.right() - c.x());
        const double ry = std::max(c.y() - box.top(), box.bottom() - c.y());
        QRadialGradient g(c, std::hypot(rx, ry));
        g.setStops(stops);
        painter.fillPath(path, g);
        return;
      }
      const double a = qDegreesToRadians(fill.angle);
      const double s = std::sin(a), k = std::cos(a);
      // Half the box's extent along the gradient's direction, so the axis spans the box at any
      // angle: 200 x 100 gives 100 at 0 degrees, 50 at 90 and about 106 at 45. As y grows
      // downwards, positive angles turn clockwise.
      const double half = (std::abs(k) * box.width() + std::abs(s) * box.height()) / 2;
      const QPointF c = box.center();
      QLinearGradient g(QPointF(c.x() - k * half, c.y() - s * half), QPointF(c.x() + k * half, c.y() + s * half));
      g.setStops(stops);
      painter.fillPath(path, g);
      return;
    }
    case PptxFill::Picture:
      if (fill.tile) {
        QBrush brush(fill.picture);
        QTransform t;
        // The translation comes first so that it is not scaled itself; the first tile then starts
        // at the box's top-left corner instead of the painter's origin.
        t.translate(box.left(), box.top());
        t.scale(fill.tileScale, fill.tileScale);
        brush.setTransform(t);
        painter.fillPath(path, brush);
        return;
      }
      // The clip narrows the one already set, and save and restore keep it from reaching later
      // drawing. The cropped part is stretched to the box.
      painter.save();
      painter.setClipPath(path, Qt::IntersectClip);
      painter.drawImage(box, fill.picture,
                        fill.crop.width() > 0 && fill.crop.height() > 0 ? fill.crop : QRectF(fill.picture.rect()));
      painter.restore();
      return;
  }
}

}  // namespace brv::presentation
