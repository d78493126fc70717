/*
 * Splits an ink mask into 4-connected components and then decides which of them are worth reading.
 * labelComponents() gives every ink pixel a label and every component its box, pixel count and
 * edge contacts. judgeComponents() needs those components together with the same label array and
 * size, because it counts again how much of each lies near the border. Verdicts are written into
 * the components; labels and mask stay as they are.
 */
#include "show/scoreocr/components.h"

#include <algorithm>
#include <cmath>

#include "show/scoreocr/gray.h"

namespace brv::ocr {

namespace {

// Each step also points the label at its grandparent, which shortens the chain for later lookups.
std::int32_t findRoot(std::vector<std::int32_t>& parent, std::int32_t a) {
  while (parent[a] != a) {
    parent[a] = parent[parent[a]];
    a = parent[a];
  }
  return a;
}

}  // namespace

// Two passes: provisional labels from the left and upper neighbours, joined
// where they meet (always to the smaller, which is the one met first in
// raster order), then final labels numbered by their component's first
// pixel.
Labelled labelComponents(const std::vector<std::uint8_t>& mask, int width, int height) {
  Labelled out;
  if (width < 1 || height < 1) return out;
  const std::size_t n = static_cast<std::size_t>(width) * height;
  out.labels.assign(n, 0);
  // Entry 0 stands for the background, so a label is its own index and the first real one is 1.
  std::vector<std::int32_t> parent{0};
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* row = &mask[static_cast<std::size_t>(y) * width];
    std::int32_t* labels = &out.labels[static_cast<std::size_t>(y) * width];
    const std::int32_t* above = y > 0 ? labels - width : nullptr;
    for (int x = 0; x < width; ++x) {
      if (!row[x]) continue;
      const std::int32_t left = x > 0 ? labels[x - 1] : 0;
      const std::int32_t up = above ? above[x] : 0;
      if (!left && !up) {
        labels[x] = static_cast<std::int32_t>(parent.size());
        parent.push_back(labels[x]);
      } else if (left && up && left != up) {
        const std::int32_t a = findRoot(parent, left), b = findRoot(parent, up);
        labels[x] = std::min(a, b);
        // The larger root hangs under the smaller, so a parent never exceeds its child and no
        // cycle can form. If both roots are equal, this changes nothing.
        parent[std::max(a, b)] = std::min(a, b);
      } else {
        labels[x] = left ? left : up;
      }
    }
  }
  // Final label by root, 0 until the component's first pixel is met.
  std::vector<std::int32_t> final(parent.size(), 0);
  for (std::size_t i = 0; i < n; ++i) {
    const std::int32_t provisional = out.labels[i];
    if (!provisional) continue;
    const std::int32_t root = findRoot(parent, provisional);
    std::int32_t& label = final[root];
    const int x = static_cast<int>(i % width), y = static_cast<int>(i / width);
    if (!label) {
      out.components.emplace_back();
      label = static_cast<std::int32_t>(out.components.size());
      Component& c = out.components.back();
      c.x0 = c.x1 = x;
      // Raster order makes this the topmost row, so y0 needs no update later; x0 does, as lower
      // rows may reach further left.
      c.y0 = c.y1 = y;
    }
    // Taken only after the possible emplace_back, which can move the components.
    Component& c = out.components[label - 1];
    ++c.pixels;
    c.x0 = std::min(c.x0, x);
    c.x1 = std::max(c.x1, x);
    c.y1 = std::max(c.y1, y);
    out.labels[i] = label;
  }
  for (Component& c : out.components) {
    c.touchesLeft = c.x0 == 0;
    c.touchesRight = c.x1 == width - 1;
    c.touchesTop = c.y0 == 0;
    c.touchesBottom = c.y1 == height - 1;
  }
  return out;
}

void judgeComponents(std::vector<Component>& components, const std::vector<std::int32_t>& labels,
                     int width, int height) {
  const int w = width, h = height;
  // Border band used on all four sides: a mask of 200 x 50 gets a band of 6 pixels, and a tiny one
  // at least 2.
  const int b = std::max(static_cast<int>(roundHalfAway(0.12 * std::min(w, h))), 2);
  std::vector<std::int64_t> inBand(components.size(), 0);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const std::int32_t label = labels[static_cast<std::size_t>(y) * w + x];
      if (label <= 0 || label > static_cast<std::int32_t>(components.size())) continue;
      if (y < b || y >= h - b || x < b || x >= w - b) ++inBand[label - 1];
    }
  }
  for (std::size_t i = 0; i < components.size(); ++i) {
    Component& c = components[i];
    const int cw = c.width(), ch = c.height();
    // The box reaches into the rows between 38% and 62% of the height, where a line of figures is
    // expected to pass.
    const bool middle = c.y1 >= 0.38 * h && c.y0 <= 0.62 * h;
    const bool wide = cw >= h || cw >= w / 4.0;
    const bool thin = cw <= std::max(0.12 * h, 2.0);
    const double fill = static_cast<double>(c.pixels) / (static_cast<double>(cw) * ch);
    const int sides = (c.touchesLeft ? 1 : 0) + (c.touchesRight ? 1 : 0);
    const int ends = (c.touchesTop ? 1 : 0) + (c.touchesBottom ? 1 : 0);
    bool bandTest = false;
    // Components that touch no edge skip the frame tests and are judged by fill and size alone.
    if (sides + ends > 0) {
      // Ink running from the left edge to the right one is rejected whatever its shape.
      if (sides == 2) {
        c.verdict = Rejected;
        continue;
      }
      if (sides == 1 && ends > 0) {
        if (!middle) {
          c.verdict = Rejected;
          continue;
        }
        // At one side, from top to bottom and narrow: an upright frame bar, rejected even though
        // it crosses the middle.
        if (ends == 2 && thin) {
          c.verdict = Rejected;
          continue;
        }
        bandTest = true;
      } else {
        // One edge alone, or top and bottom without a side.
        if (!middle && wide) {
          c.verdict = Rejected;
          continue;
        }
        bandTest = true;
      }
    }
    // Edge ink that passed so far is still rejected when at least 80% of it lies in the band, such
    // as 80 of 100 pixels; a digit cut by the edge has more ink further in.
    if (bandTest && 0.8 * static_cast<double>(c.pixels) <= static_cast<double>(inBand[i])) {
      c.verdict = Rejected;
      continue;
    }
    // Tested before the size limits: a large box more than 70% full is a block, not a stroke.
    if (fill > 0.7 && cw > 0.3 * w && ch > 0.5 * h) {
      c.verdict = Solid;
    } else if (c.pixels < std::max<std::int64_t>(static_cast<std::int64_t>(w) * h / 2500, 3) ||
               (ch < std::max(0.12 * h, 4.0) && cw < std::max(0.2 * h, 4.0))) {
      c.verdict = Small;
    } else {
      c.verdict = Kept;
    }
  }
}

}  // namespace brv::ocr
