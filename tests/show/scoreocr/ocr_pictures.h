// Pictures the scoreboard OCR tests read: seven-segment displays drawn with
// QPainter (solid LED segments, LED dots, dark LCD segments), printed
// figures and text in a given face.
#pragma once

#include <cmath>
#include <string>

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include "show/scoreocr/gray.h"
#include "show/scoreocr/region_picture.h"

namespace brv::ocr::test {

enum class Face { Led, LedDots, Lcd };

// Segments a..g of a 40 x 70 cell as rectangles (x, y, w, h).
inline QRectF segmentRect(int s) {
  switch (s) {
    case 0:
      return {6, 0, 28, 8};
    case 1:
      return {32, 4, 8, 31};
    case 2:
      return {32, 35, 8, 31};
    case 3:
      return {6, 62, 28, 8};
    case 4:
      return {0, 35, 8, 31};
    case 5:
      return {0, 4, 8, 31};
    default:
      return {6, 31, 28, 8};
  }
}

inline unsigned segmentsOf(char c) {
  switch (c) {
    case '0':
      return 0x3F;
    case '1':
      return 0x06;
    case '2':
      return 0x5B;
    case '3':
      return 0x4F;
    case '4':
      return 0x66;
    case '5':
      return 0x6D;
    case '6':
      return 0x7D;
    case '7':
      return 0x07;
    case '8':
      return 0x7F;
    case '9':
      return 0x6F;
    case '-':
      return 0x40;
    default:
      return 0;
  }
}

// `text` holds digits, '-', ':' and '.'; '~' makes the next digit touch the
// one before it. Tops lean right by `slantDeg`; the line turns by `tiltDeg`.
inline QImage segmentDisplay(const std::string& text, Face face, double slantDeg = 0,
                             double tiltDeg = 0) {
  const bool lcd = face == Face::Lcd;
  const QColor background = lcd ? QColor(170, 180, 160) : QColor(15, 15, 18);
  const QColor lit = lcd ? QColor(30, 35, 30) : QColor(255, 70, 40);
  int width = 30;
  for (const char c : text) width += c == ':' || c == '.' ? 22 : (c == '~' ? -14 : 54);
  QImage image(width + 30, 130, QImage::Format_RGB32);
  image.fill(background);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing, true);
  p.translate(image.width() / 2.0, image.height() / 2.0);
  p.rotate(tiltDeg);
  p.translate(-image.width() / 2.0, -image.height() / 2.0);
  QTransform shear;
  shear.shear(-std::tan(slantDeg * M_PI / 180.0), 0);
  const double top = 30, mid = top + 35;
  p.setPen(Qt::NoPen);
  p.setBrush(lit);
  double x = 30;
  const auto place = [&](const QRectF& r, double ox) {
    QPainterPath path;
    path.addRect(r.translated(ox, top));
    QTransform t;
    t.translate(0, mid);
    t = shear * t;
    QTransform back;
    back.translate(0, -mid);
    return (back * t).map(path);
  };
  for (const char c : text) {
    if (c == '~') {
      x -= 14;
      continue;
    }
    if (c == ':' || c == '.') {
      if (c == ':') {
        p.drawPath(place({0, 16, 8, 8}, x));
        p.drawPath(place({0, 46, 8, 8}, x));
      } else {
        p.drawPath(place({0, 62, 8, 8}, x));
      }
      x += 22;
      continue;
    }
    const unsigned bits = segmentsOf(c);
    for (int s = 0; s < 7; ++s) {
      if (!(bits >> s & 1u)) continue;
      const QRectF r = segmentRect(s);
      if (face == Face::LedDots) {
        // Round dots 6 pixels apart along the segment.
        const bool horizontal = r.width() > r.height();
        const double len = horizontal ? r.width() : r.height();
        for (double d = 3; d < len; d += 6) {
          const QPointF c0 = horizontal ? QPointF(r.left() + d, r.center().y())
                                        : QPointF(r.center().x(), r.top() + d);
          QPainterPath dot;
          dot.addEllipse(c0 + QPointF(x, top), 2.6, 2.6);
          QTransform t;
          t.translate(0, mid);
          t = shear * t;
          QTransform back;
          back.translate(0, -mid);
          p.drawPath((back * t).map(dot));
        }
      } else {
        p.drawPath(place(r, x));
      }
    }
    x += 54;
  }
  return image;
}

// How a segment display draws: bars with 45 degree points at both ends, or
// plain rectangles (square ends, many scoreboards); a point with a digit's
// spacing after it, or, at `pointAfter` 0 or more, that many pixels after
// the digit before it, in the space between two digits, as most displays
// place it.
struct SegmentLook {
  bool squareEnds = false;
  double pointAfter = -1;
  double space = 0.3;  // between two digits, of the height
};

