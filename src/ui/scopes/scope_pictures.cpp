/*
 * Counts the pixels of an RGBA frame by level or colour and draws the counts as brightness.
 * pictureFor picks the scope from words in the mode, levels and vectorscope fill count tables and
 * paint from them, and drawPicture fits the result into the monitor. The tables are reused per
 * thread, so a reference from table() holds its counts only until the next call with the same
 * index.
 */
#include "ui/scopes/scope_pictures.h"

#include <QPainter>
#include <algorithm>
#include <cstdint>
#include <vector>

namespace brv::scope {

namespace {

constexpr int kColumns = 320;
constexpr int kRows = 256;
constexpr int kPanel = 106;  // one colour's columns in the parade
constexpr int kGap = 8;      // between the vectorscope and the waveform

using Counts = std::vector<std::uint16_t>;

// One zeroed count table per colour, reused by the calls of one thread.
Counts& table(int which, std::size_t size) {
  thread_local Counts tables[3];
  Counts& t = tables[which];
  t.assign(size, 0);
  return t;
}

QImage background(int width, int height) {
  QImage out(width, height, QImage::Format_ARGB32_Premultiplied);
  out.fill(qRgba(0, 0, 0, 235));
  return out;
}

// Between 30, so that a single hit stays visible, and 255. A count of 0 gives 30 too, so callers
// first check that the spot was hit.
int strength(int gain, int count) { return std::min(std::max(gain * count, 30), 255); }

}  // namespace

// Larger frames put more pixels on each spot and get a smaller gain. 320 x 180 gives n = 1440 and
// a gain of 56: one pixel draws at 56, five reach 255. The inner max prevents a division by zero
// for tiny frames.
int waveformGain(int width, int height) {
  const int n = (width * height) / 40;
  return std::max(81600 / std::max(n, 1), 1);
}

// The frame must have four bytes per pixel in the order red, green, blue, alpha, as the bytes are
// read directly. An empty frame gives just the background and its lines.
QImage levels(const QImage& image, int kind) {
  const int w = image.width(), h = image.height();
  Counts& tr = table(0, std::size_t(kRows) * kColumns);
  Counts& tg = table(1, kind == kLuma ? 0 : std::size_t(kRows) * kColumns);
  Counts& tb = table(2, kind == kLuma ? 0 : std::size_t(kRows) * kColumns);
  const auto at = [](int row, int column) { return std::size_t(row) * kColumns + column; };
  if (w >= 1 && h >= 1) {
    // The column of each x, worked out once per picture.
    thread_local std::vector<int> columnOf;
    columnOf.resize(std::size_t(w));
    // In the parade each colour gets 106 columns, so x maps to 0 to 105 and the offsets 106 and
    // 212 place green and blue; the last two of the 320 columns stay empty.
    for (int x = 0; x < w; ++x) columnOf[x] = (x * (kind == kParade ? kPanel : kColumns)) / w;
    for (int y = 0; y < h; ++y) {
      const std::uint8_t* p = image.constScanLine(y);
      for (int x = 0; x < w; ++x, p += 4) {
        const int r = p[0], g = p[1], b = p[2], c = columnOf[x];
        if (kind == kLuma) {
          // The weights add up to 256, so white gives 255 and lands in row 0, black in row 255.
          ++tr[at(255 - (54 * r + 183 * g + 19 * b) / 256, c)];
        } else if (kind == kParade) {
          ++tr[at(255 - r, c)];
          ++tg[at(255 - g, c + kPanel)];
          ++tb[at(255 - b, c + 2 * kPanel)];
        } else {
          ++tr[at(255 - r, c)];
          ++tg[at(255 - g, c)];
          ++tb[at(255 - b, c)];
        }
      }
    }
  }
  const int gain = waveformGain(w, h);
  QImage out = background(kColumns, kRows);
  for (int row = 0; row < kRows; ++row) {
    auto* line = reinterpret_cast<QRgb*>(out.scanLine(row));
    for (int c = 0; c < kColumns; ++c) {
      const std::size_t i = at(row, c);
      if (kind == kLuma) {
        if (tr[i]) {
          const int s = strength(gain, tr[i]);
          line[c] = qRgba(s, s, s, 255);
        }
      } else if (tr[i] || tg[i] || tb[i]) {
        line[c] = qRgba(strength(gain, tr[i]), strength(gain, tg[i]), strength(gain, tb[i]), 255);
      }
    }
  }
  QPainter painter(&out);
  painter.setPen(QPen(QColor(255, 255, 255, 60), 1));
  // Guide lines at levels 0, 64, 128, 192 and 255, counted from the bottom.
  for (int y : {255, 191, 127, 63, 0}) painter.drawLine(0, y, kColumns, y);
  return out;
}

QImage vectorscope(const QImage& image) {
  Counts& counts = table(0, 256 * 256);
  const int w = image.width(), h = image.height();
  for (int y = 0; y < h && w > 0; ++y) {
    const std::uint8_t* p = image.constScanLine(y);
    for (int x = 0; x < w; ++x, p += 4) {
      const int r = p[0], g = p[1], b = p[2];
      // Each set of weights sums to zero, so greys give u = v = 0 and meet at column 128, row 127.
      // Both values stay within -128 to 127, which keeps the index inside the table: pure blue
      // gives u = 127, yellow -128.
      const int u = (128 * b - 29 * r - 99 * g) >> 8;
      const int v = (128 * r - 116 * g - 12 * b) >> 8;
      ++counts[std::size_t(127 - v) * 256 + std::size_t(128 + u)];
    }
  }
  QImage out = background(256, 256);
  for (int row = 0; row < 256; ++row) {
    auto* line = reinterpret_cast<QRgb*>(out.scanLine(row));
    for (int c = 0; c < 256; ++c) {
      const int k = counts[std::size_t(row) * 256 + c];
      if (!k) continue;
      // One pixel gives 100 and five or more give 255; red and blue get about a third of that,
      // which tints the trace green.
      const int i = std::min(40 * k, 195) + 60;
      const int rb = (171 * i) / 512;
      line[c] = qRgba(rb, i, rb, 255);
    }
  }
  QPainter painter(&out);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(QColor(255, 255, 255, 70), 1));
  painter.drawEllipse(QRectF(8, 8, 240, 240));
  painter.drawLine(QPointF(128, 0), QPointF(128, 255));
  painter.drawLine(QPointF(0, 128), QPointF(255, 128));
  return out;
}

