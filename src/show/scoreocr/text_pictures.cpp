/*
 * Makes variants of a prepared picture for another try at recognition, and copies a picture into
 * the recogniser's buffer. Both variants start from the same scan, which finds the ink rows and
 * the runs of ink columns, and then rebuild the picture from whole-height column strips, so each
 * figure keeps its vertical place. Ink means dark pixels, so the input has to be dark on light.
 */
#include "show/scoreocr/text_pictures.h"

#include <algorithm>
#include <cstring>

#include <QFont>
#include <QFontMetrics>
#include <QPainter>

#include "show/scoreocr/gray.h"

namespace brv::ocr {

namespace {

// Runs, top and bottom are inclusive pixel positions; top and bottom stay -1 when there is no ink.
struct Ink {
  QImage grey;
  std::vector<std::pair<int, int>> runs;  // of columns holding ink
  int top = -1, bottom = -1;
  int darkest = 255;
  bool any() const { return !runs.empty(); }
  int height() const { return bottom - top + 1; }
};

// Grey levels below 128 count as ink. Ink in columns 3, 4, 5 and 9 gives the runs {3,5} and {9,9};
// figures that touch in any column share a run.
Ink inkOf(const QImage& picture) {
  Ink ink;
  if (picture.isNull()) return ink;
  ink.grey = picture.convertToFormat(QImage::Format_Grayscale8);
  const int w = ink.grey.width(), h = ink.grey.height();
  std::vector<bool> column(w, false);
  for (int y = 0; y < h; ++y) {
    const uchar* line = ink.grey.constScanLine(y);
    bool rowInk = false;
    for (int x = 0; x < w; ++x) {
      if (line[x] >= 128) continue;
      column[x] = true;
      rowInk = true;
      ink.darkest = std::min<int>(ink.darkest, line[x]);
    }
    if (rowInk) {
      if (ink.top < 0) ink.top = y;
      ink.bottom = y;
    }
  }
  for (int x = 0; x < w; ++x) {
    if (!column[x]) continue;
    if (!ink.runs.empty() && ink.runs.back().second == x - 1)
      ink.runs.back().second = x;
    else
      ink.runs.push_back({x, x});
  }
  return ink;
}

}  // namespace

// The sizes follow the ink height: 40 rows give a gap of 12, a margin of 20 and a 56 pixel font.
QImage letterStrip(const QImage& picture, int copies) {
  const Ink ink = inkOf(picture);
  if (!ink.any() || copies < 1 || (copies > 1 && ink.runs.size() > 1)) return {};
  const int first = ink.runs.front().first, last = ink.runs.back().second;
  const int H = ink.height(), W = last - first + 1;
  const int gap = std::max(static_cast<int>(roundHalfAway(0.3 * H)), 3);
  const int margin = std::max(H / 2, 8);
  QFont font(QStringLiteral("Arial"));
  font.setStyleHint(QFont::SansSerif);
  font.setWeight(QFont::Bold);
  font.setPixelSize(std::max(static_cast<int>(roundHalfAway(H / 0.72)), 8));
  const int a = QFontMetrics(font).horizontalAdvance(QStringLiteral("A"));
  const int width = 2 * margin + copies * (W + gap) + a;
  QImage strip(width, picture.height(), QImage::Format_ARGB32_Premultiplied);
  // The corner pixel stands for the ground, so that the copied figures show no seam against the
  // strip.
  strip.fill(picture.pixelColor(0, 0));
  QPainter p(&strip);
  p.setRenderHint(QPainter::TextAntialiasing, true);
  p.setFont(font);
  p.setPen(QColor(ink.darkest, ink.darkest, ink.darkest));
  // The y of drawText is the baseline, so the letter stands on the same foot line as the figures.
  p.drawText(QPoint(margin, ink.bottom + 1), QStringLiteral("A"));
  const QImage figures = picture.copy(first, 0, W, picture.height());
  for (int k = 0; k < copies; ++k) p.drawImage(margin + a + gap + k * (W + gap), 0, figures);
  return strip;
}

QImage respace(const QImage& picture, double gapFactor) {
  const Ink ink = inkOf(picture);
  const int n = static_cast<int>(ink.runs.size());
  if (!ink.any() || n < 2 || n > 40) return {};
  const int H = ink.height();
  const int gap = std::max(static_cast<int>(roundHalfAway(gapFactor * H)), 3);
  const int margin = std::max(H / 2, 8);
  int sum = 0;
  for (const auto& [a, b] : ink.runs) sum += b - a + 1;
  // Three runs of 10, 4 and 10 columns with margin 20 and gap 12 make 40 + 24 + 24 = 88 columns.
  QImage out(2 * margin + sum + gap * (n - 1), picture.height(),
             QImage::Format_ARGB32_Premultiplied);
  out.fill(Qt::white);
  QPainter p(&out);
  int x = margin;
  for (const auto& [a, b] : ink.runs) {
    p.drawImage(x, 0, picture.copy(a, 0, b - a + 1, picture.height()));
    x += b - a + 1 + gap;
  }
  return out;
}

// A null picture gives an empty buffer. Rows are copied one at a time, which leaves the result
// free of the image's own stride.
Bgra toBgra(const QImage& picture) {
  Bgra out;
  if (picture.isNull()) return out;
  const QImage argb = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  out.width = argb.width();
  out.height = argb.height();
  out.data.resize(static_cast<std::size_t>(out.width) * out.height * 4);
  for (int y = 0; y < out.height; ++y)
    std::memcpy(out.data.data() + static_cast<std::size_t>(y) * out.width * 4,
                argb.constScanLine(y), static_cast<std::size_t>(out.width) * 4);
  return out;
}

}  // namespace brv::ocr
