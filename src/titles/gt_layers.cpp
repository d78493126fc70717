/*
 * Converts the element tree of a GT composition into a flat list of JSON layers. gtLayers walks
 * the children in document order and goes down into nested compositions, carrying an offset, a
 * scale and a group name in GtTransform; gtLayer turns each drawable element into one layer with
 * absolute geometry and appends it to the GtImport. The small gt helpers read attributes with
 * fallbacks, so damaged numbers give default values, not errors. Images, animations and inEnd must
 * already be in the GtImport, as they are only looked up here.
 */
#include "titles/gt_layers.h"

#include <QLocale>
#include <QStringList>
#include <algorithm>
#include <cmath>

namespace brv::titles {
namespace {

// Also decides what is imported: gtLayer drops an element whose name isn't listed.
const std::map<QString, std::string>& layerTypes() {
  static const std::map<QString, std::string> types = {
      {"Rectangle", "rect"}, {"Ellipse", "ellipse"}, {"Triangle", "triangle"},
      {"TextBlock", "text"}, {"Image", "image"},     {"Ticker", "ticker"},
  };
  return types;
}

// Several GT kinds share one target, and Rotate becomes a plain Fade. A kind not listed ends up as
// "None" in gtLayer.
const std::map<QString, std::string>& animationNames() {
  static const std::map<QString, std::string> names = {
      {"Fade", "Fade"}, {"Fly", "Fly"},   {"Reveal", "Wipe"}, {"Expand", "Wipe"},
      {"Zoom", "Zoom"}, {"ZoomFade", "Zoom"}, {"Rotate", "Fade"},
  };
  return names;
}

// Compared without regard to case; an unlisted name, "Medium" for instance, gives the normal 400.
std::string weightOf(const QString& fontWeight) {
  const QString w = fontWeight.toLower();
  if (w == "bold") return "700";
  if (w == "semibold" || w == "demibold") return "600";
  if (w == "black" || w == "heavy" || w == "extrabold") return "900";
  if (w == "light") return "300";
  if (w == "thin") return "100";
  return "400";
}

std::string utf8(const QString& s) { return s.toStdString(); }

}  // namespace

QString gtAttr(const Node& e, const QString& name, const QString& fallback) {
  const auto it = e.attributes.find(name);
  return it == e.attributes.end() ? fallback : it->second;
}

double gtNumber(const QString& text, double fallback) {
  bool ok = false;
  // The C locale makes "0.5" read the same on every system. Empty text, infinities and NaN give
  // the fallback, so callers can calculate with the result unchecked.
  const double v = QLocale::c().toDouble(text.trimmed(), &ok);
  return ok && std::isfinite(v) ? v : fallback;
}

// Each half falls back on its own: with fallbacks 5 and 7, "10" gives 10 and 7, and "x,3" gives 5
// and 3.
std::pair<double, double> gtPair(const QString& text, double a, double b) {
  const QStringList parts = text.split(',', Qt::KeepEmptyParts);
  return {parts.size() > 0 ? gtNumber(parts[0], a) : a, parts.size() > 1 ? gtNumber(parts[1], b) : b};
}

QString gtColour(const QString& text) {
  const QString t = text.trimmed();
  // Moves the alpha from the front to the end: "#80FF0000" becomes "#FF000080". Other forms, such
  // as names or six-digit colours, only lose outer spaces.
  if (t.startsWith('#') && t.size() == 9) return (QLatin1Char('#') + t.mid(3, 6) + t.mid(1, 2)).toUpper();
  return t;
}

// Writes either the fill or the stroke of a layer, and leaves it unset when the property or its
// brush is missing.
void gtBrush(const Node* property, json& layer, bool fill) {
  if (!property) return;
  const Node* brush = property->child("Brush");
  if (!brush) return;
  const QString kind = gtAttr(*brush, "Type", "");
  if (kind == "Transparent") {
    // An empty fill differs from an absent one: gtLayer later turns it into "transparent" for
    // text, where an absent fill means white.
    if (fill) layer["fill"] = "";
    return;
  }
  if (kind == "LinearGradient" && fill) {
    const auto [x1, y1] = gtPair(gtAttr(*brush, "StartPoint", "0,0"), 0, 0);
    const auto [x2, y2] = gtPair(gtAttr(*brush, "EndPoint", "0,1"), 0, 1);
    json stops = json::array();
    if (const Node* list = brush->child("Brush.Stops"))
      for (const Node& s : list->children)
        if (s.name == "GradientStop")
          stops.push_back(json::array({gtNumber(gtAttr(s, "Position", "0"), 0),
                                       utf8(gtColour(gtAttr(s, "Color", "#FFFFFFFF")))}));
    // A gradient is stored only with at least one stop, and gtLayer relies on this when it takes
    // the first stop's colour. Without stops the brush's plain colour is tried below.
    if (!stops.empty()) {
      layer["gradient"] = {{"x1", x1}, {"y1", y1}, {"x2", x2}, {"y2", y2}, {"stops", stops}};
      return;
    }
  }
  const QString c = gtAttr(*brush, "Color", "");
  if (!c.isEmpty()) layer[fill ? "fill" : "stroke"] = utf8(gtColour(c));
}

void gtLayer(GtImport& import, const Node& e, const GtTransform& t) {
  const auto type = layerTypes().find(e.name);
  if (type == layerTypes().end()) return;
  const std::string kind = type->second;
  const bool textual = kind == "text" || kind == "ticker";
  json layer = json::object();
  layer["type"] = kind;
  // An unnamed element goes by its element name, which then also serves as the key for its
  // animation.
  const QString name = gtAttr(e, "Name", e.name);
  layer["name"] = utf8(name);
  const auto [lx, ly] = gtPair(gtAttr(e, "Location", "0,0"), 0, 0);
  const auto [w, h] = gtPair(gtAttr(e, "Dimensions", "100,100"), 100, 100);
  // Maps from the nested composition to the whole title: with offset 100 and scale 0.5, a location
  // of 40 lands at 120 and a width of 200 becomes 100.
  layer["x"] = t.offsetX + t.scaleX * lx;
  layer["y"] = t.offsetY + t.scaleY * ly;
  layer["w"] = t.scaleX * w;
  layer["h"] = t.scaleY * h;
  // Opacity and radius are written only when the attribute is present. The radius, like the stroke
  // width, has a single value and follows the horizontal scale.
  if (e.attributes.count("Opacity")) layer["opacity"] = gtNumber(gtAttr(e, "Opacity", ""), 1);
  if (e.attributes.count("Radius")) layer["radius"] = t.scaleX * gtNumber(gtAttr(e, "Radius", ""), 0);
  gtBrush(e.child(e.name + ".Fill"), layer, true);
  const double stroke = gtNumber(gtAttr(e, "StrokeThickness", ""), 0);
  if (stroke > 0 && !textual) {
    gtBrush(e.child(e.name + ".Stroke"), layer, false);
    layer["strokeWidth"] = stroke * t.scaleX;
  }
  if (const Node* cropProp = e.child(e.name + ".Crop"))
    if (const Node* crop = cropProp->child("Crop")) {
      const QStringList parts = gtAttr(*crop, "Range", "0,0,1,1").split(',', Qt::KeepEmptyParts);
      // A range with any other number of parts is ignored and leaves the layer uncropped.
      if (parts.size() == 4)
        layer["crop"] = json::array({gtNumber(parts[0], 0), gtNumber(parts[1], 0), gtNumber(parts[2], 1),
                                     gtNumber(parts[3], 1)});
    }
  if (const Node* effects = e.child(e.name + ".Effects"))
    for (const Node& fx : effects->children) {
      const QString fxType = gtAttr(fx, "Type", "");
      if (fxType == "Skew") {
        const auto [ax, ay] = gtPair(gtAttr(fx, "Angle", "0,0"), 0, 0);
        layer["skewX"] = ax;
        layer["skewY"] = ay;
      } else if (fxType == "Shadow") {
        const auto [ox, oy] = gtPair(gtAttr(fx, "Offset", "5,5"), 5, 5);
        // Offsets follow the layer's scale, unlike the skew angles above. The colour is fixed at
        // half-transparent black.
        layer["shadow"] = {{"x", ox * t.scaleX}, {"y", oy * t.scaleY}, {"colour", "#00000080"}};
      }
    }
  if (textual) {
    layer["text"] = utf8(gtAttr(e, "Text", ""));
    layer["font"] = utf8(gtAttr(e, "FontFamily", "Segoe UI"));
    layer["size"] = t.scaleY * gtNumber(gtAttr(e, "FontSize", "32"), 32);
    layer["weight"] = weightOf(gtAttr(e, "FontWeight", "Normal"));
    std::string colour = "#FFFFFFFF";
    // Text has a single colour, taken from what gtBrush stored above, so this must run after that
    // call and before the two keys are erased. A gradient is reduced to the colour of its first
    // stop.
    if (layer.contains("fill")) {
      colour = layer["fill"].get<std::string>();
      // A transparent brush: no text colour at all, not white.
      if (colour.empty()) colour = "transparent";
    } else if (layer.contains("gradient")) {
      colour = layer["gradient"]["stops"][0][1].get<std::string>();
    }
    layer["colour"] = colour;
    layer.erase("fill");
    layer.erase("gradient");
    const QString align = gtAttr(e, "TextAlign", "Left").toLower();
    layer["align"] = align == "center" ? "center" : align == "right" ? "right" : "left";
    const QString valign = gtAttr(e, "VerticalAlign", "Top").toLower();
    layer["valign"] = valign == "center" ? "middle" : valign == "bottom" ? "bottom" : "top";
    // A ticker never wraps, whatever the attribute says.
    layer["wrap"] = gtAttr(e, "TextWordWrapping", "Wrap") != "NoWrap" && kind == "text";
    layer["shrink"] = gtAttr(e, "AutoSize", "") == "Shrink";
    if (kind == "ticker") {
      bool ok = false;
      const double speed = QLocale::c().toDouble(gtAttr(e, "Speed", "").trimmed(), &ok);
      // GT speeds are multiplied by 40 with a lower limit of 20: 2 gives 80, and 0.25 gives 20
      // instead of 10. A missing or unreadable speed gives 160.
      layer["speed"] = ok && std::isfinite(speed) ? std::max(40 * speed, 20.0) : 160.0;
    }
  }
  if (kind == "image") {
    QString source;
    if (const Node* holder = e.child("Image.Bitmap"))
      if (const Node* bitmap = holder->child("Bitmap")) source = gtAttr(*bitmap, "Source", "");
    // The lookup uses the Source text exactly as written; an image that wasn't resolved keeps an
    // empty src, but its layer stays.
    const auto res = import.resources.find(source);
    layer["src"] = res == import.resources.end() ? std::string() : utf8(res->second);
    layer["sizeMode"] = utf8(gtAttr(e, "SizeMode", "Uniform"));
  }
  auto anim = import.animations.find(name);
  // The element's own animation comes first, then that of the layer around it, so members of an
  // animated group move with it.
  if (anim == import.animations.end() && !t.group.isEmpty()) anim = import.animations.find(t.group);
  if (anim != import.animations.end()) {
    const auto n = animationNames().find(anim->second.kind);
    layer["animation"] = n == animationNames().end() ? "None" : n->second;
    if (!anim->second.direction.isEmpty()) layer["direction"] = utf8(anim->second.direction);
    // Stored as a fraction of the whole intro: a delay of 0.5 s with inEnd 2 gives 0.25. The cap
    // of 0.95 leaves a layer some time to animate, and the test on inEnd avoids a division by
    // zero.
    layer["delay"] = import.inEnd > 0 ? std::clamp(anim->second.delay / import.inEnd, 0.0, 0.95) : 0.0;
  } else {
    layer["animation"] = "None";
    layer["delay"] = 0.0;
  }
  import.layers.push_back(std::move(layer));
}

void gtLayers(GtImport& import, const Node& composition, const GtTransform& t) {
  for (const Node& g : composition.children) {
    if (g.name != "Layer") {
      gtLayer(import, g, t);
      continue;
    }
    const auto [lx, ly] = gtPair(gtAttr(g, "Location", "0,0"), 0, 0);
    const auto [dw, dh] = gtPair(gtAttr(g, "Dimensions", "0,0"), 0, 0);
    const Node* holder = g.child("Layer.Composition");
    const Node* nested = holder ? holder->child("Composition") : nullptr;
    // A Layer element draws nothing itself, so one without a nested composition adds nothing.
    if (!nested) continue;
    // A missing size takes the layer's own, which makes the scale 1.
    const double cw = gtNumber(gtAttr(*nested, "Width", ""), dw);
    const double ch = gtNumber(gtAttr(*nested, "Height", ""), dh);
    GtTransform inner;
    inner.offsetX = t.offsetX + t.scaleX * lx;
    inner.offsetY = t.offsetY + t.scaleY * ly;
    // Fits the nested composition into the layer's box, on top of the outer scale: a box 960 wide
    // around a composition of 1920 gives 0.5, and inside a parent at 0.5 it gives 0.25. Zero or
    // negative sizes leave the outer scale unchanged.
    inner.scaleX = t.scaleX * (dw > 0 && cw > 0 ? dw / cw : 1);
    inner.scaleY = t.scaleY * (dh > 0 && ch > 0 ? dh / ch : 1);
    // Replaces the outer group's name, so only the nearest enclosing layer's animation is
    // inherited, and an unnamed layer passes on none.
    inner.group = gtAttr(g, "Name", "");
    // The tree is at most kGtMaxDepth deep, which bounds this recursion.
    gtLayers(import, *nested, inner);
  }
}

}  // namespace brv::titles
