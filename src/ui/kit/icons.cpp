/*
 * Draws each icon as vector shapes on a 16 by 16 grid, so one description serves any size.
 * drawIcon looks the name up in a table of drawing functions, fits a centred square into the
 * rectangle and hands the function a Ctx that turns grid units into painter coordinates. icon()
 * runs the same path on a pixmap, and iconNames() lists the table's keys. A drawing function sets
 * its own pen and brush before it draws, because drawIcon sets neither on the painter.
 */
#include "ui/kit/icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <cmath>
#include <functional>
#include <map>

#include "ui/kit/theme.h"

namespace brv {

namespace {

// One icon's drawing context: the square, its unit and the default pen.
struct Ctx {
  QPainter& p;
  QPointF o;
  // Side of the square in painter coordinates; sizes written as a fraction of the icon multiply
  // this.
  double s;
  // One grid unit, a sixteenth of the side.
  double u;
  QColor colour;
  QPen pen;

  QPointF pt(double a, double b) const { return o + QPointF(a * u, b * u); }
  // The corner is in grid units but the width and height are in painter coordinates, so callers
  // scale those themselves: 12 * u, or 0.75 * s for the same length.
  QRectF rect(double a, double b, double w, double h) const {
    return QRectF(pt(a, b), QSizeF(w, h));
  }
  // Outline mode: what follows is drawn with the default pen and left unfilled, until fill() or a
  // direct pen or brush call changes it.
  void stroke() {
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
  }
  // Solid mode: no outline, so a line drawn after this without a new pen would not show.
  void fill() {
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
  }
  void line(double a, double b, double c, double d) { p.drawLine(pt(a, b), pt(c, d)); }
  void poly(std::initializer_list<QPointF> units) {
    QPolygonF polygon;
    for (const QPointF& q : units) polygon << pt(q.x(), q.y());
    p.drawPolygon(polygon);
  }
  // The centre is in grid units, the radius in painter coordinates.
  void disc(double cx, double cy, double r) { p.drawEllipse(pt(cx, cy), r, r); }
  // Keeps the default pen's width but trades its round caps and joins for square and bevelled
  // ones.
  QPen penOf(const QColor& c) const {
    QPen other = pen;
    other.setColor(c);
    other.setCapStyle(Qt::SquareCap);
    other.setJoinStyle(Qt::BevelJoin);
    return other;
  }
};

// Leaves the painter in solid mode, so the callers switch to stroke() before they add arcs or
// lines.
void speakerBody(Ctx& c) {
  c.fill();
  c.poly({{2, 6}, {5, 6}, {9, 2.5}, {9, 13.5}, {5, 10}, {2, 10}});
}

// Two lines from the point (x, y), one to each end; which way the ends lie decides whether the
// corner points outwards or inwards.
void corner(Ctx& c, double x, double y, double ax, double ay, double bx, double by) {
  c.line(x, y, ax, ay);
  c.line(x, y, bx, by);
}

// `arcX` alone moves the shackle over a fixed body. The body spans 3 to about 12.9; from 4.5 the
// shackle ends near 11.5 and sits centred, from 7 it ends near 14 and hangs over the right side,
// which reads as open.
void lockShape(Ctx& c, const QColor& colour, double arcX) {
  c.p.setPen(c.penOf(colour));
  c.p.setBrush(Qt::NoBrush);
  // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock, so this is
  // the upper half of the ellipse.
  c.p.drawArc(c.rect(arcX, 2, 0.44 * c.s, 0.5 * c.s), 0, 180 * 16);
  c.p.setPen(Qt::NoPen);
  c.p.setBrush(colour);
  c.p.drawRoundedRect(c.rect(3, 7, 0.62 * c.s, 0.5 * c.s), 1, 1);
}

using Draw = std::function<void(Ctx&)>;

// Built on the first call and kept for the rest of the program. The map orders its keys, which
// gives iconNames() a stable, sorted order.
const std::map<QString, Draw>& table() {
  static const std::map<QString, Draw> icons = {
      {"gear",
       [](Ctx& c) {
         c.fill();
         QPainterPath teeth;
         const QPointF centre = c.pt(8, 8);
         // Eight teeth, 45 degrees apart. The sine is negated because y grows downwards: i = 2
         // gives the tooth straight above the centre.
         for (int i = 0; i < 8; ++i) {
           const double a = i * M_PI / 4;
           teeth.addEllipse(centre + QPointF(std::cos(a), -std::sin(a)) * 0.36 * c.s, 0.09 * c.s,
                            0.09 * c.s);
         }
         // Neighbouring teeth are about 0.28 s apart and 0.18 s wide, so they do not touch; were
         // they enlarged until they overlap, this rule would keep the overlaps filled.
         teeth.setFillRule(Qt::WindingFill);
         c.p.drawPath(teeth);
         c.p.drawEllipse(centre, 0.31 * c.s, 0.31 * c.s);
         // The hub is painted in the theme's button colour, not cut out, so on another background
         // it shows as a disc.
         c.p.setBrush(theme::button);
         c.p.drawEllipse(centre, 0.12 * c.s, 0.12 * c.s);
       }},
      {"speaker",
       [](Ctx& c) {
         speakerBody(c);
         c.stroke();
         // From -60 degrees through 120 degrees: an arc open to the left, bulging away from the
         // speaker.
         c.p.drawArc(c.rect(7, 5, 0.35 * c.s, 0.37 * c.s), -60 * 16, 120 * 16);
         c.p.drawArc(c.rect(6, 2.5, 0.55 * c.s, 0.68 * c.s), -60 * 16, 120 * 16);
       }},
      {"mute",
       [](Ctx& c) {
         speakerBody(c);
         c.stroke();
         c.line(11, 5.5, 15, 10.5);
         c.line(15, 5.5, 11, 10.5);
       }},
      {"headphones",
       [](Ctx& c) {
         c.stroke();
         c.p.drawArc(c.rect(2.5, 2.5, 0.69 * c.s, 0.75 * c.s), 0, 180 * 16);
         c.fill();
         c.p.drawRoundedRect(c.rect(2, 8.5, 0.2 * c.s, 0.35 * c.s), 1, 1);
         c.p.drawRoundedRect(c.rect(10.8, 8.5, 0.2 * c.s, 0.35 * c.s), 1, 1);
       }},
      {"pin",
       [](Ctx& c) {
         c.stroke();
         c.line(8, 10, 8, 15);
         // The pen from stroke() stays on, so the head is both filled and outlined, with the pen's
         // round joins at its corners.
         c.p.setBrush(c.colour);
         c.poly({{5, 2}, {11, 2}, {10, 6}, {12, 10}, {4, 10}, {6, 6}});
       }},
      {"expand",
       [](Ctx& c) {
         c.stroke();
         corner(c, 2.5, 2.5, 6, 2.5, 2.5, 6);
         corner(c, 13.5, 2.5, 10, 2.5, 13.5, 6);
         corner(c, 2.5, 13.5, 6, 13.5, 2.5, 10);
         corner(c, 13.5, 13.5, 10, 13.5, 13.5, 10);
       }},
      {"shrink",
       [](Ctx& c) {
         c.stroke();
         corner(c, 6, 6, 2.5, 6, 6, 2.5);
         corner(c, 10, 6, 13.5, 6, 10, 2.5);
         corner(c, 6, 10, 2.5, 10, 6, 13.5);
         corner(c, 10, 10, 13.5, 10, 10, 13.5);
       }},
      {"tbar",
       [](Ctx& c) {
         c.stroke();
         c.line(8, 1.5, 8, 14.5);
         c.fill();
         c.p.drawRoundedRect(c.rect(3, 4, 10 * c.u, 4 * c.u), c.u, c.u);
       }},
      {"monitor",
       [](Ctx& c) {
         c.stroke();
         c.p.drawRect(c.rect(2, 3, 12 * c.u, 8 * c.u));
         c.line(8, 11, 8, 13);
         c.line(5, 13.5, 11, 13.5);
       }},
      {"close",
       [](Ctx& c) {
         c.stroke();
         c.line(4, 4, 12, 12);
         c.line(12, 4, 4, 12);
       }},
      {"loop",
       [](Ctx& c) {
         c.stroke();
         QPainterPath top(c.pt(3, 9.5));
         top.lineTo(c.pt(3, 7));
         top.quadTo(c.pt(3, 4.5), c.pt(5.5, 4.5));
         top.lineTo(c.pt(11.5, 4.5));
         QPainterPath bottom(c.pt(13, 6.5));
         bottom.lineTo(c.pt(13, 9));
         bottom.quadTo(c.pt(13, 11.5), c.pt(10.5, 11.5));
         bottom.lineTo(c.pt(4.5, 11.5));
         // These paths are open, and a brush would fill them as if they were closed; stroke() has
         // left none set.
         c.p.drawPath(top);
         c.p.drawPath(bottom);
         c.fill();
         c.poly({{14.5, 4.5}, {11, 1.8}, {11, 7.2}});
         c.poly({{1.5, 11.5}, {5, 8.8}, {5, 14.2}});
       }},
      {"play",
       [](Ctx& c) {
         c.fill();
         c.poly({{4.5, 3}, {13, 8}, {4.5, 13}});
       }},
      {"pause",
       [](Ctx& c) {
         c.fill();
         c.p.drawRect(c.rect(4, 3, 0.18 * c.s, 0.62 * c.s));
         c.p.drawRect(c.rect(9.2, 3, 0.18 * c.s, 0.62 * c.s));
       }},
      {"bars",
       [](Ctx& c) {
         // The three colours are fixed, so the caller's colour has no effect on this icon.
         c.p.setPen(Qt::NoPen);
         const std::pair<double, QColor> bars[] = {
             {2, QColor(0xFF, 0x40, 0x40)}, {6.3, QColor(0x40, 0xFF, 0x40)},
             {10.6, QColor(0x40, 0x80, 0xFF)}};
         for (const auto& [x, colour] : bars) {
           c.p.setBrush(colour);
           c.p.drawRect(c.rect(x, 3, 0.22 * c.s, 0.62 * c.s));
         }
       }},
      {"safe",
       [](Ctx& c) {
         c.stroke();
         c.p.drawRect(c.rect(2, 3, 0.75 * c.s, 0.62 * c.s));
         c.p.drawRect(c.rect(4.5, 5.5, 0.44 * c.s, 0.32 * c.s));
       }},
      {"search",
       [](Ctx& c) {
         c.stroke();
         // The lens is centred on 6.5 with a radius of 4 units; the handle starts at 9.5, about
         // 4.2 units away along the diagonal, so it meets the rim.
         c.p.drawEllipse(c.rect(2.5, 2.5, 0.5 * c.s, 0.5 * c.s));
         c.line(9.5, 9.5, 14, 14);
       }},
      {"menu",
       [](Ctx& c) {
         c.stroke();
         for (double y : {4.5, 8.0, 11.5}) c.line(3, y, 13, y);
       }},
      {"stats",
       [](Ctx& c) {
         c.p.setPen(Qt::NoPen);
         c.p.setBrush(QColor(0x39, 0xB5, 0x4A));
         // Top and height are chosen together so that the bars share a base near 15: 9 + 6.1, 6 +
         // 9 and 3 + 12 units.
         c.p.drawRect(c.rect(2, 9, 0.18 * c.s, 0.38 * c.s));
         c.p.setBrush(QColor(0xF7, 0xD2, 0x1B));
         c.p.drawRect(c.rect(6.5, 6, 0.18 * c.s, 0.56 * c.s));
         c.p.setBrush(QColor(0xE5, 0x33, 0x2A));
         c.p.drawRect(c.rect(11, 3, 0.18 * c.s, 0.75 * c.s));
       }},
      {"grid",
       [](Ctx& c) {
         c.fill();
         // Each square is about 5 units wide on a pitch of 6, which leaves a gap of one unit.
         for (auto [x, y] : {std::pair{2.5, 2.5}, {2.5, 8.5}, {8.5, 2.5}, {8.5, 8.5}})
           c.p.drawRect(c.rect(x, y, 0.31 * c.s, 0.31 * c.s));
       }},
      {"camera",
       [](Ctx& c) {
         c.stroke();
         c.p.drawRoundedRect(c.rect(1.5, 4.5, 0.81 * c.s, 0.6 * c.s), 1.5, 1.5);
         c.disc(8, 9.3, 0.17 * c.s);
         c.line(5.5, 4.5, 6.5, 2.8);
         c.line(6.5, 2.8, 9.5, 2.8);
         c.line(9.5, 2.8, 10.5, 4.5);
       }},
      {"lock", [](Ctx& c) { lockShape(c, QColor(0xE0, 0xB0, 0x30), 4.5); }},
      {"lockopen", [](Ctx& c) { lockShape(c, c.colour, 7); }},
      {"info",
       [](Ctx& c) {
         c.stroke();
         c.p.drawEllipse(c.rect(2, 2, 0.75 * c.s, 0.75 * c.s));
         c.line(8, 7, 8, 11.5);
         c.fill();
         c.disc(8, 4.8, 0.06 * c.s);
       }},
      {"auto",
       [](Ctx& c) {
         c.p.setBrush(Qt::NoBrush);
         // Both arrows have fixed colours and ignore the caller's.
         c.p.setPen(c.penOf(QColor(0x26, 0x7F, 0x00)));
         c.line(2, 6, 12, 6);
         c.line(9, 3.5, 12, 6);
         c.line(9, 8.5, 12, 6);
         c.p.setPen(c.penOf(QColor(0xFF, 0x8C, 0x00)));
         c.line(4, 11, 14, 11);
         c.line(7, 8.5, 4, 11);
         c.line(7, 13.5, 4, 11);
       }},
      {"restore",
       [](Ctx& c) {
         c.stroke();
         // Runs anticlockwise from the top through the left and the bottom to the right, leaving
         // the upper right quarter open; the arrowhead sits at the top end and points into that
         // gap.
         c.p.drawArc(c.rect(3, 3, 0.62 * c.s, 0.62 * c.s), 90 * 16, 270 * 16);
         c.fill();
         c.poly({{8, 0.8}, {11, 3}, {8, 5.4}});
       }},
      {"plus",
       [](Ctx& c) {
         c.stroke();
         c.line(8, 3, 8, 13);
         c.line(3, 8, 13, 8);
       }},
      {"minus",
       [](Ctx& c) {
         c.stroke();
         c.line(3, 8, 13, 8);
       }},
      {"up",
       [](Ctx& c) {
         c.fill();
         c.poly({{3, 11}, {8, 4}, {13, 11}});
       }},
      {"down",
       [](Ctx& c) {
         c.fill();
         c.poly({{3, 5}, {8, 12}, {13, 5}});
       }},
      {"record",
       [](Ctx& c) {
         c.fill();
         c.disc(8, 8, 0.3 * c.s);
       }},
      {"prev",
       [](Ctx& c) {
         c.fill();
         c.p.drawRect(c.rect(3, 3, 0.12 * c.s, 0.62 * c.s));
         c.poly({{13, 3}, {5.5, 8}, {13, 13}});
       }},
      {"next",
       [](Ctx& c) {
         c.fill();
         c.p.drawRect(c.rect(11, 3, 0.12 * c.s, 0.62 * c.s));
         c.poly({{3, 3}, {10.5, 8}, {3, 13}});
       }},
      {"swap",
       [](Ctx& c) {
         c.stroke();
         c.line(2, 5, 14, 5);
         c.line(11, 2.5, 14, 5);
         c.line(2, 11, 14, 11);
         c.line(5, 8.5, 2, 11);
       }},
      {"folder",
       [](Ctx& c) {
         c.stroke();
         c.p.drawRect(c.rect(2, 5, 12 * c.u, 8 * c.u));
         c.line(2, 5, 5, 3);
         c.line(5, 3, 8, 5);
       }},
      {"music",
       [](Ctx& c) {
         c.stroke();
         c.line(6, 12, 6, 3);
         c.line(6, 3, 13, 2);
         c.line(13, 2, 13, 11);
         // Adds a fill while keeping the stroke pen, so the note heads come out half a pen width
         // larger than their radii.
         c.p.setBrush(c.colour);
         c.p.drawEllipse(c.pt(4.5, 12.5), 0.12 * c.s, 0.1 * c.s);
         c.p.drawEllipse(c.pt(11.5, 11.5), 0.12 * c.s, 0.1 * c.s);
       }},
      {"edit",
       [](Ctx& c) {
         c.stroke();
         c.line(3, 13, 12, 4);
         c.line(3, 13, 5.5, 13);
       }},
      {"telegram",
       [](Ctx& c) {
         c.fill();
         c.poly({{1.2, 7.6},
                 {14.8, 2.2},
                 {12.4, 13.6},
                 {8.4, 10.6},
                 {6.2, 12.8},
                 {5.9, 9.6},
                 {12.2, 4.6},
                 {5, 9}});
       }},
      {"trash",
       [](Ctx& c) {
         c.stroke();
         c.p.drawRect(c.rect(4, 4.5, 0.5 * c.s, 0.6 * c.s));
         c.line(3, 4.5, 13, 4.5);
         c.line(6.5, 3, 9.5, 3);
       }},
  };
  return icons;
}

}  // namespace

void drawIcon(QPainter& painter, const QString& name, const QRectF& rect, const QColor& colour) {
  const auto it = table().find(name);
  // An unknown name draws nothing and leaves the painter untouched; icon() then returns a fully
  // transparent picture.
  if (it == table().end()) return;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  // The shorter side sets the square: a rectangle of 40 by 24 gives s = 24, starting 8 in from the
  // left.
  const double s = std::min(rect.width(), rect.height());
  const QPointF o(rect.x() + rect.width() / 2 - s / 2, rect.y() + rect.height() / 2 - s / 2);
  // The line width follows the size but does not drop below 1: about 1.45 at 16, and 1 at 8.
  QPen pen(colour, std::max(s / 11, 1.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  Ctx ctx{painter, o, s, s / 16, colour, pen};
  it->second(ctx);
  painter.restore();
}

QIcon icon(const QString& name, const QColor& colour, int size) {
  // Twice the logical size in pixels, for sharp edges on dense screens: size 20 makes a 40 by 40
  // pixmap.
  QPixmap pixmap(2 * size, 2 * size);
  pixmap.fill(Qt::transparent);
  {
    // The inner block ends the painter before the pixmap is changed and copied into the icon.
    QPainter painter(&pixmap);
    drawIcon(painter, name, QRectF(0, 0, 2 * size, 2 * size), colour);
  }
  // Set after painting; set earlier, it would scale the painter's coordinates by two, and the
  // rectangle of 2 * size would run off the pixmap.
  pixmap.setDevicePixelRatio(2);
  return QIcon(pixmap);
}

const QStringList& iconNames() {
  // Collected once from the table, so a new entry there appears here without further work.
  static const QStringList names = [] {
    QStringList out;
    for (const auto& [name, draw] : table()) out << name;
    return out;
  }();
  return names;
}

}  // namespace brv
