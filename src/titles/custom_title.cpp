/*
 * Paints a title document layer by layer and lists the fields its layers offer. drawCustom walks
 * "layers" in order, so later layers cover earlier ones; for each it works out the eased progress,
 * the box, the clips and the transforms, then hands over to the shape, image or text painter. Both
 * it and customTitleFields name a layer's field through customFieldName, which is what lets a
 * listed field be found again while drawing. All layers share one painter, so each is drawn
 * between a save and a restore, and the layer painters set clips and pens without undoing them.
 */
#include "titles/custom_title.h"
#include "state/json_reader.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "app/safe_path.h"
#include "titles/colour_parse.h"
#include "titles/field_text.h"
#include "titles/image_cache.h"
#include "titles/title_json.h"

namespace brv {
namespace titles {
namespace {

constexpr qint64 kMaxDocumentBytes = 64LL * 1024 * 1024;
constexpr double kPi = 3.14159265358979323846;

// A missing key is accepted and gives `fallback`; a key that is present with any other type, null
// included, throws. drawCustom calls this before it saves the painter, so a throw from here leaves
// no saved state behind.
std::string requiredString(const json& layer, const char* key, const std::string& fallback) {
  const auto it = layer.find(key);
  if (it == layer.end()) return fallback;
  if (!it->is_string()) throw TitleDocumentError(std::string("layer \"") + key + "\" is not a string");
  return it->get<std::string>();
}

// A layer's rectangle in output units: drawCustom has already applied sx and sy, and the Fly
// animation may have moved it.
struct Box {
  double x, y, w, h;
};

// Paints in the order shadow, fill, stroke, so each covers the one before. A type other than
// "ellipse" or "triangle" is drawn as a rectangle. Radius and stroke width are both scaled by sx
// alone.
void drawShape(DrawCtx& ctx, const json& layer, const std::string& type, const std::string& fieldName,
               bool useFields, const Box& b, double sx, const std::optional<QPointF>& shadowOffset,
               const QColor& shadowColour) {
  QPainter& p = *ctx.painter;
  QPainterPath path;
  const QRectF rect(b.x, b.y, b.w, b.h);
  if (type == "ellipse") {
    path.addEllipse(rect);
  } else if (type == "triangle") {
    path.moveTo(b.x + b.w / 2, b.y);
    path.lineTo(b.x + b.w, b.y + b.h);
    path.lineTo(b.x, b.y + b.h);
    path.closeSubpath();
  } else {
    const double r = sx * jsonNumber(layer, "radius", 0);
    // Each radius is capped at half its own side: a 100 by 20 box with radius 30 gets corners 30
    // wide and 10 high.
    if (r > 0) path.addRoundedRect(rect, std::min(b.w / 2, r), std::min(b.h / 2, r));
    else path.addRect(rect);
  }
  // The shadow is the whole outline filled and shifted, so it appears even for a shape that has no
  // fill.
  if (shadowOffset) p.fillPath(path.translated(*shadowOffset), shadowColour);
  const auto gradient = layer.find("gradient");
  bool filled = false;
  if (gradient != layer.end() && gradient->is_object()) {
    const auto stops = gradient->find("stops");
    if (stops != gradient->end() && stops->is_array()) {
      // The end points are fractions of the box; the defaults run from (0, 0) to (0, 1), which is
      // top to bottom.
      QLinearGradient g(QPointF(b.x + jsonNumber(*gradient, "x1", 0) * b.w, b.y + jsonNumber(*gradient, "y1", 0) * b.h),
                        QPointF(b.x + jsonNumber(*gradient, "x2", 0) * b.w, b.y + jsonNumber(*gradient, "y2", 1) * b.h));
      for (const json& stop : *stops) {
        if (!stop.is_array() || stop.size() != 2 || !stop[0].is_number() || !stop[1].is_string()) continue;
        g.setColorAt(std::clamp(stop[0].get<double>(), 0.0, 1.0),
                     parseColour(stop[1].get<std::string>(), Qt::white));
      }
      p.fillPath(path, g);
      // A gradient with a "stops" array takes precedence over both the field's colour and "fill",
      // even if some stops were skipped as malformed.
      filled = true;
    }
  }
  if (!filled) {
    // An empty field text falls back to the layer's own "fill"; if that is empty too, the inside
    // stays unpainted.
    std::string fill = useFields ? ctx.text(fieldName) : std::string();
    if (fill.empty()) fill = jsonString(layer, "fill", "");
    if (!fill.empty()) p.fillPath(path, parseColour(fill, Qt::white));
  }
  const std::string stroke = jsonString(layer, "stroke", "");
  const double strokeWidth = jsonNumber(layer, "strokeWidth", 0);
  if (!stroke.empty() && strokeWidth > 0)
    p.strokePath(path, QPen(parseColour(stroke, Qt::white), sx * strokeWidth, Qt::SolidLine,
                            Qt::SquareCap, Qt::BevelJoin));
}

void drawImage(DrawCtx& ctx, const json& layer, const std::string& fieldName, bool useFields,
               const Box& b) {
  QPainter& p = *ctx.painter;
  std::string src = useFields ? ctx.text(fieldName) : std::string();
  // A field's picture is read as its author may read it; the document's own
  // as the document's.
  std::optional<QStringList> remoteFolders;
  // This has to run before the fallback to "src" below, because afterwards `src` no longer tells
  // whose picture it is.
  if (!src.empty() && ctx.pictureFolders) remoteFolders = ctx.pictureFolders(fieldName);
  if (src.empty()) src = jsonString(layer, "src", "");
  // The wanted size is in device pixels, after zoom, rotation and skew: a 200 by 100 box under a
  // painter scaled by 2 asks for 400 by 200. A rotated box asks for its bounding rectangle.
  const QRectF device = p.worldTransform().mapRect(QRectF(0, 0, b.w, b.h));
  const QSize want(static_cast<int>(std::lround(device.width())), static_cast<int>(std::lround(device.height())));
  const QImage image = loadImage(QString::fromStdString(src), ctx.folder, want, remoteFolders);
  if (image.isNull()) return;
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  const QRectF box(b.x, b.y, b.w, b.h);
  const std::string mode = jsonString(layer, "sizeMode", "Uniform");
  if (mode == "Stretch") {
    p.drawImage(box, image);
    return;
  }
  QSizeF size = image.size();
  // For a 400 by 200 image in a 100 by 100 box, "Uniform" gives 100 by 50 and "UniformToFill"
  // gives 200 by 100. The second overflows the box, hence the clip. Both are centred.
  size.scale(box.size(), mode == "UniformToFill" ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio);
  if (mode == "UniformToFill") p.setClipRect(box, Qt::IntersectClip);
  p.drawImage(QRectF(box.center() - QPointF(size.width() / 2, size.height() / 2), size), image);
}

// Draws a ticker, or lines of text that are wrapped, shrunk and aligned in the box. The layer's
// values are only defaults; textStyle settles the final style.
void drawText(DrawCtx& ctx, const json& layer, const std::string& type, const std::string& fieldName,
              bool useFields, const Box& b, double sx, double sy,
              const std::optional<QPointF>& shadowOffset, const QColor& shadowColour) {
  QPainter& p = *ctx.painter;
  const std::string text = useFields ? ctx.text(fieldName) : jsonString(layer, "text", "");
  TitleTextDefaults defaults;
  defaults.size = jsonNumber(layer, "size", 48);
  defaults.weight = parseWeight(jsonString(layer, "weight", "600"), 600);
  defaults.colour = jsonString(layer, "colour", "#FFFFFF");
  defaults.font = jsonString(layer, "font", "Segoe UI");
  defaults.italic = jsonFlag(layer, "italic", false);
  auto* savedDefaults = ctx.defaults;
  ctx.defaults = nullptr;
  // While this layer is drawn the context holds no defaults map. The destructor puts it back on
  // the ticker's early return and on a throw as well; without that, drawCustom would record
  // nothing for the layers after this one.
  struct Restore {
    DrawCtx& c;
    std::map<std::string, TitleTextDefaults>* d;
    ~Restore() { c.defaults = d; }
  } restore{ctx, savedDefaults};
  // Set before the ticker branch so that running text is cut at the box too. Intersecting keeps
  // the wipe and crop clips that drawCustom has already set.
  p.setClipRect(QRectF(b.x, b.y, b.w, b.h), Qt::IntersectClip);
  if (type == "ticker") {
    drawTicker(ctx, fieldName, text, b.x, b.y + b.h / 2, b.w, sx * jsonNumber(layer, "speed", 150),
               sx * 120, defaults, sy);
    return;
  }
  TextStyle style = textStyle(ctx, fieldName, defaults, sy);
  const std::string align = jsonString(layer, "align", "left");
  const std::string valign = jsonString(layer, "valign", "middle");
  const bool wrap = jsonFlag(layer, "wrap", false);
  // The lines before wrapping are kept because each shrink round wraps them afresh; wrapping the
  // wrapped lines again would keep breaks made for a larger font.
  const QStringList unwrapped = splitLines(QString::fromStdString(text));
  QFontMetricsF fm(style.font, p.device());
  QStringList lines = wrap ? wrapText(unwrapped, fm, b.w) : unwrapped;
  if (jsonFlag(layer, "shrink", false)) {
    // Each round takes 8% off until the text fits both ways, the size falls below 6, or 40 rounds
    // are done. A size of 48 that never fits stops after 25 rounds at about 5.97, and is then
    // drawn clipped.
    for (int round = 0; round < 40; ++round) {
      double widest = 0;
      for (const QString& l : lines) widest = std::max(widest, fm.horizontalAdvance(l));
      const double n = lines.size();
      // The height test uses the same line height as `u` below. Change the two together, or text
      // will be judged by another height than it is drawn with.
      if (style.size < 6 || (widest <= b.w && b.h >= style.size * n * 1.15 * style.lineSpacing)) break;
      style.size *= 0.92;
      // The font takes whole pixels while style.size keeps its fraction, so rounding does not
      // build up over the rounds. Qt needs a pixel size above 0.
      style.font.setPixelSize(std::max(static_cast<int>(std::lround(style.size)), 1));
      fm = QFontMetricsF(style.font, p.device());
      if (wrap) lines = wrapText(unwrapped, fm, b.w);
    }
  }
  const double u = style.size * 1.15 * style.lineSpacing;
  const int n = static_cast<int>(lines.size());
  // This is the middle of the first line. With a box 100 high at y 0 and two lines of 20, it is 10
  // for "top", 70 for "bottom" and 40 otherwise.
  const double centre = valign == "top"      ? b.y + u / 2
                        : valign == "bottom" ? b.y + b.h - n * u + u / 2
                                             : b.y + b.h / 2 - n * u / 2 + u / 2;
  p.setFont(style.font);
  for (int k = 0; k < n; ++k) {
    const double w = fm.horizontalAdvance(lines[k]);
    const double left = align == "center" ? b.x + b.w / 2 - w / 2 : align == "right" ? b.x + b.w - w : b.x;
    // Centres the font's full height on the line: with ascent 30 and descent 10 the baseline lies
    // 10 below the middle, so the glyphs span 20 either way.
    const double baseline = centre + k * u + (fm.ascent() - fm.descent()) / 2;
    // The shadow changes the pen, so the text's own colour is set again for each line. Underline
    // and strikethrough cast no shadow.
    if (shadowOffset) {
      p.setPen(shadowColour);
      p.drawText(QPointF(left, baseline) + *shadowOffset, lines[k]);
    }
    p.setPen(style.colour);
    p.drawText(QPointF(left, baseline), lines[k]);
    const double thick = std::max(style.size * 0.0625, 1.0);
    if (style.underline) p.fillRect(QRectF(left, baseline + style.size * 0.1, w, thick), style.colour);
    if (style.strikethrough) p.fillRect(QRectF(left, baseline - style.size * 0.3, w, thick), style.colour);
  }
}

}  // namespace

// Every failure, from a refused path to a missing "layers" array, gives nullopt without a reason.
// Layers themselves are not checked here; drawCustom and customTitleFields skip those that are not
// objects.
std::optional<json> readTitleJson(const QString& path,
                                  const std::optional<QStringList>& remoteFolders) {
  std::optional<QByteArray> bytes;
  if (remoteFolders) {
    bytes = readRemoteFile(path, *remoteFolders, kMaxDocumentBytes);
  } else {
    const PathCheck check = checkPathForReading(path, PathCaller::Local);
    if (!check.ok()) return std::nullopt;
    // Reads the path the check handed back, not the one passed in.
    bytes = readRegularFile(check.path, kMaxDocumentBytes);
  }
  if (!bytes) return std::nullopt;
  json doc = brv::readJson(std::string_view(bytes->constData(), bytes->constData() + bytes->size()));
  if (doc.is_discarded() || !doc.is_object()) return std::nullopt;
  const auto format = doc.find("format");
  if (format != doc.end() && !format->is_string()) return std::nullopt;
  if (jsonString(doc, "format", "") != "Brivane-title") return std::nullopt;
  const auto layers = doc.find("layers");
  if (layers == doc.end() || !layers->is_array()) return std::nullopt;
  return doc;
}

// A text layer named "Score" gives "Score.Text" and an image "Score.Source"; every other type
// gives "Score.Fill.Color". Layers with the same resulting name share one field value.
std::string customFieldName(const std::string& type, const std::string& name) {
  if (type == "text" || type == "ticker") return name + ".Text";
  if (type == "image") return name + ".Source";
  return name + ".Fill.Color";
}

// Draws nothing without a painter. ctx.progress drives the entrance of all layers, from 0 (not
// begun) to 1 (all in place).
void drawCustom(DrawCtx& ctx, const json& document, bool useFields) {
  if (!ctx.painter) return;
  QPainter& p = *ctx.painter;
  double w0 = jsonNumber(document, "width", 1920), h0 = jsonNumber(document, "height", 1080);
  // A width or height of zero or less would break the division below. The two scales are
  // independent, so a document drawn at another aspect ratio is stretched.
  if (w0 <= 0) w0 = 1920;
  if (h0 <= 0) h0 = 1080;
  const double sx = ctx.width / w0, sy = ctx.height / h0;
  const std::string background = jsonString(document, "background", "");
  if (!background.empty()) p.fillRect(QRectF(0, 0, ctx.width, ctx.height), parseColour(background, Qt::black));
  // QPainter's setOpacity replaces the current value, so the caller's opacity is read once here
  // and multiplied into each layer's.
  const double baseOpacity = p.opacity();
  const auto layers = document.is_object() ? document.find("layers") : document.end();
  if (!document.is_object() || layers == document.end() || !layers->is_array()) return;
  for (size_t i = 0; i < layers->size(); ++i) {
    const json& layer = (*layers)[i];
    if (!layer.is_object()) continue;
    const std::string type = requiredString(layer, "type", "text");
    const std::string name = requiredString(layer, "name", "");
    const std::string fieldName = customFieldName(type, name);
    const TitleField* field = ctx.field ? ctx.field(fieldName) : nullptr;
    // Done before the visibility test, so hidden layers record their defaults too. The first layer
    // with a given field name wins.
    if ((type == "text" || type == "ticker") && ctx.defaults &&
        ctx.defaults->find(fieldName) == ctx.defaults->end()) {
      TitleTextDefaults d;
      d.size = jsonNumber(layer, "size", 48);
      d.weight = parseWeight(jsonString(layer, "weight", "600"), 600);
      d.colour = jsonString(layer, "colour", "#FFFFFF");
      d.font = jsonString(layer, "font", "");
      d.italic = jsonFlag(layer, "italic", false);
      (*ctx.defaults)[fieldName] = d;
    }
    if (!jsonFlag(layer, "visible", true) || (field && !field->visible)) continue;
    // Without a "delay", layers start 0.04 apart. Layer 5 starts at 0.2 and runs for 0.7, so at
    // progress 0.55 it is halfway. The 0.95 cap and the shortened run let each layer finish by
    // progress 1.
    const double d = std::min(jsonNumber(layer, "delay", static_cast<double>(i) * 0.04), 0.95);
    const double pr = std::clamp((ctx.progress - d) / std::max(std::min(1 - d, 0.7), 0.05), 0.0, 1.0);
    // Quadratic ease in and out: 0.25 becomes 0.125, 0.5 stays, 0.75 becomes 0.875.
    const double e = pr < 0.5 ? 2 * pr * pr : 1 - (2 - 2 * pr) * (2 - 2 * pr) / 2;
    const std::string animation = jsonString(layer, "animation", "");
    const std::string direction = jsonString(layer, "direction", "Left");
    p.save();
    p.setOpacity(baseOpacity * jsonNumber(layer, "opacity", 1) *
                 (animation.empty() || animation == "Fade" ? e : 1.0));
    Box b{sx * jsonNumber(layer, "x", 0), sy * jsonNumber(layer, "y", 0), sx * jsonNumber(layer, "w", 100),
          sy * jsonNumber(layer, "h", 100)};
    if (animation == "Zoom") {
      // A scale of 0 would give a transform that cannot be inverted.
      const double s = e == 0 ? 0.001 : e;
      const QPointF c(b.x + b.w / 2, b.y + b.h / 2);
      p.translate(c);
      p.scale(s, s);
      p.translate(-c);
    } else if (animation == "Wipe") {
      // The named side is where the reveal begins: "Right" at e = 0.25 shows the right quarter.
      QRectF reveal = direction == "Right"    ? QRectF(b.x + b.w * (1 - e), b.y, e * b.w, b.h)
                      : direction == "Top"    ? QRectF(b.x, b.y, b.w, e * b.h)
                      : direction == "Bottom" ? QRectF(b.x, b.y + b.h * (1 - e), b.w, e * b.h)
                                              : QRectF(b.x, b.y, e * b.w, b.h);
      p.setClipRect(reveal, Qt::IntersectClip);
    } else if (animation == "Fly") {
      // At e = 0 the box lies 20 units outside the picture on the named side. Moving the box
      // itself makes the crop and the rotation centre below follow it.
      if (direction == "Right") b.x += (1 - e) * (ctx.width - b.x + 20);
      else if (direction == "Top") b.y -= (1 - e) * (b.y + b.h + 20);
      else if (direction == "Bottom") b.y += (1 - e) * (ctx.height - b.y + 20);
      else b.x -= (1 - e) * (b.x + b.w + 20);
    }
    const auto crop = layer.find("crop");
    // The values are left, top, right and bottom as fractions of the box: [0.25, 0, 0.75, 1] keeps
    // the middle half. An array of another length is ignored. Being set before the rotation and
    // skew, this clip does not turn with the layer.
    if (crop != layer.end() && crop->is_array() && crop->size() == 4) {
      double v[4];
      for (int k = 0; k < 4; ++k) {
        if (!(*crop)[k].is_number()) {
          // This throw lies outside the try block below, so it has to undo the save itself.
          p.restore();
          throw TitleDocumentError("layer \"crop\" holds a value that is not a number");
        }
        v[k] = (*crop)[k].get<double>();
      }
      p.setClipRect(QRectF(b.x + v[0] * b.w, b.y + v[1] * b.h, std::max(v[2] - v[0], 0.0) * b.w,
                           std::max(v[3] - v[1], 0.0) * b.h),
                    Qt::IntersectClip);
    }
    const QPointF centre(b.x + b.w / 2, b.y + b.h / 2);
    const double rotation = jsonNumber(layer, "rotation", 0);
    if (rotation != 0) {
      p.translate(centre);
      p.rotate(rotation);
      p.translate(-centre);
    }
    const double skewX = jsonNumber(layer, "skewX", 0), skewY = jsonNumber(layer, "skewY", 0);
    if (skewX != 0 || skewY != 0) {
      p.translate(centre);
      // The angles are in degrees. As the rotation was set first, the layer is skewed in its own
      // axes and then rotated.
      p.shear(-std::tan(skewX * kPi / 180), -std::tan(skewY * kPi / 180));
      p.translate(-centre);
    }
    std::optional<QPointF> shadowOffset;
    QColor shadowColour;
    const auto shadow = layer.find("shadow");
    if (shadow != layer.end() && shadow->is_object()) {
      shadowOffset = QPointF(sx * jsonNumber(*shadow, "x", 4), sy * jsonNumber(*shadow, "y", 4));
      shadowColour = parseColour(jsonString(*shadow, "colour", "#00000080"), QColor(0, 0, 0, 128));
    }
    try {
      if (type == "rect" || type == "ellipse" || type == "triangle")
        drawShape(ctx, layer, type, fieldName, useFields, b, sx, shadowOffset, shadowColour);
      else if (type == "image")
        drawImage(ctx, layer, fieldName, useFields, b);
      else
        drawText(ctx, layer, type, fieldName, useFields, b, sx, sy, shadowOffset, shadowColour);
    } catch (...) {
      // The caller's painter must get back the state it had before this layer, even when drawing
      // fails.
      p.restore();
      throw;
    }
    p.restore();
  }
}

}  // namespace titles

// Hidden layers are listed too, with `visible` false, and layers with equal names each get an
// entry. A document that is not an object, or has no "layers" array, gives an empty list.
std::vector<TitleField> customTitleFields(const json& document) {
  std::vector<TitleField> fields;
  if (!document.is_object()) return fields;
  const auto layers = document.find("layers");
  if (layers == document.end() || !layers->is_array()) return fields;
  for (const json& layer : *layers) {
    if (!layer.is_object()) continue;
    const std::string type = titles::jsonString(layer, "type", "text");
    const std::string name = titles::jsonString(layer, "name", "");
    TitleField f;
    f.name = titles::customFieldName(type, name);
    if (type == "text" || type == "ticker") {
      f.type = "Text";
      f.value = titles::jsonString(layer, "text", "");
    } else if (type == "image") {
      f.type = "Image";
      f.value = titles::jsonString(layer, "src", "");
    } else {
      f.type = "Color";
      f.value = titles::jsonString(layer, "fill", "#FFFFFF");
    }
    f.visible = titles::jsonFlag(layer, "visible", true);
    fields.push_back(std::move(f));
  }
  return fields;
}

}  // namespace brv
