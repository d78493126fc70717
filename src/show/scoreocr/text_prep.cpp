/*
 * Splits a region into ink and ground, and gets both the figure line and the clean picture from
 * that one split. The grey picture is thresholded and its components are labelled and judged for
 * dark and for light ink, then one side is chosen. Label 0 is the ground and label k + 1 belongs
 * to component k, a link that the figure features and the ink mask both rest on. Verdicts changed
 * while the line is built decide what remains in the clean picture, so the line has to come first.
 */
#include "show/scoreocr/text_prep.h"

#include <algorithm>
#include <array>

#include <QPainter>

#include "show/scoreocr/components.h"
#include "show/scoreocr/region_picture.h"

namespace brv::ocr {

namespace {

struct Side {
  Labelled labelled;
  long long keptPixels = 0;
};

// A level equal to the threshold counts as dark, so the two sides share no pixel and together
// cover the picture.
Side judged(const Gray& gray, int t, bool darkSide) {
  std::vector<std::uint8_t> mask(gray.data.size());
  for (std::size_t i = 0; i < mask.size(); ++i) mask[i] = (gray.data[i] <= t) == darkSide ? 1 : 0;
  Side side{labelComponents(mask, gray.width, gray.height), 0};
  judgeComponents(side.labelled.components, side.labelled.labels, gray.width, gray.height);
  for (const Component& c : side.labelled.components)
    if (c.verdict == Kept) side.keptPixels += c.pixels;
  return side;
}

}  // namespace

PreparedText prepareText(const QImage& picture, const OcrRegion& region) {
  PreparedText out;
  const Gray gray = channelGray(picture, region.channel);
  const int w = gray.width, h = gray.height;
  if (w < 2 || h < 2) {
    out.blank = true;
    return out;
  }
  std::array<long long, 256> histogram{};
  for (const std::uint8_t v : gray.data) ++histogram[v];
  // A positive region threshold wins and is capped at 255; 0 or less asks for the Otsu value.
  const int t =
      region.threshold > 0 ? std::min(region.threshold, 255) : otsuThreshold(gray, 0, 255);
  const long long n = static_cast<long long>(gray.data.size());
  // The first level at which the running count exceeds the limit: with 1000 pixels and a limit of
  // 990, the level of the 991st darkest pixel.
  const auto percentile = [&](long long limit) {
    long long running = 0;
    for (int v = 0; v < 256; ++v) {
      running += histogram[v];
      if (running > limit) return v;
    }
    return 255;
  };
  const int p99 = percentile(static_cast<long long>(0.99 * n));
  const int p1 = percentile(static_cast<long long>(0.01 * n));

  Side dark = judged(gray, t, true);
  Side lightSide = judged(gray, t, false);
  bool light;
  if (region.polarity == "Dark")
    light = false;
  else if (region.polarity == "Light")
    light = true;
  else
    light = !(dark.keptPixels > lightSide.keptPixels);
  out.light = light;
  Labelled& chosen = light ? lightSide.labelled : dark.labelled;
  std::vector<Component>& comps = chosen.components;
  const bool lowContrast = p99 - p1 < 40;

  // Kept components alone set the line's bounds; small ones are then measured against them.
  int top = h, bottom = -1, left = w, right = -1;
  for (const Component& c : comps) {
    if (c.verdict != Kept) continue;
    top = std::min(top, c.y0);
    bottom = std::max(bottom, c.y1);
    left = std::min(left, c.x0);
    right = std::max(right, c.x1);
  }
  if (bottom < 0) {
    out.blank = true;
  } else {
    const int L = bottom - top + 1;
    const int m = std::max(L / 10, 1);
    for (Component& c : comps) {
      if (c.verdict != Small) continue;
      if (c.y0 < top - m || c.y1 > bottom + m || c.x1 < left - 0.6 * L || c.x0 > right + 0.6 * L)
        c.verdict = Rejected;
    }
    if (lowContrast) out.blank = true;
    out.line.top = top;
    out.line.bottom = bottom;
    for (std::size_t k = 0; k < comps.size(); ++k) {
      const Component& c = comps[k];
      if (c.verdict == Small && c.pixels >= 4)
        out.line.dots.push_back({(c.x0 + c.x1) / 2, (c.y0 + c.y1) / 2});
      if (c.verdict != Kept) continue;
      figs::Figure figure;
      figure.box = {c.x0, c.y0, c.x1, c.y1};
      const std::int32_t label = static_cast<std::int32_t>(k) + 1;
      figure.features = figs::figureFeatures(figure.box, [&](int x, int y) {
        return chosen.labels[static_cast<std::size_t>(y) * w + x] == label;
      });
      out.line.figures.push_back(figure);
    }
    // Components come in label order, so the figures are put in order from left to right here.
    std::stable_sort(
        out.line.figures.begin(), out.line.figures.end(),
        [](const figs::Figure& a, const figs::Figure& b) { return a.box.x0 < b.box.x0; });
    for (const figs::Figure& f : out.line.figures)
      if (f.box.height() >= 0.35 * L || f.box.width() >= 0.35 * L) ++out.bigFigureCount;
  }

  // The clean picture: the background flattened to its median, only kept
  // ink and dots left, dark on light.
  std::vector<std::uint8_t> values = gray.data;
  // Light characters are inverted to dark. The labels were made from the original levels and stay
  // valid, as they go by position.
  if (light)
    for (std::uint8_t& v : values) v = static_cast<std::uint8_t>(255 - v);
  std::array<long long, 256> background{};
  long long backgroundCount = 0;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (chosen.labels[i] == 0) {
      ++background[values[i]];
      ++backgroundCount;
    }
  }
  // The median level of the unlabelled pixels; 255 stands when every pixel is labelled.
  int bg = 255;
  if (backgroundCount > 0) {
    long long running = 0;
    for (int v = 0; v < 256; ++v) {
      running += background[v];
      if (2 * running >= backgroundCount) {
        bg = v;
        break;
      }
    }
  }
  Gray keep(w, h);
  for (std::size_t i = 0; i < values.size(); ++i) {
    const std::int32_t label = chosen.labels[i];
    if (label == 0) continue;
    const std::int32_t verdict = comps[label - 1].verdict;
    if (verdict == Small || verdict == Kept) keep.data[i] = 255;
  }
  // The mask grows by a thirtieth of the height, at least 1, to take in the soft edges of the
  // characters: 90 rows give 3.
  keep = dilate(keep, std::max(static_cast<int>(roundHalfAway(h / 30.0)), 1));
  for (std::size_t i = 0; i < values.size(); ++i)
    values[i] = keep.data[i] ? std::min<std::uint8_t>(values[i], static_cast<std::uint8_t>(bg))
                             : static_cast<std::uint8_t>(bg);
  if (region.threshold > 0) {
    // The cut is mirrored for inverted values: with threshold 100, level 101 became 154, falls
    // below 155 and turns black, while level 100 became 155 and turns white.
    const int cut = light ? 255 - t : t;
    for (std::uint8_t& v : values) v = v >= cut ? 255 : 0;
  }

