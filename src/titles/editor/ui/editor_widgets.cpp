/*
 * Draws vector tool icons into pixmaps and provides the colour picker, the colour text and a
 * clickable colour swatch. toolIcon prepares a transparent pixmap and a pen, then drawIcon picks
 * the shape by name and draws it in fractions of the icon's side, so one description serves every
 * size. A click on a swatch opens the dialog through pickColour, and a valid choice is stored,
 * repainted and then handed to the owner's callback. Nothing is cached: each toolIcon call paints
 * a new icon.
 */
#include "titles/editor/ui/editor_widgets.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include "ui/kit/modal.h"

namespace brv::titles {
namespace {

// Scales a point of the unit square to an icon of side `s`: (0.5, 0.25) at 16 becomes (8, 4).
QPointF at(double x, double y, double s) { return {x * s, y * s}; }
QRectF box(double x, double y, double w, double h, double s) { return {x * s, y * s, w * s, h * s}; }

// Fills the polygon through `points` without an outline. It leaves the painter with no pen, so a
// shape that draws lines after it has to set its own.
void triangle(QPainter& p, const QColor& fill, std::initializer_list<QPointF> points) {
  QPainterPath path;
  path.setFillRule(Qt::OddEvenFill);
  bool first = true;
  for (const QPointF& pt : points) {
    if (first) path.moveTo(pt); else path.lineTo(pt);
    first = false;
  }
  path.closeSubpath();
  p.setPen(Qt::NoPen);
  p.fillPath(path, fill);
}

// Starts with the pen and empty brush that toolIcon set, so branches that only draw lines come out
// as outlines in the icon's colour. Branches with fixed colours or other widths replace the pen
// and don't restore it, which is fine because one painter draws one icon. A name without a branch
// draws nothing.
void drawIcon(QPainter& p, const QString& name, const QColor& c, double s) {
  if (name == "font") {
    QFont f("Times New Roman");
    f.setWeight(QFont::Bold);
    // QFont refuses a pixel size of zero or less, hence the lower bound. A side of 16 gives
    // int(15.2) = 15.
    f.setPixelSize(std::max(1, int(0.95 * s)));
    p.setFont(f);
    p.drawText(box(0, 0, 1, 1, s), Qt::AlignCenter, "A");
  } else if (name == "smaller") {
    p.fillRect(box(0.06, 0.40, 0.88, 0.22, s), QColor("#E8811A"));
  } else if (name == "bigger") {
    p.setPen(QPen(QColor("#3CC83C"), 2.6, Qt::SolidLine, Qt::FlatCap, Qt::BevelJoin));
    p.drawLine(at(0.5, 0.1, s), at(0.5, 0.9, s));
    p.drawLine(at(0.1, 0.5, s), at(0.9, 0.5, s));
  } else if (name == "palette") {
    QPainterPath outline;
    outline.addEllipse(box(0.08, 0.12, 0.84, 0.76, s));
    QPainterPath hole;
    hole.addEllipse(box(0.52, 0.52, 0.30, 0.28, s));
    p.drawPath(outline.subtracted(hole));
    p.setPen(Qt::NoPen);
    const std::pair<QPointF, const char*> dots[] = {{{0.30, 0.38}, "#E53935"},
                                                    {{0.48, 0.28}, "#FDD835"},
                                                    {{0.66, 0.36}, "#43A047"},
                                                    {{0.30, 0.60}, "#1E88E5"}};
    for (const auto& [centre, colour] : dots) {
      p.setBrush(QColor(colour));
      p.drawEllipse(at(centre.x(), centre.y(), s), 0.07 * s, 0.07 * s);
    }
  } else if (name == "clock") {
    p.drawEllipse(box(0.1, 0.1, 0.8, 0.8, s));
    p.drawLine(at(0.5, 0.5, s), at(0.5, 0.24, s));
    p.drawLine(at(0.5, 0.5, s), at(0.7, 0.58, s));
  } else if (name == "database") {
    p.drawEllipse(box(0.18, 0.08, 0.64, 0.22, s));
    p.drawLine(at(0.18, 0.19, s), at(0.18, 0.80, s));
    p.drawLine(at(0.82, 0.19, s), at(0.82, 0.80, s));
    // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. Starting
    // at 180 degrees and sweeping 180 more draws the lower half of the ellipse, the near rim of a
    // cylinder.
    p.drawArc(box(0.18, 0.69, 0.64, 0.22, s), 180 * 16, 180 * 16);
    p.drawArc(box(0.18, 0.38, 0.64, 0.22, s), 180 * 16, 180 * 16);
  } else if (name == "spell") {
    p.drawRect(box(0.16, 0.10, 0.56, 0.74, s));
    p.drawLine(at(0.28, 0.28, s), at(0.60, 0.28, s));
    p.drawLine(at(0.28, 0.44, s), at(0.60, 0.44, s));
    p.drawLine(at(0.28, 0.60, s), at(0.44, 0.60, s));
    p.setPen(QPen(QColor("#4CD34C"), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const QPointF tick[] = {at(0.55, 0.76, s), at(0.68, 0.90, s), at(0.94, 0.60, s)};
    p.drawPolyline(tick, 3);
  } else if (name == "play" || name == "next") {
    triangle(p, c, {at(0.26, 0.16, s), at(0.84, 0.50, s), at(0.26, 0.84, s)});
  } else if (name == "prev") {
    triangle(p, c, {at(0.74, 0.16, s), at(0.16, 0.50, s), at(0.74, 0.84, s)});
  } else if (name == "pause") {
    p.fillRect(box(0.22, 0.16, 0.20, 0.68, s), c);
    p.fillRect(box(0.58, 0.16, 0.20, 0.68, s), c);
  } else if (name == "stop") {
    p.fillRect(box(0.2, 0.2, 0.6, 0.6, s), c);
  } else if (name == "plus" || name == "minus") {
    p.setPen(QPen(c, 1.8, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    if (name == "plus") p.drawLine(at(0.5, 0.18, s), at(0.5, 0.82, s));
    p.drawLine(at(0.18, 0.5, s), at(0.82, 0.5, s));
  } else if (name == "up") {
    triangle(p, c, {at(0.50, 0.22, s), at(0.86, 0.72, s), at(0.14, 0.72, s)});
  } else if (name == "down") {
    triangle(p, c, {at(0.50, 0.78, s), at(0.86, 0.28, s), at(0.14, 0.28, s)});
  } else if (name == "trash") {
    p.drawLine(at(0.16, 0.26, s), at(0.84, 0.26, s));
    const QPointF handle[] = {at(0.4, 0.26, s), at(0.4, 0.14, s), at(0.6, 0.14, s), at(0.6, 0.26, s)};
    p.drawPolyline(handle, 4);
    const QPointF can[] = {at(0.24, 0.26, s), at(0.30, 0.88, s), at(0.70, 0.88, s), at(0.76, 0.26, s)};
    p.drawPolyline(can, 4);
  }
}

}  // namespace

QIcon toolIcon(const QString& name, const QColor& colour, int size) {
  // Twice the pixels in each direction with a device pixel ratio of 2: for size 16 the pixmap has
  // 32 x 32 pixels, while the painter still works in coordinates from 0 to 16.
  QPixmap pixmap(2 * size, 2 * size);
  pixmap.setDevicePixelRatio(2);
  // A new pixmap has undefined contents, so it must be cleared before anything is drawn on it.
  pixmap.fill(Qt::transparent);
  {
    // The block ends the painter before the pixmap is copied into the icon.
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colour, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    drawIcon(p, name, colour, size);
  }
  return QIcon(pixmap);
}

QColor pickColour(QWidget* parent, const QColor& initial, const QString& title) {
  return chooseColour(parent, initial, title, true);
}

QString cssHex(const QColor& colour) {
  QString text = colour.name(QColor::HexRgb).toUpper();
  // Two hexadecimal digits padded with a zero, after the colour digits: alpha 128 appends "80" and
  // alpha 5 appends "05". Qt's own HexArgb form would put alpha first.
  if (colour.alpha() <= 254) text += QString("%1").arg(colour.alpha(), 2, 16, QChar('0')).toUpper();
  return text;
}

// The button takes no focus, so a click leaves the keyboard focus where it was.
Swatch::Swatch(QWidget* parent, int width, int height) : QPushButton(parent) {
  setFixedSize(width, height);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::NoFocus);
  connect(this, &QPushButton::clicked, this, [this] { pick(); });
}

void Swatch::setColour(const QColor& colour) {
  if (colour == colour_) return;
  colour_ = colour;
  update();
}

// A cancelled dialog returns an invalid colour and changes nothing. Otherwise the colour is stored
// before onPicked runs, so the callback already reads the new one from colour().
void Swatch::pick() {
  const QColor chosen = pickColour(window(), colour_, "Colour");
  if (!chosen.isValid()) return;
  setColour(chosen);
  if (onPicked) onPicked(chosen);
}

void Swatch::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // Squares of 6 pixels alternate by the parity of their column plus row: (6, 0) gives 1 and is
  // grey, (6, 6) gives 2 and is white. They show through when the colour on top is not opaque.
  for (int y = 0; y < height(); y += 6)
    for (int x = 0; x < width(); x += 6)
      p.fillRect(x, y, 6, 6, ((x + y) / 6) % 2 ? QColor("#CCCCCC") : QColor("#FFFFFF"));
  // One pixel short each way, because a one-pixel outline drawn with drawRect reaches one pixel
  // beyond the rectangle's width and height and would otherwise be clipped at the right and
  // bottom.
  const QRect r(0, 0, width() - 1, height() - 1);
  p.fillRect(r, colour_);
  p.setPen(QPen(QColor("#7A7A7A"), 1));
  p.drawRect(r);
}

}  // namespace brv::titles
