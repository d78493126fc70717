// The shape trees of master, layout and slide: shapes with the box,
// geometry, fill, outline and text they inherit from their layout and master
// placeholders; pictures; groups; tables and SmartArt drawings in frames.
#include <QPainter>
#include <QtMath>

#include "sources/presentation/pptx/pptx_context.h"
#include "sources/presentation/pptx/pptx_render.h"

namespace brv::presentation {

namespace {

// Where a shape looks for what it leaves unstated. Both pointers point into the trees of
// ctx.layout and ctx.master and are null when no counterpart was found, so they are tested before
// use.
struct Placeholder {
  const PptxNode* layoutShape = nullptr;
  const PptxNode* masterShape = nullptr;
  QString type;  // empty: no placeholder
};

// The ph element sits under a different non-visual holder for each kind of node, so each holder is
// tried in turn. A null result marks an ordinary shape; drawShapeTree relies on that to skip
// placeholders in inherited trees.
const PptxNode* placeholderOf(const PptxNode& shape) {
  for (const char* holder : {"nvSpPr", "nvPicPr", "nvCxnSpPr", "nvGraphicFramePr"})
    if (const PptxNode* nv = shape.child(holder))
      if (const PptxNode* ph = nv->find("nvPr/ph")) return ph;
  return nullptr;
}

// Searches depth first in document order and returns the first match, so a hit inside an earlier
// group wins over a later sibling. In the type search a missing type counts as "obj". In the index
// search an empty idx matches nothing, which leaves such shapes to the type search.
const PptxNode* findPlaceholder(const PptxNode& tree, const QString& type, const QString& idx,
                                bool byType) {
  for (const PptxNode& c : tree.children) {
    if (c.name == "grpSp") {
      if (const PptxNode* found = findPlaceholder(c, type, idx, byType)) return found;
      continue;
    }
    if (c.name != "sp" && c.name != "pic") continue;
    const PptxNode* ph = placeholderOf(c);
    if (!ph) continue;
    if (byType ? ph->attr("type", "obj") == type : (!idx.isEmpty() && ph->attr("idx") == idx)) return &c;
  }
  return nullptr;
}

// The parts are compared by address: only shapes of the slide itself look into the layout, and
// shapes of the master do not look into the master, so no shape can inherit from itself. Example:
// a slide's "subTitle" with idx 1 finds the layout shape with idx 1, then the master's "body".
Placeholder resolvePlaceholder(const PptxContext& ctx, const PptxNode* ph, const PptxPart& part) {
  Placeholder out;
  if (!ph) return out;
  const QString type = ph->attr("type", "obj");
  const QString idx = ph->attr("idx");
  if (&part == ctx.slide && ctx.layout)
    if (const PptxNode* tree = ctx.layout->root.find("cSld/spTree")) {
      // The index goes first because a layout can hold several placeholders of one type, and the
      // type alone would pick the first of them for every one.
      out.layoutShape = findPlaceholder(*tree, type, idx, false);
      if (!out.layoutShape) out.layoutShape = findPlaceholder(*tree, type, idx, true);
    }
  // The master is searched by type only, and these content types all inherit from its body
  // placeholder.
  static const QStringList toBody = {"subTitle", "obj", "chart", "tbl", "dgm", "media", "pic", "clipArt"};
  QString masterType = type == "ctrTitle" ? QString("title") : toBody.contains(type) ? QString("body") : type;
  // A slide may give only an index. With idx 10 and no type it reads as "obj" and would map to
  // "body"; if the layout's shape with idx 10 is a "ftr", the master's footer is used instead.
  if (out.layoutShape)
    if (const PptxNode* lph = placeholderOf(*out.layoutShape)) {
      const QString lt = lph->attr("type", "obj");
      if (lt == "ctrTitle")
        masterType = "title";
      else if (lt == "dt" || lt == "ftr" || lt == "sldNum" || lt == "title")
        masterType = lt;
    }
  if (ctx.master && &part != ctx.master)
    if (const PptxNode* tree = ctx.master->root.find("cSld/spTree"))
      out.masterShape = findPlaceholder(*tree, masterType, QString(), true);
  // Set for every placeholder, even when no counterpart was found: drawShape picks the master text
  // style by it.
  out.type = type;
  return out;
}

// Accepts null, so an unresolved layout or master shape can be passed straight in. Graphic frames
// hold their xfrm directly and don't go through here.
const PptxNode* shapeXfrm(const PptxNode* node) {
  const PptxNode* props = node ? node->child("spPr") : nullptr;
  return props ? props->child("xfrm") : nullptr;
}

// Maps offset and extent from EMU to the picture. A missing off or ext gives an empty rectangle,
// which callers detect by its width and height. Rotation and flips are left out here; callers
// apply them to the painter about the centre.
QRectF xfrmRect(const PptxNode* xfrm, const QTransform& transform) {
  if (!xfrm) return {};
  const PptxNode* off = xfrm->child("off");
  const PptxNode* ext = xfrm->child("ext");
  if (!off || !ext) return {};
  return transform.mapRect(QRectF(off->num("x", 0), off->num("y", 0), ext->num("cx", 0), ext->num("cy", 0)));
}

const PptxNode* spPrOf(const PptxNode* shape) { return shape ? shape->child("spPr") : nullptr; }

// Custom geometry comes first, but an empty custom path falls through to the preset and then to
// the plain box, so that the shape still has something to fill.
QPainterPath shapePath(const PptxContext& ctx, const PptxNode* geometry, const QRectF& box) {
  if (geometry) {
    if (const PptxNode* cust = geometry->child("custGeom")) {
      const QPainterPath path = customPath(*cust, box, ctx.scale);
      if (!path.isEmpty()) return path;
    }
    if (const PptxNode* prst = geometry->child("prstGeom")) return presetPath(prst->attr("prst", "rect"), box, prst);
  }
  QPainterPath path;
  path.addRect(box);
  return path;
}

// Line settings before scaling: width is in EMU, and its default of 9525 is 0.75 pt at 12700 EMU
// to the point. The other fields have no effect on drawing unless present is set.
struct Outline {
  bool present = false;
  QColor colour = Qt::black;
  double width = 9525;
  Qt::PenStyle style = Qt::SolidLine;
  bool headEnd = false, tailEnd = false;
};

// Layers the sources from general to specific: the style's lnRef, the layout's ln, then the
// shape's own ln. Each overwrites only what it states, so an ln with just a width keeps an
// inherited colour, and does not by itself switch the outline on.
Outline readOutline(const PptxContext& ctx, const PptxNode* spPr, const PptxNode* style,
                    const PptxNode* layoutSpPr) {
  Outline o;
  if (const PptxNode* ref = style ? style->child("lnRef") : nullptr) {
    const double idx = ref->num("idx", 0);
    if (idx > 0) {
      o.present = true;
      o.colour = firstColour(ctx, ref);
      if (ctx.fmtScheme)
        if (const PptxNode* list = ctx.fmtScheme->child("lnStyleLst")) {
          // The index counts from 1: idx 2 reads children[1]. An index past the end of the list
          // keeps the default width.
          const std::size_t i = static_cast<std::size_t>(idx);
          if (i >= 1 && i <= list->children.size()) o.width = list->children[i - 1].num("w", o.width);
        }
    }
  }
  // The shape's own properties must come last, since the later pass wins.
  for (const PptxNode* props : {layoutSpPr, spPr}) {
    const PptxNode* ln = props ? props->child("ln") : nullptr;
    if (!ln) continue;
    if (ln->has("w")) o.width = ln->num("w", 0);
    // An explicit noFill has to cancel an outline that the style or layout switched on.
    if (ln->child("noFill")) {
      o.present = false;
    } else if (const PptxNode* solid = ln->child("solidFill")) {
      o.present = true;
      o.colour = firstColour(ctx, solid);
    } else if (const PptxNode* grad = ln->child("gradFill")) {
      o.present = true;
      // A gradient line is drawn in one colour, that of its first stop.
      const PptxNode* list = grad->child("gsLst");
      if (list && !list->children.empty()) o.colour = firstColour(ctx, &list->children.front());
    }
    if (const PptxNode* dash = ln->child("prstDash")) {
      const QString v = dash->attr("val");
      // The order of tests matters: "lgDashDot" contains both words and becomes a dotted line
      // because "Dot" is tested first, while "sysDash" becomes dashed. Unknown names stay solid.
      o.style = v == "solid"                             ? Qt::SolidLine
                : (v.contains("Dot") || v == "dot")      ? Qt::DotLine
                : (v.contains("Dash") || v == "dash")    ? Qt::DashLine
                                                         : Qt::SolidLine;
    }
    if (const PptxNode* tail = ln->child("tailEnd")) o.tailEnd = tail->attr("type", "none") != "none";
    if (const PptxNode* head = ln->child("headEnd")) o.headEnd = head->attr("type", "none") != "none";
  }
  return o;
}

// The floor of 0.75 pixels keeps thin lines visible. At a scale of 1920 / 12192000, 9525 EMU gives
// 1.5 pixels, while 3175 EMU would give 0.5 and is raised to 0.75.
QPen outlinePen(const PptxContext& ctx, const Outline& o) {
  return QPen(QBrush(o.colour.isValid() ? o.colour : QColor(Qt::black)),
              std::max(o.width * ctx.scale, 0.75), o.style, Qt::FlatCap, Qt::MiterJoin);
}

// Reads a guide such as "val 25000" by cutting its first four characters. Only a guide named
// exactly "adj" counts; otherwise the caller's fallback applies.
double adjustOf(const PptxNode* prst, double fallback) {
  const PptxNode* list = prst ? prst->child("avLst") : nullptr;
  if (list)
    for (const PptxNode& gd : list->children)
      if (gd.attr("name") == "adj" && gd.attr("fmla").startsWith("val ")) return gd.attr("fmla").mid(4).toDouble();
  return fallback;
}

// The inner box that a preset shape's text is laid out in.
QRectF textBox(const PptxNode* geometry, const QRectF& box) {
  // Only preset geometry narrows the text area; custom or absent geometry keeps the full box.
  const PptxNode* prst = geometry ? geometry->child("prstGeom") : nullptr;
  if (!prst) return box;
  const QString p = prst->attr("prst");
  const double x = box.x(), y = box.y(), w = box.width(), h = box.height(), m = std::min(w, h);
  const auto frac = [&](double l, double t, double fw, double fh) {
    return QRectF(x + l * w, y + t * h, fw * w, fh * h);
  };
  // The largest box inside an ellipse has sides of about 1/√2 = 0.707 of the full ones, leaving
  // about 0.146 on each side.
  if (p == "ellipse") return frac(0.146, 0.146, 0.708, 0.708);
  if (p == "roundRect") {
    // A corner arc of radius r leaves its square corner clear at about 0.29 r (1 - 1/√2). With a
    // short side of 100 and adj 16667 the radius is 16.7 and the inset about 4.8.
    const double d = m * adjustOf(prst, 16667) / 100000 * 0.29;
    return QRectF(x + d, y + d, w - 2 * d, h - 2 * d);
  }
  if (p == "diamond" || p == "flowChartDecision") return frac(0.25, 0.25, 0.5, 0.5);
  // Halfway down, a centred triangle is half as wide as its base, so this box touches both slopes
  // with its upper corners.
  if (p == "triangle") return frac(0.25, 0.5, 0.5, 0.5);
  if (p == "rtTriangle") return frac(0.0833, 0.5, 0.4167, 0.5);
  if (p == "star5") return frac(0.25, 0.38, 0.5, 0.43);
  if (p == "pentagon") return frac(0.19, 0.19, 0.62, 0.81);
  if (p == "hexagon" || p == "octagon") return frac(0.14, 0.14, 0.72, 0.72);
  if (p == "parallelogram" || p == "trapezoid") return frac(0.17, 0.17, 0.66, 0.83);
  if (p == "chevron" || p == "homePlate") {
    // The depth of the point as a share of the width. For 200 x 100 and adj 50000 it is 0.25: a
    // chevron loses 50 at each end and keeps 100, a homePlate loses only half the point and keeps
    // 175.
    const double a = w > 0 ? m * adjustOf(prst, 50000) / 100000 / w : 0;
    return p == "chevron" ? QRectF(x + a * w, y, (1 - 2 * a) * w, h) : QRectF(x, y, (1 - a / 2) * w, h);
  }
  if (p == "rightArrow") return frac(0, 0.25, 0.75, 0.5);
  if (p == "leftArrow") return frac(0.25, 0.25, 0.75, 0.5);
  if (p == "plus" || p == "mathPlus") return frac(0.25, 0.25, 0.5, 0.5);
  return box;
}

// Settles box, geometry, fill and outline first, each from the shape itself and then from what it
// inherits, paints them, and lays the text on top.
void drawShape(PptxContext& ctx, QPainter& painter, const PptxNode& shape, const PptxPart& owner,
               const QTransform& transform) {
  const Placeholder ph = resolvePlaceholder(ctx, placeholderOf(shape), owner);
  const PptxNode* xfrm = shapeXfrm(&shape);
  // An xfrm without an offset counts as unstated, and position and size are then taken together
  // from one inherited shape, the layout's before the master's.
  if (!xfrm || !xfrm->child("off")) {
    const PptxNode* layout = shapeXfrm(ph.layoutShape);
    xfrm = layout && layout->child("off") ? layout : shapeXfrm(ph.masterShape);
  }
  const PptxNode* txBody = shape.child("txBody");
  QRectF box = xfrmRect(xfrm, transform);
  if (!(box.width() > 0 && box.height() > 0)) {
    if (!txBody) return;
    // Text without a usable box is still shown, laid out over the whole picture.
    box = QRectF(0, 0, ctx.pixelSize.width(), ctx.pixelSize.height());
  }
  // Angles are stored in 60000ths of a degree: 5400000 turns the shape by 90 degrees.
  const double rot = xfrm ? xfrm->num("rot", 0) / 60000 : 0;
  const bool flipH = flagAttr(xfrm, "flipH").value_or(false);
  const bool flipV = flagAttr(xfrm, "flipV").value_or(false);
  const PptxNode* own = spPrOf(&shape);
  // Own properties that hold only a position or a fill must not hide the layout's geometry, so
  // they count only if they name one.
  const PptxNode* geometry =
      own && (own->child("prstGeom") || own->child("custGeom")) ? own : spPrOf(ph.layoutShape);

  // Only Unset moves on to the next source. Each source is read together with the part it comes
  // from, because relationship ids of pictures are valid only within their own part.
  PptxFill fill = readShapeFill(ctx, own, owner, QColor());
  if (fill.kind == PptxFill::Unset && ctx.layout)
    fill = readShapeFill(ctx, spPrOf(ph.layoutShape), *ctx.layout, QColor());
  if (fill.kind == PptxFill::Unset && ctx.master)
    fill = readShapeFill(ctx, spPrOf(ph.masterShape), *ctx.master, QColor());
  const PptxNode* style = shape.child("style");
  if (fill.kind == PptxFill::Unset)
    if (const PptxNode* ref = style ? style->child("fillRef") : nullptr) {
      const int idx = static_cast<int>(ref->num("idx", 0));
      // Index 0 means that the style gives no fill, so the shape stays unfilled.
      if (idx > 0) fill = styleFill(ctx, "fillStyleLst", idx, firstColour(ctx, ref), owner);
    }
  const Outline outline = readOutline(ctx, own, style, spPrOf(ph.layoutShape));

  const QPointF c = box.center();
  // Two nested states: the outer one holds the rotation, the inner one the flips. Restoring the
  // inner one before the text is drawn lets text turn with its shape without being mirrored.
  painter.save();
  painter.translate(c);
  painter.rotate(rot);
  painter.translate(-c);
  painter.save();
  if (flipH || flipV) {
    painter.translate(c);
    painter.scale(flipH ? -1 : 1, flipV ? -1 : 1);
    painter.translate(-c);
  }
  const QPainterPath path = shapePath(ctx, geometry, box);
  paintFill(painter, path, box, fill);
  if (outline.present) {
    painter.strokePath(path, outlinePen(ctx, outline));
    // The line is taken to run from the top left to the bottom right of the box. The flips still
    // in force here carry the heads to the right corners for the other directions.
    if (outline.tailEnd)
      drawArrowHead(ctx, painter, outline.width, outline.colour, box.bottomRight(), box.topLeft());
    if (outline.headEnd)
      drawArrowHead(ctx, painter, outline.width, outline.colour, box.topLeft(), box.bottomRight());
  }
  painter.restore();
  if (txBody) {
    // The sources are pushed from general to specific: presentation defaults, the master's text
    // styles, the master's placeholder, the layout's placeholder. That order has to be kept when a
    // source is added.
    PptxTextChain chain;
    if (ctx.presentation)
      if (const PptxNode* def = ctx.presentation->root.child("defaultTextStyle")) chain.listStyles.push_back(def);
    // Only placeholders take the master's title, body or other style; a plain text box starts from
    // the presentation defaults.
    if (ctx.master && !ph.type.isEmpty())
      if (const PptxNode* styles = ctx.master->root.child("txStyles")) {
        const char* which = (ph.type == "title" || ph.type == "ctrTitle")                     ? "titleStyle"
                            : (ph.type == "dt" || ph.type == "ftr" || ph.type == "sldNum") ? "otherStyle"
                                                                                            : "bodyStyle";
        if (const PptxNode* s = styles->child(which)) chain.listStyles.push_back(s);
      }
    for (const PptxNode* inherited : {ph.masterShape, ph.layoutShape})
      if (const PptxNode* body = inherited ? inherited->child("txBody") : nullptr)
        chain.listStyles.push_back(body->child("lstStyle"));
    chain.ownListStyle = txBody->child("lstStyle");
    for (const PptxNode* source : {ph.masterShape, ph.layoutShape, &shape})
      if (const PptxNode* body = source ? source->child("txBody") : nullptr)
        chain.bodyProps.push_back(body->child("bodyPr"));
    if (const PptxNode* ref = style ? style->child("fontRef") : nullptr) {
      const QColor colour = firstColour(ctx, ref);
      if (colour.isValid()) chain.textColour = colour;
    }
    QRectF text = textBox(geometry, box);
    // A separate text rectangle, in the same coordinates as the shape's box, replaces the inset
    // worked out from the preset.
    if (const PptxNode* txXfrm = shape.child("txXfrm")) {
      const QRectF r = xfrmRect(txXfrm, transform);
      if (r.width() > 0 && r.height() > 0) text = r;
    }
    drawTextBody(ctx, &painter, txBody, text, chain);
  }
  painter.restore();
}

// Draws the picture clipped to its geometry, then the outline. Without a box, a blip or a readable
// image it draws nothing, not even the outline.
void drawPicture(PptxContext& ctx, QPainter& painter, const PptxNode& pic, const PptxPart& owner,
                 const QTransform& transform) {
  const Placeholder ph = resolvePlaceholder(ctx, placeholderOf(pic), owner);
  const PptxNode* xfrm = shapeXfrm(&pic);
  if (!xfrm || !xfrm->child("off")) xfrm = shapeXfrm(ph.layoutShape);
  const QRectF box = xfrmRect(xfrm, transform);
  if (!(box.width() > 0 && box.height() > 0)) return;
  const PptxNode* blipFill = pic.child("blipFill");
  const PptxNode* blip = blipFill ? blipFill->child("blip") : nullptr;
  if (!blip) return;
  const QImage image = ctx.package->picture(owner, blip->attr("r:embed"));
  if (image.isNull()) return;
  QRectF source(0, 0, image.width(), image.height());
  if (const PptxNode* src = blipFill->child("srcRect")) {
    // A crop that leaves no area is ignored and the whole image is used.
    const QRectF crop = cropRect(*src, image.size());
    if (crop.width() > 0 && crop.height() > 0) source = crop;
  }
  // xfrm can't be null here: a null one gives an empty box, and that has already returned.
  const double rot = xfrm->num("rot", 0) / 60000;
  const bool flipH = flagAttr(xfrm, "flipH").value_or(false);
  const bool flipV = flagAttr(xfrm, "flipV").value_or(false);
  const QPointF c = box.center();
  painter.save();
  // Painter calls act on the drawing in reverse order: the centre moves to the origin, then come
  // flip, rotation and the move back. One saved state is enough, since there is no text to keep
  // unmirrored.
  painter.translate(c);
  painter.rotate(rot);
  painter.scale(flipH ? -1 : 1, flipV ? -1 : 1);
  painter.translate(-c);
  // 100000 is fully opaque, 50000 half. It is set outside the inner save, so the outline fades
  // with the picture.
  if (const PptxNode* alpha = blip->child("alphaModFix")) painter.setOpacity(alpha->num("amt", 100000) / 100000);
  const PptxNode* spPr = pic.child("spPr");
  const QPainterPath path = shapePath(ctx, spPr, box);
  // Confines the clip to the image; otherwise the outer half of the outline's width would be cut
  // off.
  painter.save();
  painter.setClipPath(path, Qt::IntersectClip);
  painter.drawImage(box, image, source);
  painter.restore();
  const Outline outline = readOutline(ctx, spPr, pic.child("style"), nullptr);
  if (outline.present) painter.strokePath(path, outlinePen(ctx, outline));
  painter.restore();
}

void drawFrame(PptxContext& ctx, QPainter& painter, const PptxNode& frame, const PptxPart& owner,
               const QTransform& transform) {
  const PptxNode* xfrm = frame.child("xfrm");
  const QRectF box = xfrmRect(xfrm, transform);
  const PptxNode* data = frame.find("graphic/graphicData");
  if (!data) return;
  if (const PptxNode* tbl = data->child("tbl")) {
    // drawTable leaves its last edge pen set on the painter, which must not reach the shapes drawn
    // next.
    painter.save();
    drawTable(ctx, painter, *tbl, box, owner);
    painter.restore();
    return;
  }
  if (!data->child("relIds")) return;  // charts and embedded objects draw nothing
  // A SmartArt diagram: its drawing's shapes at the frame's offset.
  const PptxNode* off = xfrm ? xfrm->child("off") : nullptr;
  const PptxPart* drawing = ctx.package->related(owner, "/diagramDrawing");
  const PptxNode* tree = drawing ? drawing->root.child("spTree") : nullptr;
  if (!off || !tree) return;
  // The drawing's shapes are placed relative to the frame, so the offset is added in EMU before
  // the outer transform. A frame at x 914400 puts a shape at 457200 to 1371600. The drawing is
  // passed on as owner so that its own picture ids resolve.
  const QTransform inner = QTransform::fromTranslate(off->num("x", 0), off->num("y", 0)) * transform;
  drawShapeTree(ctx, painter, *tree, *drawing, inner, false);
}

// The move and scale from child to parent coordinates go into the transform handed down; rotation
// and flips go into the painter, where those of nested groups add up.
void drawGroup(PptxContext& ctx, QPainter& painter, const PptxNode& group, const PptxPart& owner,
               const QTransform& transform, bool inherited) {
  painter.save();
  const PptxNode* xfrm = group.find("grpSpPr/xfrm");
  if (!xfrm) {
    drawShapeTree(ctx, painter, group, owner, transform, inherited);
    painter.restore();
    return;
  }
  QTransform inner = transform;
  const PptxNode* off = xfrm->child("off");
  const PptxNode* ext = xfrm->child("ext");
  const PptxNode* chOff = xfrm->child("chOff");
  const PptxNode* chExt = xfrm->child("chExt");
  if (off && ext && chOff && chExt) {
    const double cw = chExt->num("cx", 0), ch = chExt->num("cy", 0);
    // A child extent of zero keeps the scale at 1 instead of dividing by zero.
    const double sx = cw > 0 ? ext->num("cx", 0) / cw : 1, sy = ch > 0 ? ext->num("cy", 0) / ch : 1;
    // The last call acts first: subtract chOff, scale, add off. With chOff 1000, chExt 2000, off
    // 5000 and ext 4000, a child at 1500 lands at (1500 - 1000) * 2 + 5000 = 6000.
    QTransform child;
    child.translate(off->num("x", 0), off->num("y", 0));
    child.scale(sx, sy);
    child.translate(-chOff->num("x", 0), -chOff->num("y", 0));
    inner = child * transform;
  }
  const double rot = xfrm->num("rot", 0) / 60000;
  const bool flipH = flagAttr(xfrm, "flipH").value_or(false);
  const bool flipV = flagAttr(xfrm, "flipV").value_or(false);
  if (rot != 0 || flipH || flipV) {
    // The group's own box is in its parent's coordinates, so the centre is mapped with the outer
    // transform, not with inner.
    const QPointF c = xfrmRect(xfrm, transform).center();
    painter.translate(c);
    painter.rotate(rot);
    painter.scale(flipH ? -1 : 1, flipV ? -1 : 1);
    painter.translate(-c);
  }
  drawShapeTree(ctx, painter, group, owner, inner, inherited);
  painter.restore();
}

}  // namespace

// Keeps "not stated" apart from "false", so callers choose their own default. Any value other than
// "1" or "true" reads as false.
std::optional<bool> flagAttr(const PptxNode* node, const QString& name) {
  if (!node || !node->has(name)) return std::nullopt;
  const QString v = node->attr(name);
  return v == "1" || v == "true";
}

// Fills a triangle as long as it is wide, three line widths but at least 6 pixels. With the tip at
// (100, 0), a start at (0, 0) and size 6, its other corners are (94, 3) and (94, -3).
void drawArrowHead(const PptxContext& ctx, QPainter& painter, double widthEmu, const QColor& colour,
                   const QPointF& tip, const QPointF& from) {
  const QPointF d = tip - from;
  const double length = std::hypot(d.x(), d.y());
  // So short a line has no usable direction, and a length of zero would divide by zero below.
  if (length < 1) return;
  const double s = std::max(widthEmu * ctx.scale * 3, 6.0);
  const QPointF u = d / length;
  const QPointF base = tip - s * u;
  const QPointF side(-0.5 * s * u.y(), 0.5 * s * u.x());
  QPainterPath triangle(tip);
  triangle.lineTo(base + side);
  triangle.lineTo(base - side);
  triangle.closeSubpath();
  painter.fillPath(triangle, colour.isValid() ? colour : QColor(Qt::black));
}

// Draws in document order, so later nodes cover earlier ones. With inherited set, placeholder
// shapes and pictures are skipped: they only lend their properties to the slide's shapes, and
// drawing them would show their prompt text.
void drawShapeTree(PptxContext& ctx, QPainter& painter, const PptxNode& tree, const PptxPart& owner,
                   const QTransform& transform, bool inherited) {
  for (const PptxNode& node : tree.children) {
    // Tested before each node at every depth, so that nested groups also unwind soon after
    // quitting starts.
    if (pptxQuitting) return;
    if (node.name == "AlternateContent") {
      // The fallback is what a reader without the extension shows.
      const PptxNode* branch = node.child("Fallback");
      // Choice is used only when there is no Fallback element at all; an empty Fallback still wins
      // and draws nothing.
      if (!branch) branch = node.child("Choice");
      if (branch) drawShapeTree(ctx, painter, *branch, owner, transform, inherited);
    } else if (node.name == "grpSp") {
      drawGroup(ctx, painter, node, owner, transform, inherited);
    } else if (node.name == "sp" || node.name == "cxnSp") {
      if (!(inherited && placeholderOf(node))) drawShape(ctx, painter, node, owner, transform);
    } else if (node.name == "pic") {
      if (!(inherited && placeholderOf(node))) drawPicture(ctx, painter, node, owner, transform);
    } else if (node.name == "graphicFrame") {
      drawFrame(ctx, painter, node, owner, transform);
    }
  }
}

}  // namespace brv::presentation