  QImage clean(w, h, QImage::Format_Grayscale8);
  for (int y = 0; y < h; ++y)
    std::copy_n(values.data() + static_cast<std::size_t>(y) * w, w, clean.scanLine(y));
  // Heights are brought into 64 to 400: a 100 x 40 picture is scaled by 1.6 to 160 x 64, and the
  // padding of 16 makes it 192 x 96.
  int targetH = h;
  if (h < 64) targetH = 64;
  if (h > 400) targetH = 400;
  if (targetH != h) {
    const double factor = static_cast<double>(targetH) / h;
    const int sw = std::max(static_cast<int>(roundHalfAway(factor * w)), 1);
    const int sh = std::max(static_cast<int>(roundHalfAway(factor * h)), 1);
    clean = clean.scaled(sw, sh, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  }
  const int p = std::max(clean.height() / 4, 8);
  QImage padded(clean.width() + 2 * p, clean.height() + 2 * p, QImage::Format_ARGB32_Premultiplied);
  padded.fill(region.threshold > 0 ? QColor(255, 255, 255) : QColor(bg, bg, bg));
  {
    // The painter's scope ends before the image is handed on, so that painting is finished by
    // then.
    QPainter painter(&padded);
    painter.drawImage(p, p, clean);
  }
  out.picture = padded;
  return out;
}

}  // namespace brv::ocr
