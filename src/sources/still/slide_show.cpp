/*
 * Finds a folder's pictures, fits one onto a background of a given size and draws single frames of
 * a transition between two pictures. composeSlides keeps no state between calls: the frame depends
 * on the two pictures, the effect's name and the progress alone.
 */
#include "sources/still/slide_show.h"

#include <QDir>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "state/input_state.h"

namespace brv {

namespace {

// Halves away from zero, as std::lround does.
int roundHalfAway(double v) { return static_cast<int>(std::lround(v)); }

// A rectangle of s times the canvas size around its centre: s 0.5 on 1920 by 1080 gives 960 by 540
// at (480, 270). Above 1 it reaches past the edges and is cropped.
QRectF centred(double s, double w, double h) {
  return QRectF((1 - s) * w / 2, (1 - s) * h / 2, s * w, s * h);
}

}  // namespace

QList<QString> listImages(const QString& folder) {
  QDir dir(folder);
  if (!dir.exists()) return {};
  static const QStringList filters = {"*.jpg", "*.jpeg", "*.png", "*.bmp", "*.gif",
                                      "*.webp", "*.tif", "*.tiff", "*.tga"};
  dir.setNameFilters(filters);
  dir.setFilter(QDir::Files);
  dir.setSorting(QDir::NoSort);
  QStringList names = dir.entryList();  // name filters ignore case by default
  // Compares character codes, so "B" comes before "a" and "img10" before "img2".
  std::sort(names.begin(), names.end(),
            [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseSensitive) < 0; });
  QList<QString> paths;
  paths.reserve(names.size());
  for (const QString& name : names) paths.push_back(dir.filePath(name));
  return paths;
}

QImage fitSlide(const QImage& image, int w, int h, const QColor& background) {
  QImage out(w, h, QImage::Format_RGBA8888_Premultiplied);
  out.fill(background);
  // Also keeps the divisions below from a height or width of 0.
  if (image.isNull()) return out;
  // The smaller ratio lets the whole picture fit: 4000 by 3000 into 1920 by 1080 takes 0.36,
  // giving 1440 by 1080 with 240 pixels of background on either side. Small pictures are enlarged
  // in the same way.
  const double k = std::min(double(h) / image.height(), double(w) / image.width());
  const double iw = k * image.width();
  const double ih = k * image.height();
  QPainter p(&out);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.drawImage(QRectF((w - iw) / 2, (h - ih) / 2, iw, ih), image);
  return out;
}

QImage composeSlides(const QImage& from, const QImage& to, const std::string& effect, double t) {
  t = std::clamp(t, 0.0, 1.0);
  if (t >= 1 || effect == "Cut") return to.copy();
  QImage canvas(to.size(), QImage::Format_RGBA8888_Premultiplied);
  canvas.fill(Qt::black);
  const int W = canvas.width();
  const int H = canvas.height();
  // Eases in and out: t of 0.25, 0.5 and 0.75 give 0.125, 0.5 and 0.875. Positions and sizes
  // follow e, opacities follow t.
  const double e = t < 0.5 ? 2 * t * t : 1 - (2 - 2 * t) * (2 - 2 * t) / 2;
  QPainter p(&canvas);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  if (effect == "Zoom") {
    p.drawImage(QPointF(0, 0), from);
    // The lower bound keeps the target rectangle from being empty at t 0.
    p.drawImage(centred(std::max(e, 0.001), W, H), to);
  } else if (effect == "CrossZoom") {
    p.setOpacity(1 - t);
    // The old picture grows from 1 to 1.6 times its size while the new one grows from 0.6 to 1.
    p.drawImage(centred(1 + 0.6 * e, W, H), from);
    p.setOpacity(t);
    p.drawImage(centred(0.6 + 0.4 * e, W, H), to);
  } else if (effect == "Slide") {
    p.drawImage(QPointF(-e * W, 0), from);
    p.drawImage(QPointF((1 - e) * W, 0), to);
  } else if (effect == "SlideReverse") {
    p.drawImage(QPointF(e * W, 0), from);
    p.drawImage(QPointF((e - 1) * W, 0), to);
  } else if (effect == "VerticalSlide") {
    p.drawImage(QPointF(0, -e * H), from);
    p.drawImage(QPointF(0, (1 - e) * H), to);
  } else if (effect == "VerticalSlideReverse") {
    p.drawImage(QPointF(0, e * H), from);
    p.drawImage(QPointF(0, (e - 1) * H), to);
  } else if (effect == "Wipe") {
    p.drawImage(QPointF(0, 0), from);
    const int m = roundHalfAway(e * W);
    // QPainter takes a source width of 0 as "up to the image's edge", so without the check an
    // empty strip would draw the whole picture. The other wipes and the doors guard their strips
    // for the same reason.
    if (m > 0) p.drawImage(QPoint(0, 0), to, QRect(0, 0, m, H));
  } else if (effect == "WipeReverse") {
    p.drawImage(QPointF(0, 0), from);
    const int m = roundHalfAway(e * W);
    if (m > 0) p.drawImage(QPoint(W - m, 0), to, QRect(W - m, 0, m, H));
  } else if (effect == "VerticalWipe") {
    p.drawImage(QPointF(0, 0), from);
    const int n = roundHalfAway(e * H);
    if (n > 0) p.drawImage(QPoint(0, 0), to, QRect(0, 0, W, n));
  } else if (effect == "Fly") {
    p.drawImage(QPointF(0, 0), from);
    p.setOpacity(std::min(2 * t, 1.0));
    const double s = 0.3 + 0.7 * e;
    // On a 1920 wide canvas the picture starts 576 wide at x 1824, mostly beyond the right edge,
    // and ends full size at 0.
    p.drawImage(QRectF((1 - s) * W / 2 + 0.6 * (1 - e) * W, (1 - s) * H / 2, s * W, s * H), to);
  } else if (effect == "BarnDoor") {
    p.drawImage(QPointF(0, 0), to);
    // Each half of the old picture slides outwards over the new one. At e 0.5 and 1920 wide, o is
    // 480: columns 480 to 959 are drawn at 0 and columns 960 to 1439 at 1440.
    const int o = roundHalfAway((1 - e) * W / 2);
    const int r = W / 2;
    if (o > 0) {
      p.drawImage(QPoint(0, 0), from, QRect(r - o, 0, o, H));
      p.drawImage(QPoint(W - o, 0), from, QRect(r, 0, o, H));
    }
  } else {  // "Fade" and any other name
    p.drawImage(QPointF(0, 0), from);
    p.setOpacity(t);
    p.drawImage(QPointF(0, 0), to);
  }
  p.setOpacity(1);
  return canvas;
}

}  // namespace brv
