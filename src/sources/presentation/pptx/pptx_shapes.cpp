// The shape trees of master, layout and slide: shapes with their boxes
// (inherited from placeholders when the slide leaves them out), geometry,
// fills, outlines and text; pictures; groups; tables in graphic frames.
#include <QPainter>
#include <QtMath>

#include "sources/presentation/pptx/pptx_context.h"
#include "sources/presentation/pptx/pptx_render.h"

namespace brv::presentation {

namespace {

struct Placeholder {
  QString type;
  QString idx;
  bool present = false;
};

Placeholder placeholderOf(const PptxNode& shape) {
  for (const char* holder : {"nvSpPr", "nvPicPr", "nvGraphicFramePr", "nvGrpSpPr"})
    if (const PptxNode* nv = shape.child(holder))
      if (const PptxNode* ph = nv->find("nvPr/ph")) return {ph->attr("type"), ph->attr("idx"), true};
  return {};
}

// The matching placeholder shape of an inherited tree: same idx, else same
// type (a missing type counts as "body").
const PptxNode* matchingPlaceholder(const PptxPart* part, const Placeholder& ph) {
  if (!part) return nullptr;
  const PptxNode* tree = part->root.find("cSld/spTree");
  if (!tree) return nullptr;
  const QString type = ph.type.isEmpty() ? "body" : ph.type;
  const PptxNode* byType = nullptr;
  for (const PptxNode& s : tree->children) {
    const Placeholder other = placeholderOf(s);
    if (!other.present) continue;
    if (!ph.idx.isEmpty() && other.idx == ph.idx) return &s;
    const QString otherType = other.type.isEmpty() ? "body" : other.type;
    const bool same = otherType == type || (type == "ctrTitle" && otherType == "title") ||
                      (type == "subTitle" && otherType == "body");
    if (!byType && same) byType = &s;
  }
  return byType;
}

// The shape's sources in inheritance order: itself, its layout placeholder,
// the master's.
std::vector<const PptxNode*> chainOf(PptxContext& ctx, const PptxNode& shape, const PptxPart& owner) {
  std::vector<const PptxNode*> chain{&shape};
  const Placeholder ph = placeholderOf(shape);
  if (!ph.present) return chain;
  if (&owner == ctx.slide) {
    if (const PptxNode* l = matchingPlaceholder(ctx.layout, ph)) chain.push_back(l);
    if (const PptxNode* m = matchingPlaceholder(ctx.master, ph)) chain.push_back(m);
  } else if (&owner == ctx.layout) {
    if (const PptxNode* m = matchingPlaceholder(ctx.master, ph)) chain.push_back(m);
  }
  return chain;
}

const PptxNode* propsOf(const PptxNode& shape) {
  if (const PptxNode* p = shape.child("spPr")) return p;
  return shape.child("grpSpPr");
}

struct Box {
  QRectF rect;  // EMU
  double rotation = 0;
  bool flipH = false, flipV = false;
  bool found = false;
};

Box boxOf(const std::vector<const PptxNode*>& chain) {
  for (const PptxNode* s : chain) {
    const PptxNode* props = propsOf(*s);
    const PptxNode* xfrm = props ? props->child("xfrm") : s->child("xfrm");
    if (!xfrm) continue;
    const PptxNode* off = xfrm->child("off");
    const PptxNode* ext = xfrm->child("ext");
    if (!off || !ext) continue;
    Box b;
    b.rect = QRectF(off->num("x", 0), off->num("y", 0), ext->num("cx", 0), ext->num("cy", 0));
    b.rotation = xfrm->num("rot", 0) / 60000;
    b.flipH = xfrm->attr("flipH") == "1" || xfrm->attr("flipH") == "true";
    b.flipV = xfrm->attr("flipV") == "1" || xfrm->attr("flipV") == "true";
    b.found = true;
    return b;
  }
  return {};
}

// Rotation and flips about the box's centre, on the painter.
void orient(QPainter& painter, const QRectF& box, const Box& b) {
  if (b.rotation == 0 && !b.flipH && !b.flipV) return;
  const QPointF c = box.center();
  painter.translate(c);
  painter.rotate(b.rotation);
  painter.scale(b.flipH ? -1 : 1, b.flipV ? -1 : 1);
  painter.translate(-c);
}

const PptxNode* styleRef(const PptxNode& shape, const char* name) {
  const PptxNode* style = shape.child("style");
  return style ? style->child(name) : nullptr;
}

void strokeOutline(PptxContext& ctx, QPainter& painter, const QPainterPath& path,
                   const std::vector<const PptxNode*>& chain, const PptxPart& owner) {
  const PptxNode* ln = nullptr;
  for (const PptxNode* s : chain)
    if (const PptxNode* props = propsOf(*s))
      if ((ln = props->child("ln"))) break;
  QColor colour;
  double width = 12700;
  bool none = false;
  if (const PptxNode* ref = styleRef(*chain.front(), "lnRef")) {
    const QColor ph = firstColour(ctx, ref);
    const int idx = static_cast<int>(ref->num("idx", 0));
    if (idx > 0 && ctx.fmtScheme)
      if (const PptxNode* list = ctx.fmtScheme->child("lnStyleLst")) {
        int n = 0;
        for (const PptxNode& style : list->children)
          if (++n == idx) {
            width = style.num("w", width);
            const PptxFill f = readShapeFill(ctx, &style, owner, ph);
            if (f.kind == PptxFill::Solid) colour = f.colour;
          }
      }
  }
  if (ln) {
    width = ln->num("w", width);
    const PptxFill f = readShapeFill(ctx, ln, owner, QColor());
    if (f.kind == PptxFill::None) none = true;
    if (f.kind == PptxFill::Solid || f.kind == PptxFill::Gradient)
      colour = f.kind == PptxFill::Solid ? f.colour : f.stops.first().second;
  }
  if (none || !colour.isValid()) return;
  QPen pen(colour, std::max(width * ctx.scale, 0.5));
  pen.setJoinStyle(Qt::MiterJoin);
  if (ln) {
    if (const PptxNode* dash = ln->child("prstDash")) {
      const QString d = dash->attr("val");
      if (d == "dash" || d == "lgDash" || d == "sysDash") pen.setStyle(Qt::DashLine);
      else if (d == "dot" || d == "sysDot") pen.setStyle(Qt::DotLine);
      else if (d == "dashDot" || d == "lgDashDot" || d == "sysDashDot") pen.setStyle(Qt::DashDotLine);
    }
    if (ln->attr("cap") == "rnd") pen.setCapStyle(Qt::RoundCap);
    else if (ln->attr("cap") == "sq") pen.setCapStyle(Qt::SquareCap);
    else pen.setCapStyle(Qt::FlatCap);
    if (ln->child("round")) pen.setJoinStyle(Qt::RoundJoin);
    else if (ln->child("bevel")) pen.setJoinStyle(Qt::BevelJoin);
  }
  painter.strokePath(path, pen);
}

QPainterPath geometryOf(const std::vector<const PptxNode*>& chain, const QRectF& box) {
  for (const PptxNode* s : chain)
    if (const PptxNode* props = propsOf(*s)) {
      if (const PptxNode* prst = props->child("prstGeom"))
        return presetPath(prst->attr("prst"), box, prst);
      if (const PptxNode* cust = props->child("custGeom")) return customPath(*cust, box);
    }
  QPainterPath path;
  path.addRect(box);
  return path;
}

void drawShape(PptxContext& ctx, QPainter& painter, const PptxNode& shape, const PptxPart& owner,
               const QTransform& transform) {
  const std::vector<const PptxNode*> chain = chainOf(ctx, shape, owner);
  const Box b = boxOf(chain);
  if (!b.found) return;
  const QRectF box = transform.mapRect(b.rect);
  painter.save();
  orient(painter, box, b);
  const QPainterPath path = geometryOf(chain, box);
  PptxFill fill;
  for (const PptxNode* s : chain) {
    fill = readShapeFill(ctx, propsOf(*s), owner, QColor());
    if (fill.kind != PptxFill::Unset) break;
  }
  if (fill.kind == PptxFill::Unset)
    if (const PptxNode* ref = styleRef(shape, "fillRef")) {
      const int idx = static_cast<int>(ref->num("idx", 0));
      const QColor ph = firstColour(ctx, ref);
      fill = idx > 1000 ? styleFill(ctx, "bgFillStyleLst", idx - 1000, ph, owner)
                        : styleFill(ctx, "fillStyleLst", idx, ph, owner);
    }
  paintFill(painter, path, box, fill);
  strokeOutline(ctx, painter, path, chain, owner);
  // The text: the shape's own body, else an inherited one's is not drawn
  // (placeholder prompts are never shown).
  if (const PptxNode* body = shape.child("txBody")) {
    PptxTextStyle style;
    style.lstStyle = body->child("lstStyle");
    style.placeholderType = placeholderOf(shape).present
                                ? (placeholderOf(shape).type.isEmpty() ? QString("body")
                                                                       : placeholderOf(shape).type)
                                : QString();
    if (const PptxNode* ref = styleRef(shape, "fontRef")) style.fontRef = firstColour(ctx, ref);
    // Body properties the slide leaves out come from the placeholder.
    drawTextBody(ctx, painter, *body, box, owner, style);
  }
  painter.restore();
}

void drawPicture(PptxContext& ctx, QPainter& painter, const PptxNode& pic, const PptxPart& owner,
                 const QTransform& transform) {
  const std::vector<const PptxNode*> chain = chainOf(ctx, pic, owner);
  const Box b = boxOf(chain);
  const PptxNode* blipFill = pic.child("blipFill");
  const PptxNode* blip = blipFill ? blipFill->child("blip") : nullptr;
  if (!b.found || !blip) return;
  QImage image = ctx.package->picture(owner, blip->attr("r:embed"));
  if (image.isNull()) return;
  QRectF source(0, 0, image.width(), image.height());
  if (const PptxNode* src = blipFill->child("srcRect")) {
    const double l = src->num("l", 0) / 100000, t = src->num("t", 0) / 100000;
    const double r = src->num("r", 0) / 100000, bo = src->num("b", 0) / 100000;
    source = QRectF(l * image.width(), t * image.height(), (1 - l - r) * image.width(),
                    (1 - t - bo) * image.height());
  }
  const QRectF box = transform.mapRect(b.rect);
  painter.save();
  orient(painter, box, b);
  for (const PptxNode& m : blip->children)
    if (m.name == "alphaModFix") painter.setOpacity(std::clamp(m.num("amt", 100000) / 100000, 0.0, 1.0));
  const QPainterPath path = geometryOf(chain, box);
  painter.setClipPath(path, Qt::IntersectClip);
  painter.drawImage(box, image, source);
  painter.setClipping(false);
  strokeOutline(ctx, painter, path, chain, owner);
  painter.restore();
}

void drawFrame(PptxContext& ctx, QPainter& painter, const PptxNode& frame, const PptxPart& owner,
               const QTransform& transform) {
  const PptxNode* tbl = frame.find("graphic/graphicData/tbl");
  const Box b = boxOf({&frame});
  if (!tbl || !b.found) return;
  drawTable(ctx, painter, *tbl, transform.mapRect(b.rect), owner);
}

}  // namespace

void drawShapeTree(PptxContext& ctx, QPainter& painter, const PptxNode& tree, const PptxPart& owner,
                   const QTransform& transform, bool inherited) {
  for (const PptxNode& node : tree.children) {
    if (pptxQuitting) return;
    const PptxNode* shape = &node;
    if (node.name == "AlternateContent") {
      // The fallback is what a reader without the extension shows.
      shape = node.child("Fallback");
      if (!shape) continue;
      drawShapeTree(ctx, painter, *shape, owner, transform, inherited);
      continue;
    }
    if (inherited && placeholderOf(*shape).present) continue;
    if (shape->name == "sp" || shape->name == "cxnSp") {
      drawShape(ctx, painter, *shape, owner, transform);
    } else if (shape->name == "pic") {
      drawPicture(ctx, painter, *shape, owner, transform);
    } else if (shape->name == "graphicFrame") {
      drawFrame(ctx, painter, *shape, owner, transform);
    } else if (shape->name == "grpSp") {
      const PptxNode* xfrm = shape->find("grpSpPr/xfrm");
      QTransform inner = transform;
      if (xfrm && xfrm->child("off") && xfrm->child("ext") && xfrm->child("chOff") && xfrm->child("chExt")) {
        const PptxNode& off = *xfrm->child("off");
        const PptxNode& ext = *xfrm->child("ext");
        const PptxNode& chOff = *xfrm->child("chOff");
        const PptxNode& chExt = *xfrm->child("chExt");
        const double cw = chExt.num("cx", 0), ch = chExt.num("cy", 0);
        const double sx = cw > 0 ? ext.num("cx", 0) / cw : 1, sy = ch > 0 ? ext.num("cy", 0) / ch : 1;
        QTransform group;
        group.translate(off.num("x", 0), off.num("y", 0));
        group.scale(sx, sy);
        group.translate(-chOff.num("x", 0), -chOff.num("y", 0));
        inner = group * transform;
      }
      drawShapeTree(ctx, painter, *shape, owner, inner, inherited);
    }
  }
}

}  // namespace brv::presentation
