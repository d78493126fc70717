// Shape outlines: the preset shapes as paths in their box and the custom
// geometry's own paths.
#include <QPolygonF>
#include <QtMath>
#include <initializer_list>
#include <vector>

#include "sources/presentation/pptx/pptx_context.h"

namespace brv::presentation {

namespace {

// Only literal formulas are read: "val 25000" gives 25000, and another kind of formula is passed
// over. Without a usable entry, or without a geometry at all, the preset's default applies. The
// value is not clamped to a range.
double adjustValue(const PptxNode* geom, const QString& name, double fallback) {
  const PptxNode* list = geom ? geom->child("avLst") : nullptr;
  if (!list) return fallback;
  for (const PptxNode& gd : list->children) {
    if (gd.attr("name") != name) continue;
    const QString fmla = gd.attr("fmla");
    if (!fmla.startsWith("val ")) continue;
    return fmla.mid(4).toDouble();
  }
  return fallback;
}

// A closed polygon of points given as fractions of the box.
QPainterPath polygon(const QRectF& box, std::initializer_list<QPointF> points) {
  QPolygonF poly;
  for (const QPointF& p : points)
    poly << QPointF(box.x() + p.x() * box.width(), box.y() + p.y() * box.height());
  QPainterPath path;
  path.addPolygon(poly);
  // addPolygon leaves the outline open unless the last point repeats the first, so the closing
  // edge is added here; a stroke would lack it otherwise.
  path.closeSubpath();
  return path;
}

}  // namespace

QPainterPath presetPath(const QString& preset, const QRectF& box, const PptxNode* geom) {
  const double w = box.width(), h = box.height();
  // Adjustments are measured against the shorter side, so corners and slants keep their proportion
  // in a long box: the default roundRect of 300 x 100 gets a radius of 16.7 pixels.
  const double m = std::min(w, h);
  const auto adj = [&](double fallback) { return adjustValue(geom, "adj", fallback) / 100000; };
  QPainterPath path;
  if (preset == "ellipse" || preset == "flowChartConnector") {
    path.addEllipse(box);
  } else if (preset == "roundRect" || preset == "flowChartAlternateProcess") {
    const double r = m * adj(16667);
    path.addRoundedRect(box, r, r);
  } else if (preset == "flowChartTerminator") {
    // Half the shorter side as the radius makes the two short ends semicircles.
    path.addRoundedRect(box, m * 0.5, m * 0.5);
  } else if (preset == "line" || preset == "straightConnector1" ||
             preset.startsWith("bentConnector") || preset.startsWith("curvedConnector")) {
    // Straight, bent and curved connectors all become the diagonal from the top left to the bottom
    // right, an open path without area.
    path.moveTo(box.topLeft());
    path.lineTo(box.bottomRight());
  } else if (preset == "triangle" || preset == "flowChartExtract") {
    const double a = adj(50000);
    path = polygon(box, {{a, 0}, {1, 1}, {0, 1}});
  } else if (preset == "rtTriangle") {
    path = polygon(box, {{0, 0}, {1, 1}, {0, 1}});
  } else if (preset == "diamond" || preset == "flowChartDecision") {
    path = polygon(box, {{0.5, 0}, {1, 0.5}, {0.5, 1}, {0, 0.5}});
  } else if (preset == "parallelogram" || preset == "flowChartInputOutput") {
    // polygon() takes fractions, so the pixel offset is divided by the width: in a 200 x 100 box
    // 25 pixels become 0.125. A box without width would divide by zero, hence the test.
    const double a = w > 0 ? m * adj(25000) / w : 0;
    path = polygon(box, {{a, 0}, {1, 0}, {1 - a, 1}, {0, 1}});
  } else if (preset == "trapezoid") {
    const double a = w > 0 ? m * adj(25000) / w : 0;
    path = polygon(box, {{a, 0}, {1 - a, 0}, {1, 1}, {0, 1}});
  } else if (preset == "pentagon") {
    path = polygon(box, {{0.5, 0}, {1, 0.38}, {0.81, 1}, {0.19, 1}, {0, 0.38}});
  } else if (preset == "hexagon") {
    const double a = w > 0 ? m * adj(25000) / w : 0;
    path = polygon(box, {{a, 0}, {1 - a, 0}, {1, 0.5}, {1 - a, 1}, {a, 1}, {0, 0.5}});
  } else if (preset == "octagon") {
    const double c = m * adj(29289);
    // One pixel length gives two fractions, one for each axis, so the corners are cut at 45
    // degrees even when the box is not square.
    const double ax = w > 0 ? c / w : 0, ay = h > 0 ? c / h : 0;
    path = polygon(box, {{ax, 0}, {1 - ax, 0}, {1, ay}, {1, 1 - ay}, {1 - ax, 1}, {ax, 1},
                         {0, 1 - ay}, {0, ay}});
  } else if (preset == "plus" || preset == "mathPlus") {
    const double c = m * adj(25000);
    const double ax = w > 0 ? c / w : 0, ay = h > 0 ? c / h : 0;
    path = polygon(box, {{ax, 0}, {1 - ax, 0}, {1 - ax, ay}, {1, ay}, {1, 1 - ay}, {1 - ax, 1 - ay},
                         {1 - ax, 1}, {ax, 1}, {ax, 1 - ay}, {0, 1 - ay}, {0, ay}, {ax, ay}});
  } else if (preset == "homePlate") {
    const double a = w > 0 ? m * adj(50000) / w : 0;
    path = polygon(box, {{0, 0}, {1 - a, 0}, {1, 0.5}, {1 - a, 1}, {0, 1}});
  } else if (preset == "chevron") {
    // The notch on the left is as deep as the point on the right, so both edges run parallel.
    const double a = w > 0 ? m * adj(50000) / w : 0;
    path = polygon(box, {{0, 0}, {1 - a, 0}, {1, 0.5}, {1 - a, 1}, {0, 1}, {a, 0.5}});
  } else if (preset == "rightArrow" || preset == "leftArrow" || preset == "upArrow" ||
             preset == "downArrow") {
    // The first adjustment is the shaft's thickness across the arrow, the second the head's length
    // against the shorter side. With both at 50000 in a 200 x 100 box, a right arrow's shaft runs
    // from 0.25 to 0.75 of the height and its head takes the last 50 pixels.
    const double n = (1 - adjustValue(geom, "adj1", 50000) / 100000) / 2;
    const double head = m * adjustValue(geom, "adj2", 50000) / 100000;
    const double hx = w > 0 ? head / w : 0, hy = h > 0 ? head / h : 0;
    if (preset == "rightArrow")
      path = polygon(box, {{0, n}, {1 - hx, n}, {1 - hx, 0}, {1, 0.5}, {1 - hx, 1}, {1 - hx, 1 - n}, {0, 1 - n}});
    else if (preset == "leftArrow")
      path = polygon(box, {{1, n}, {hx, n}, {hx, 0}, {0, 0.5}, {hx, 1}, {hx, 1 - n}, {1, 1 - n}});
    else if (preset == "downArrow")
      path = polygon(box, {{n, 0}, {1 - n, 0}, {1 - n, 1 - hy}, {1, 1 - hy}, {0.5, 1}, {0, 1 - hy}, {n, 1 - hy}});
    else
      path = polygon(box, {{n, 1}, {1 - n, 1}, {1 - n, hy}, {1, hy}, {0.5, 0}, {0, hy}, {n, hy}});
  } else if (preset.startsWith("star") && preset.size() > 4 && preset.mid(4).toInt() >= 3 &&
             preset.mid(4).toInt() <= 32) {
    const int n = preset.mid(4).toInt();
    // The inner radius as a share of the outer one. Only star4 follows its adjustment: the default
    // 12500 gives 0.25.
    const double k = preset == "star5" ? 0.382 : preset == "star4" ? adjustValue(geom, "adj", 12500) / 50000 : 0.5;
    QPolygonF poly;
    const QPointF c = box.center();
    for (int i = 0; i < 2 * n; ++i) {
      // Corners alternate between outer and inner radius, starting at the top and going clockwise
      // in steps of 180/n degrees, 36 for star5. Scaling by half the width and half the height
      // stretches the star with its box.
      const double a = i * M_PI / n - M_PI / 2;
      const double r = (i % 2 == 0) ? 1.0 : k;
      poly << QPointF(c.x() + std::cos(a) * r * w / 2, c.y() + std::sin(a) * r * h / 2);
    }
    path.addPolygon(poly);
    path.closeSubpath();
  } else if (preset == "donut") {
    const double d = m * adj(25000);
    path.addEllipse(box);
    path.addEllipse(box.adjusted(d, d, -d, -d));
    // Under the odd-even rule the inner ellipse is a hole; a 100 pixel square gets a ring 25
    // pixels thick by default.
    path.setFillRule(Qt::OddEvenFill);
  } else {
    // A preset not handled above is drawn as its plain box.
    path.addRect(box);
  }
  return path;
}

QPainterPath customPath(const PptxNode& custGeom, const QRectF& box, double scale) {
  QPainterPath out;
  const PptxNode* list = custGeom.child("pathLst");
  if (!list) return out;
  for (const PptxNode& p : list->children) {
    if (p.name != "path") continue;
    const double pw = p.num("w", 0), ph = p.num("h", 0);
    // Each axis is scaled by itself: a path 100 wide in a 200 pixel box doubles its x values, and
    // an axis without a size falls back to the EMU scale. All the paths are gathered into one
    // outline.
    const double sx = pw > 0 ? box.width() / pw : scale, sy = ph > 0 ? box.height() / ph : scale;
    for (const PptxNode& cmd : p.children) {
      std::vector<QPointF> pts;
      for (const PptxNode& pt : cmd.children)
        if (pt.name == "pt") pts.emplace_back(box.x() + pt.num("x", 0) * sx, box.y() + pt.num("y", 0) * sy);
      // A command with fewer points than it needs is skipped, which also keeps the pts indexes
      // below in range.
      if (cmd.name == "moveTo" && !pts.empty()) {
        out.moveTo(pts[0]);
      } else if (cmd.name == "lnTo" && !pts.empty()) {
        out.lineTo(pts[0]);
      } else if (cmd.name == "cubicBezTo" && pts.size() >= 3) {
        out.cubicTo(pts[0], pts[1], pts[2]);
      } else if (cmd.name == "quadBezTo" && pts.size() >= 2) {
        out.quadTo(pts[0], pts[1]);
      } else if (cmd.name == "close") {
        out.closeSubpath();
      } else if (cmd.name == "arcTo") {
        const double rx = cmd.num("wR", 0) * sx, ry = cmd.num("hR", 0) * sy;
        const double a = cmd.num("stAng", 0) / 60000;
        const QPointF now = out.currentPosition();
        // An arc starts at the current point, which lies on the ellipse at the start angle, so the
        // centre is found backwards from it: from (100, 50) with both radii 50 and angle 0 it is
        // (50, 50).
        const QPointF centre(now.x() - rx * std::cos(qDegreesToRadians(a)), now.y() - ry * std::sin(qDegreesToRadians(a)));
        // Qt counts angles counterclockwise and the file clockwise, so both signs are turned. In
        // that example a swing of 5400000 becomes -90 and ends at (50, 100).
        out.arcTo(QRectF(centre.x() - rx, centre.y() - ry, 2 * rx, 2 * ry), -a, -cmd.num("swAng", 0) / 60000);
      }
    }
  }
  return out;
}

}  // namespace brv::presentation
