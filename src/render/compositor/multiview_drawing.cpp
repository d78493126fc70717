/*
 * Turns a cell's fractions of the output into pixel boxes and paints the layer of labels, tally
 * frames and alert from them. cellBox is the one source of geometry: paintOverlay fills its boxes
 * and overlayRects walks the same tiles with the same conditions, so a shape changed in one must
 * change in the other. The caller compares overlayKey to decide on a repaint, then draws the
 * painted image inside overlayRects alone. Nothing here keeps state between calls.
 */
#include "render/compositor/multiview_drawing.h"

#include <QFont>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <set>

namespace brv::render::multiview {

int border(int outputHeight) {
  return std::max(static_cast<int>(std::lround(outputHeight / 540.0)), 2);
}

double labelHeight(int outputHeight) { return std::max(outputHeight / 32.0, 16.0); }

// The 6 taken from each side leaves a 3 pixel margin around the block, which is centred in what
// remains.
CellBox cellBox(const LayoutCell& cell, int W, int H, bool labelsOnTop) {
  CellBox b;
  b.border = border(H);
  b.labelHeight = labelHeight(H);
  const double o = b.border, lh = b.labelHeight;
  const double cw = cell.w * W - 6, ch = cell.h * H - 6;
  // The picture keeps the output's aspect and takes the tighter limit. For a half by half cell at
  // 1920x1080, ch is 534, so height allows (534 - 33.75 - 2) * 16 / 9 = 885.8 and width allows
  // 950: the picture is 885.8 by 498.25.
  b.pictureWidth = std::max(std::min((ch - lh - o) * W / H, cw - 2 * o), 1.0);
  b.pictureHeight = b.pictureWidth * H / W;
  b.blockWidth = b.pictureWidth + 2 * o;
  b.blockHeight = o + lh + b.pictureHeight;
  b.blockLeft = cell.x * W + 3 + (cw - b.blockWidth) / 2;
  b.blockTop = cell.y * H + 3 + (ch - b.blockHeight) / 2;
  b.pictureLeft = b.blockLeft + o;
  // The label bar stands in for the border on its own side, so the block is one border, one label
  // and the picture high either way.
  b.pictureTop = b.blockTop + (labelsOnTop ? lh : o);
  b.labelLeft = b.blockLeft;
  b.labelTop = labelsOnTop ? b.blockTop : b.blockTop + b.blockHeight - lh;
  return b;
}

const MultiviewLayout& layoutAt(int index) {
  const auto& layouts = vocab::multiviewLayouts();
  return layouts[static_cast<std::size_t>(
      std::clamp(index, 0, static_cast<int>(layouts.size()) - 1))];
}

MeterFill meterFill(float level) {
  // Zero and negative levels take the floor, as log10 has no finite value for them. A level of 0.5
  // is about -6 dB: 0.9 of the bar, in yellow.
  const double db = level > 0 ? 20 * std::log10(double(level)) : -60;
  MeterFill m;
  m.fraction = std::clamp((db + 60) / 60, 0.0, 1.0);
  if (db > -3)
    m.colour = {0.9f, 0.1f, 0.1f};
  else if (db > -9)
    m.colour = {0.95f, 0.8f, 0.1f};
  else
    m.colour = {0.1f, 0.85f, 0.3f};
  return m;
}

QColor tallyColour(int kind, const std::string& previewColour, const std::string& programColour) {
  if (kind == 1) {
    const QColor c(QString::fromStdString(previewColour));
    return c.isValid() ? c : QColor("#E08000");
  }
  if (kind == 2) {
    const QColor c(QString::fromStdString(programColour));
    return c.isValid() ? c : QColor("#C00000");
  }
  return QColor(40, 44, 50);
}

// Reads plan.tiles without a bounds check, so cells must not exceed their number. Meter levels are
// left out because meters are not part of this layer, and a moving level must not cause a repaint.
std::string overlayKey(const MultiViewPlan& plan, int width, std::size_t cells) {
  std::string key = std::to_string(width) + plan.alert + (plan.titlesOnTop ? "T" : "B") +
                    std::to_string(plan.layout) + plan.previewColour + plan.programColour;
  for (std::size_t i = 0; i < cells; ++i)
    key += "|" + plan.tiles[i].label + std::to_string(plan.tiles[i].tally);
  return key;
}

namespace {

// The box of the cell the alert is drawn over (the output's, else the top
// quarter) and the alert's height: the overlay paints it and lists its rows
// from the same place.
CellBox alertCell(const MultiViewPlan& plan, const MultiviewLayout& layout, std::size_t n, int W,
                  int H) {
  // Even this full-width strip gives a picture of the output's aspect: at 1920x1080 about 406 by
  // 228, in the middle.
  LayoutCell reference{0, 0, 1, 0.25};
  for (std::size_t i = 0; i < n; ++i)
    if (plan.tiles[i].key == "output") {
      reference = layout.cells[i];
      break;
    }
  return cellBox(reference, W, H, plan.titlesOnTop);
}

double alertHeight(const CellBox& b) { return std::max(0.1 * b.pictureHeight, 20.0); }

}  // namespace

QImage paintOverlay(const MultiViewPlan& plan, int W, int H) {
  QImage image(W, H, QImage::Format_RGBA8888_Premultiplied);
  // A new QImage holds uninitialised pixels, and whatever is not painted must blend as nothing.
  image.fill(Qt::transparent);
  const MultiviewLayout& layout = layoutAt(plan.layout);
  const std::size_t n = std::min(layout.cells.size(), plan.tiles.size());
  const double lh = labelHeight(H);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setRenderHint(QPainter::TextAntialiasing, true);
  QFont font("Segoe UI");
  font.setPixelSize(static_cast<int>(std::lround(lh * 0.62)));
  font.setWeight(QFont::DemiBold);
  p.setFont(font);
  for (std::size_t i = 0; i < n; ++i) {
    const MultiViewTile& tile = plan.tiles[i];
    if (tile.label.empty() && tile.tally == 0) continue;
    const CellBox b = cellBox(layout.cells[i], W, H, plan.titlesOnTop);
    const QColor colour = tallyColour(tile.tally, plan.previewColour, plan.programColour);
    const QRectF bar(b.labelLeft, b.labelTop, b.blockWidth, lh);
    p.fillRect(bar, colour);
    p.save();
    // A long label is cut at its bar; otherwise it would run into the next cell and outside the
    // rectangles overlayRects lists.
    p.setClipRect(bar);
    p.setPen(Qt::white);
    p.drawText(QRectF(bar.left() + b.border + 8, bar.top(), b.blockWidth - 2 * b.border - 8, lh),
               Qt::AlignLeft | Qt::AlignVCenter, QString::fromStdString(tile.label));
    p.restore();
    if (tile.tally != 0) {
      p.save();
      // Frame strips are filled without soft edges; the restore below brings antialiasing back for
      // the next label.
      p.setRenderHint(QPainter::Antialiasing, false);
      const double o = b.border;
      p.fillRect(QRectF(b.blockLeft, b.blockTop, o, b.blockHeight), colour);
      p.fillRect(QRectF(b.blockLeft + b.blockWidth - o, b.blockTop, o, b.blockHeight), colour);
      p.fillRect(QRectF(b.blockLeft, b.blockTop, b.blockWidth, o), colour);
      p.fillRect(QRectF(b.blockLeft, b.blockTop + b.blockHeight - o, b.blockWidth, o), colour);
      p.restore();
    }
  }
  // Painted last, so the alert covers any label or frame it meets.
  if (!plan.alert.empty()) {
    const CellBox b = alertCell(plan, layout, n, W, H);
    const double boxW = 0.8 * b.pictureWidth, boxH = alertHeight(b);
    const QRectF box(b.pictureLeft + 0.1 * b.pictureWidth, b.pictureTop + 4, boxW, boxH);
    p.fillRect(box, QColor(200, 0, 0, 224));
    QFont alertFont = font;
    alertFont.setPixelSize(static_cast<int>(std::lround(boxH * 0.58)));
    alertFont.setWeight(QFont::Bold);
    p.setFont(alertFont);
    p.setPen(Qt::white);
    p.drawText(box, Qt::AlignCenter, QString::fromStdString(plan.alert));
  }
  // The painter must let go of the image before it is returned.
  p.end();
  return image;
}

namespace {

// `rects` made disjoint: the bands between their distinct rows, each cut
// into the merged runs of columns the rectangles cover there, and a run
// that goes on unchanged from the band above joined to it.
std::vector<QRect> disjoint(const std::vector<QRect>& rects) {
  std::set<int> edges;
  for (const QRect& r : rects) {
    edges.insert(r.top());
    // One past the last row; QRect::bottom() would be one less.
    edges.insert(r.top() + r.height());
  }
  std::vector<QRect> out;
  // Indexes stay valid when out grows, where pointers would not.
  std::vector<std::size_t> open;  // runs of the band above, indexes into out
  for (auto e = edges.begin(); e != edges.end() && std::next(e) != edges.end(); ++e) {
    const int top = *e, bottom = *std::next(e);
    std::vector<std::pair<int, int>> runs;
    // Every top and end is an edge, so a rectangle covers a band whole or not at all.
    for (const QRect& r : rects)
      if (r.top() <= top && r.top() + r.height() >= bottom) runs.emplace_back(r.left(), r.left() + r.width());
    std::sort(runs.begin(), runs.end());
    std::vector<std::pair<int, int>> merged;
    for (const auto& run : runs) {
      // Sorted by left column, a run can only meet the last merged one; runs that just touch are
      // joined too.
      if (!merged.empty() && run.first <= merged.back().second)
        merged.back().second = std::max(merged.back().second, run.second);
      else
        merged.push_back(run);
    }
    std::vector<std::size_t> next;
    for (const auto& [left, right] : merged) {
      const auto above = std::find_if(open.begin(), open.end(), [&](std::size_t i) {
        return out[i].left() == left && out[i].width() == right - left && out[i].top() + out[i].height() == top;
      });
      if (above != open.end()) {
        out[*above].setHeight(bottom - out[*above].top());
        next.push_back(*above);
      } else {
        next.push_back(out.size());
        out.emplace_back(left, top, right - left, bottom - top);
      }
    }
    // Replaced even when the band is empty, so a run below a gap starts a new rectangle.
    open = std::move(next);
  }
  return out;
}

}  // namespace

std::vector<QRect> overlayRects(const MultiViewPlan& plan, int W, int H) {
  const MultiviewLayout& layout = layoutAt(plan.layout);
  const std::size_t n = std::min(layout.cells.size(), plan.tiles.size());
  const double lh = labelHeight(H);
  std::vector<QRect> rects;
  // Whole pixels around a painted rectangle, with one more on each side for
  // the antialiased edges.
  const auto add = [&](double left, double top, double width, double height) {
    // A bar from 35.1 to 1884.9 gives columns 34 up to, not including, 1886. Clamping to the frame
    // keeps the clip rectangles inside the target.
    const int l = std::max(static_cast<int>(std::floor(left)) - 1, 0);
    const int t = std::max(static_cast<int>(std::floor(top)) - 1, 0);
    const int r = std::min(static_cast<int>(std::ceil(left + width)) + 1, W);
    const int b = std::min(static_cast<int>(std::ceil(top + height)) + 1, H);
    // Whatever lies wholly outside the frame is dropped here.
    if (r > l && b > t) rects.emplace_back(l, t, r - l, b - t);
  };
  for (std::size_t i = 0; i < n; ++i) {
    const MultiViewTile& tile = plan.tiles[i];
    if (tile.label.empty() && tile.tally == 0) continue;
    const CellBox b = cellBox(layout.cells[i], W, H, plan.titlesOnTop);
    add(b.labelLeft, b.labelTop, b.blockWidth, lh);
    if (tile.tally == 0) continue;
    const double o = b.border;
    add(b.blockLeft, b.blockTop, o, b.blockHeight);
    add(b.blockLeft + b.blockWidth - o, b.blockTop, o, b.blockHeight);
    add(b.blockLeft, b.blockTop, b.blockWidth, o);
    add(b.blockLeft, b.blockTop + b.blockHeight - o, b.blockWidth, o);
  }
  if (!plan.alert.empty()) {
    // The alert's text is not clipped to its box: the whole rows across.
    const CellBox b = alertCell(plan, layout, n, W, H);
    // The 4 pixel offset and the height must match the box paintOverlay fills.
    add(0, b.pictureTop + 4, W, alertHeight(b));
  }
  return disjoint(rects);
}

}  // namespace brv::render::multiview