QImage vectorscopeAndLuma(const QImage& image) {
  const QImage v = vectorscope(image);
  const QImage y = levels(image, kLuma);
  // 256 + 8 + 320 makes 584 columns by 256 rows; the gap stays transparent.
  QImage out(v.width() + y.width() + kGap, std::max(v.height(), y.height()),
             QImage::Format_ARGB32_Premultiplied);
  out.fill(Qt::transparent);
  QPainter painter(&out);
  painter.drawImage(0, 0, v);
  painter.drawImage(v.width() + kGap, 0, y);
  return out;
}

QImage pictureFor(const std::string& mode, const QImage& image) {
  const auto has = [&mode](const char* part) { return mode.find(part) != std::string::npos; };
  // The order matters: the combined view is tested before the plain vectorscope, and "Parade"
  // before "RGB", so a mode with both words is a parade. Unknown modes fall through to luma.
  if (has("Vectorscope") && has("Waveform Y")) return vectorscopeAndLuma(image);
  if (has("Vectorscope")) return vectorscope(image);
  if (has("Parade")) return levels(image, kParade);
  if (has("RGB")) return levels(image, kRgb);
  return levels(image, kLuma);
}

QRect scopeArea(const QRect& rect, const std::string& mode) {
  if (mode.find("+ Preview") == std::string::npos) return rect;
  const int h = rect.bottom() - rect.top() + 1;
  // With "+ Preview" the scope gets the lower four tenths: a rectangle 100 high gives an area
  // starting at 60, 40 high.
  return QRect(rect.left(), rect.top() + (6 * h) / 10, rect.width(), (4 * h) / 10);
}

// Largest centred fit that keeps the proportions: 584 x 256 in a 400 x 400 area becomes 400 x 175,
// placed 112 below its top.
QRect scopeTarget(const QRect& area, const QSize& size) {
  const QSize fitted = size.scaled(area.size(), Qt::KeepAspectRatio);
  return QRect(area.left() + (area.width() - fitted.width()) / 2,
               area.top() + (area.height() - fitted.height()) / 2, fitted.width(),
               fitted.height());
}

void drawPicture(QPainter& painter, const QRect& rect, const std::string& mode,
                 const QImage& picture) {
  if (picture.isNull()) return;
  const QRect area = scopeArea(rect, mode);
  // Without "+ Preview" the scope replaces the monitor picture, so the whole rectangle is blacked
  // out first; with it, what is already painted stays visible.
  if (mode.find("+ Preview") == std::string::npos) painter.fillRect(rect, Qt::black);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
  painter.drawImage(scopeTarget(area, picture.size()), picture);
}

}  // namespace brv::scope
