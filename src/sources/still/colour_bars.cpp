// The HD colour-bar test pattern, drawn as rectangles in order, each later
// one painting over the earlier ones.
#include <QColor>
#include <QLinearGradient>
#include <QPainter>
#include <cmath>

#include "sources/still/colour_source.h"

namespace brv {

QImage drawColourBars(int w, int h) {
  QImage image(w, h, QImage::Format_RGBA8888_Premultiplied);
  if (image.isNull()) return image;
  QPainter p(&image);
  const double X = w;
  const double Y = h;
  auto fill = [&p](double x, double y, double width, double height, const QColor& colour) {
    p.fillRect(QRectF(x, y, width, height), colour);
  };
  auto hex = [](const char* name) { return QColor::fromString(QLatin1String(name)); };

  // Top band: grey, seven bars, grey.
  const double top = (7 * h) / 12.0;
  fill(0, 0, std::ceil(4 * X / 29), top, hex("#666666"));
  static const char* const bars[] = {"#BFBFBF", "#BFBF00", "#00BFBF", "#00BF00",
                                     "#BF00BF", "#BF0000", "#0000BF"};
  for (int k = 0; k < 7; ++k)
    fill(4 * X / 29 + k * 3 * X / 29, 0, std::ceil(3 * X / 29), top, hex(bars[k]));
  fill(4 * X / 29 + 21 * X / 29, 0, std::ceil(4 * X / 29), top, hex("#666666"));

  const double left = X / 8;
  const double bar = 3 * X / 29;
  const double right = X - X / 8;

  // Second band.
  double y = top;
  fill(0, y, left, Y / 12, hex("#00FFFF"));
  fill(left, y, bar, Y / 12, hex("#00205F"));
  fill(left + bar, y, right - (left + bar), Y / 12, hex("#BFBFBF"));
  fill(right, y, X - right, Y / 12, hex("#0000FF"));

  // Third band, with a ramp from black to white.
  y = top + Y / 12;
  fill(0, y, left, Y / 12, hex("#FFFF00"));
  fill(left, y, bar, Y / 12, hex("#3B0068"));
  QLinearGradient ramp(left + bar, 0, right, 0);
  ramp.setColorAt(0, Qt::black);
  ramp.setColorAt(1, Qt::white);
  p.fillRect(QRectF(left + bar, y, right - (left + bar), Y / 12), ramp);
  fill(right, y, X - right, Y / 12, hex("#FF0000"));

  // Bottom band: dark grey, black, white, black and the near-black strips.
  y = top + 2 * Y / 12;
  const double bottom = Y - y;
  fill(0, y, X, bottom, hex("#262626"));
  fill(left, y, 0.15 * X, bottom, Qt::black);
  fill(left + 0.15 * X, y, 0.18 * X, bottom, Qt::white);
  fill(left + 0.33 * X, y, 0.42 * X - left, bottom, Qt::black);
  static const char* const strips[] = {"#050505", "#000000", "#0A0A0A", "#000000", "#0F0F0F"};
  for (int k = 0; k < 5; ++k) fill(0.6 * X + 0.025 * (k * w), y, 0.025 * X, bottom, hex(strips[k]));
  return image;
}

}  // namespace brv