// Digits `height` pixels high and 0.55 of that wide, drawn as seven bars
// `thickness` of the height thick with `gap` pixels of face between
// neighbouring bars, the way segment displays show them, with colons and
// points as square dots; light on a dark face, or dark on a light (LCD) face.
inline QImage gappedDigits(const std::string& text, int height, int gap, bool darkOnLight = false,
                           double thickness = 0.13, SegmentLook look = {}) {
  const double h = height, w = 0.55 * h, t = thickness * h, g = 0.7 * gap,
               pitch = w + look.space * h;
  const int margin = height / 3;
  // A colon or a point is a square dot of a bar's thickness, with a
  // digit's spacing after it.
  const double dotPitch = t + 0.3 * h;
  const bool pointBetween = look.pointAfter >= 0;
  double width = margin * 2;
  for (const char c : text)
    width += c == ':' || c == '.' ? (c == '.' && pointBetween ? 0 : dotPitch) : pitch;
  QImage image(static_cast<int>(width), height + 2 * margin, QImage::Format_RGB32);
  image.fill(darkOnLight ? QColor(175, 185, 165) : QColor(12, 12, 14));
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setPen(Qt::NoPen);
  p.setBrush(darkOnLight ? QColor(25, 30, 25) : QColor(255, 80, 40));
  // A bar from (x0, y0) to (x1, y1), horizontal or vertical, with 45 degree
  // points at both ends.
  const auto bar = [&](double x0, double y0, double x1, double y1) {
    const double r = t / 2;
    QPolygonF shape;
    if (y0 == y1)
      shape << QPointF(x0, y0) << QPointF(x0 + r, y0 - r) << QPointF(x1 - r, y0 - r)
            << QPointF(x1, y0) << QPointF(x1 - r, y0 + r) << QPointF(x0 + r, y0 + r);
    else
      shape << QPointF(x0, y0) << QPointF(x0 + r, y0 + r) << QPointF(x0 + r, y1 - r)
            << QPointF(x0, y1) << QPointF(x0 - r, y1 - r) << QPointF(x0 - r, y0 + r);
    p.drawPolygon(shape);
  };
  double x = margin;
  for (const char c : text) {
    if (c == '.' && pointBetween) {
      // After the digit before it: the end of that digit plus the space.
      p.drawRect(QRectF(x - look.space * h + look.pointAfter, margin + h - t, t, t));
      continue;
    }
    if (c == ':' || c == '.') {
      if (c == ':') {
        p.drawRect(QRectF(x, margin + 0.3 * h - t / 2, t, t));
        p.drawRect(QRectF(x, margin + 0.7 * h - t / 2, t, t));
      } else {
        p.drawRect(QRectF(x, margin + h - t, t, t));
      }
      x += dotPitch;
      continue;
    }
    const unsigned bits = segmentsOf(c);
    if (look.squareEnds) {
      // Rectangles: the upright bars take the corners, each a half of the
      // height less half a gap; the horizontal bars lie between them with
      // a gap at each end.
      const double across = w - 2 * t - 2 * g, upright = (h - g) / 2, top = margin;
      const QRectF rects[7] = {
          {x + t + g, top, across, t},                 // a
          {x + w - t, top, t, upright},                // b
          {x + w - t, top + h - upright, t, upright},  // c
          {x + t + g, top + h - t, across, t},         // d
          {x, top + h - upright, t, upright},          // e
          {x, top, t, upright},                        // f
          {x + t + g, top + (h - t) / 2, across, t},   // g
      };
      for (int s = 0; s < 7; ++s)
        if (bits >> s & 1u) p.drawRect(rects[s]);
      x += pitch;
      continue;
    }
    const double left = x + t / 2, right = x + w - t / 2;
    const double top = margin + t / 2, mid = margin + h / 2, bottom = margin + h - t / 2;
    const auto on = [bits](int s) { return (bits >> s & 1u) != 0; };
    if (on(0)) bar(left + g, top, right - g, top);
    if (on(1)) bar(right, top + g, right, mid - g);
    if (on(2)) bar(right, mid + g, right, bottom - g);
    if (on(3)) bar(left + g, bottom, right - g, bottom);
    if (on(4)) bar(left, mid + g, left, bottom - g);
    if (on(5)) bar(left, top + g, left, mid - g);
    if (on(6)) bar(left + g, mid, right - g, mid);
    x += pitch;
  }
  return image;
}

inline Gray grayOf(const QImage& image) { return channelGray(image, "Brightest"); }

// Text in a face at a pixel size, dark on light unless `inverse`.
inline QImage printedText(const QString& text, const QString& family, int pixelSize, bool bold,
                          bool inverse = false) {
  QFont font(family);
  font.setPixelSize(pixelSize);
  font.setBold(bold);
  const QFontMetrics metrics(font);
  const int w = metrics.horizontalAdvance(text) + pixelSize, h = pixelSize * 2;
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(inverse ? Qt::black : QColor(240, 240, 235));
  QPainter p(&image);
  p.setRenderHint(QPainter::TextAntialiasing, true);
  p.setFont(font);
  p.setPen(inverse ? Qt::white : QColor(15, 15, 15));
  p.drawText(image.rect(), Qt::AlignCenter, text);
  return image;
}

}  // namespace brv::ocr::test
