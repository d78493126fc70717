#include "show/scoreocr/seven_segment.h"

#include <algorithm>
#include <cmath>

#include "show/scoreocr/components.h"

namespace brv::ocr {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Lit pixels of column x in rows top..bottom.
bool columnHasInk(const Gray& mask, int x, int top, int bottom) {
  for (int y = top; y <= bottom; ++y)
    if (mask.at(x, y)) return true;
  return false;
}

SegGlyph markGlyph(char ch, int x, int w) {
  SegGlyph g;
  g.ch = ch;
  g.x = x;
  g.w = w;
  g.confidence = 1;
  return g;
}

class LineReader {
 public:
  LineReader(const Gray& mask, int top, int bottom) : mask_(mask), top_(top), bottom_(bottom) {
    H_ = bottom - top + 1;
  }

  bool colonColumn(int x) const {
    const std::vector<Run> runs = columnRuns(mask_, x, top_, bottom_);
    if (runs.size() != 2) return false;
    const double lo = 0.05 * H_, hi = 0.25 * H_;
    for (const Run& r : runs)
      if (r.length() < lo || r.length() > hi) return false;
    const int shorter = std::min(runs[0].length(), runs[1].length());
    const int longer = std::max(runs[0].length(), runs[1].length());
    if (longer > 2.5 * shorter) return false;
    const double upper = (runs[0].first + runs[0].last) / 2.0 / H_;
    const double lower = (runs[1].first + runs[1].last) / 2.0 / H_;
    if (!(upper > 0.15 && upper < 0.45) || !(lower > 0.55 && lower < 0.85)) return false;
    return std::fabs((upper + lower) / 2 - 0.5) < 0.12;
  }

  // Both counters of the cell (the face inside the upper and the lower
  // loop of an 8) lit: a block of ink, as dark digits on a light face show
  // when read as light ones, not a digit. Every zone of such a block is
  // full, so it would read as a sure 8.
  bool solidInside(int x0, int x1, int y0, int y1) const {
    const int W = x1 - x0 + 1, R = y1 - y0 + 1;
    const auto litShare = [&](double top, double bottom) {
      const int c0 = x0 + static_cast<int>(W * 0.35), c1 = x0 + static_cast<int>(std::ceil(W * 0.65)) - 1;
      const int r0 = y0 + static_cast<int>(R * top), r1 = y0 + static_cast<int>(std::ceil(R * bottom)) - 1;
      int lit = 0, all = 0;
      for (int y = r0; y <= r1; ++y)
        for (int x = c0; x <= c1; ++x) {
          ++all;
          lit += mask_.at(x, y) ? 1 : 0;
        }
      return all > 0 ? static_cast<double>(lit) / all : 0.0;
    };
    return litShare(0.22, 0.34) > 0.6 && litShare(0.66, 0.78) > 0.6;
  }

  // The colon's whole extent still shows two dots of at most a quarter of
  // the band: one column at the pointed end of a bar can pass the column
  // test, the bars of a "1" (about 0.45 of the band each) do not.
  bool dotsAcross(int l, int e) const {
    const std::vector<Run> runs = rowRuns(l, e, 2);
    if (runs.size() != 2) return false;
    for (const Run& r : runs)
      if (r.length() > 0.25 * H_) return false;
    return true;
  }

  // Every lit pixel of column x in the band lies in one of the reference
  // runs widened by three rows, and there is at least one.
  bool fitsReference(int x, const std::vector<Run>& reference) const {
    bool any = false;
    for (int y = top_; y <= bottom_; ++y) {
      if (!mask_.at(x, y)) continue;
      any = true;
      const int row = y - top_;
      bool inside = false;
      for (const Run& r : reference) inside = inside || (row >= r.first - 3 && row <= r.last + 3);
      if (!inside) return false;
    }
    return any;
  }

  std::vector<SegGlyph> colonPass(std::vector<int>& profile) const {
    std::vector<SegGlyph> colons;
    const int W = mask_.width;
    // Which columns are colon columns, asked once each.
    std::vector<char> colon(static_cast<std::size_t>(W));
    for (int x = 0; x < W; ++x) colon[x] = profile[x] > 0 && colonColumn(x);
    const auto isColon = [&colon](int x) { return colon[x] != 0; };
    int pos = 0;
    while (pos < W) {
      int f = pos;
      while (f < W && !isColon(f)) ++f;
      if (f >= W) break;
      int last = f;
      while (last + 1 < W) {
        if (isColon(last + 1)) {
          last += 1;
        } else if (last + 2 < W && isColon(last + 2)) {
          last += 2;
        } else {
          break;
        }
      }
      const std::vector<Run> reference = columnRuns(mask_, (f + last) / 2, top_, bottom_);
      int l = f, e = last;
      if (!reference.empty()) {
        while (l - 1 >= 0 && fitsReference(l - 1, reference)) --l;
        while (e + 1 < W && fitsReference(e + 1, reference)) ++e;
      }
      const bool enclosed = l >= 2 && e + 2 < W && columnHasInk(mask_, l - 1, top_, bottom_) &&
                            columnHasInk(mask_, l - 2, top_, bottom_) &&
                            columnHasInk(mask_, e + 1, top_, bottom_) &&
                            columnHasInk(mask_, e + 2, top_, bottom_);
      // A colon stands apart from the digits beside it; two short bars a
      // segment gap from other ink are the upright bars of a digit whose
      // gaps part them from its middle.
      const int near = static_cast<int>(std::max(2.0, 0.12 * H_));
      bool apart = true;
      for (int k = 1; k <= near && apart; ++k)
        apart = !(l - k >= 0 && columnHasInk(mask_, l - k, top_, bottom_)) &&
                !(e + k < W && columnHasInk(mask_, e + k, top_, bottom_));
      const int width = e - l + 1;
      if (!enclosed && apart && width >= std::max(0.04 * H_, 2.0) && width <= 0.35 * H_ &&
          dotsAcross(l, e)) {
        colons.push_back(markGlyph(':', l, width));
        for (int x = l; x <= e; ++x) profile[x] = 0;
      }
      pos = e + 1;
    }
    return colons;
  }

  std::vector<Run> rowRuns(int x0, int x1, int gap) const {
    std::vector<int> rows;
    for (int y = top_; y <= bottom_; ++y) {
      int n = 0;
      for (int x = x0; x <= x1; ++x) n += mask_.at(x, y) ? 1 : 0;
      rows.push_back(n);
    }
    return findRuns(rows, 1, gap);
  }

  // Appends the glyphs of the cell; the indices of those read as narrow
  // strokes go to `narrow`.
  void readCell(int x0, int x1, double T, std::vector<SegGlyph>& out,
                std::vector<std::size_t>& narrow) const {
    const int w = x1 - x0 + 1;
    const std::vector<Run> runs = rowRuns(x0, x1, 1);
    if (runs.empty()) return;
    if (runs.size() == 2 && w < 0.35 * H_ && runs[0].length() < 0.25 * H_ &&
        runs[1].length() < 0.25 * H_ && runs[0].length() < 2 * w && runs[1].length() < 2 * w) {
      out.push_back(markGlyph(':', x0, w));
      return;
    }
    const int S = runs.back().last - runs.front().first + 1;
    if (S >= 0.4 * H_) {
      if (w < 0.3 * H_) {
        narrow.push_back(out.size());
        out.push_back(readNarrow(mask_, top_, bottom_, H_, x0, x1));
        return;
      }
      int k = 1;
      if (w > 1.5 * T) k = std::max<int>(2, static_cast<int>(roundHalfAway(w / T)));
      for (int j = 0; j < k; ++j) {
        const int a0 = static_cast<int>(roundHalfAway(static_cast<double>(w) * j / k));
        const int a1 = static_cast<int>(roundHalfAway(static_cast<double>(w) * (j + 1) / k));
        const int p0 = x0 + a0, p1 = x0 + a1 - 1;
        if (p1 < p0) continue;
        if (p1 - p0 + 1 >= 0.3 * H_) {
          const std::vector<Run> own = rowRuns(p0, p1, 2);
          int r0 = top_, r1 = bottom_;
          if (!own.empty() && own.back().last - own.front().first + 1 >= 0.7 * H_) {
            r0 = top_ + own.front().first;
            r1 = top_ + own.back().last;
          }
          SegGlyph glyph = classifyCell(mask_, p0, p1, r0, r1);
          if (solidInside(p0, p1, r0, r1)) glyph.confidence = 0;
          out.push_back(glyph);
        } else {
          narrow.push_back(out.size());
          out.push_back(readNarrow(mask_, top_, bottom_, H_, p0, p1));
        }
      }
      return;
    }
    if (w < 0.05 * H_ && S < 0.05 * H_) return;
    const double c = top_ + (runs.front().first + runs.back().last) / 2.0;
    if (S * 1.3 < w && c > top_ + 0.3 * H_ && c < top_ + 0.7 * H_) {
      out.push_back(markGlyph('-', x0, w));
    } else if (c > top_ + 0.68 * H_) {
      out.push_back(markGlyph('.', x0, w));
    }
  }

  // A digit that a segment display's gaps cut into thin parts, read with
  // the empty columns between its parts left out: the face in a gap is no
  // missing segment, and counted in a bar's zone it would make a sure
  // digit look half lit.
  SegGlyph readParts(const std::vector<Run>& parts) const {
    int width = 0;
    for (const Run& p : parts) width += p.length();
    Gray packed(width, H_);
    int at = 0;
    for (const Run& p : parts)
      for (int x = p.first; x <= p.last; ++x, ++at)
        for (int y = 0; y < H_; ++y) packed.at(at, y) = mask_.at(x, top_ + y);
    SegGlyph glyph = classifyCell(packed, 0, width - 1, 0, H_ - 1);
    const LineReader inner(packed, 0, H_ - 1);
    if (inner.solidInside(0, width - 1, 0, H_ - 1)) glyph.confidence = 0;
    glyph.x = parts.front().first;
    glyph.w = parts.back().last - parts.front().first + 1;
    glyph.y = top_;
    return glyph;
  }

  // First and last lit band rows of columns x0..x1, counted from the top
  // of the band; {-1, -1} when none is lit.
  std::pair<int, int> litRows(int x0, int x1) const {
    int first = -1, last = -1;
    for (int y = top_; y <= bottom_; ++y)
      for (int x = x0; x <= x1; ++x)
        if (mask_.at(x, y)) {
          if (first < 0) first = y - top_;
          last = y - top_;
          break;
        }
    return {first, last};
  }

  // Whether the lit pixels of columns x0..x1 reach as far as a segment
  // does, across or down: more than a speck or a point.
  bool segmentSized(int x0, int x1) const {
    const auto [first, last] = litRows(x0, x1);
    if (first < 0) return false;
    return x1 - x0 + 1 >= 0.1 * H_ || last - first + 1 >= 0.1 * H_;
  }

  int height() const { return H_; }

 private:
  const Gray& mask_;
  int top_, bottom_, H_;
};

// The contrast of the picture itself after blurring. The normalised picture
// cannot tell it: its margins are black, so even a flat face would show
// contrast there and be read for characters.
int blurredContrast(const Gray& picture) {
  const Gray blurred = boxBlur(picture);
  if (blurred.empty()) return 0;
  const auto [lo, hi] = std::minmax_element(blurred.data.begin(), blurred.data.end());
  return *hi - *lo;
}

// The decimal points of a line: square dots about a bar thick whose bottom
// lies low in the band, with no ink above them in the band (the space
// between two digits, where displays put them) and none touching them. A
// dot of an LED segment has the rest of its segment beside or above it.
// They are found before the closing, which joins a point to the digits
// beside it when their space is narrow (a fifth of the height).
std::vector<Component> decimalPoints(const Gray& raw, int top, int bottom) {
  const int H = bottom - top + 1;
  const Labelled labelled = labelComponents(raw.data, raw.width, raw.height);
  std::vector<Component> points;
  for (std::size_t k = 0; k < labelled.components.size(); ++k) {
    const Component& c = labelled.components[k];
    const int w = c.width(), h = c.height();
    if (h < 0.05 * H || h > 0.22 * H || w > 1.6 * h || h > 1.6 * w) continue;
    if (c.y1 < top + 0.85 * H || c.y0 <= top) continue;
    if (static_cast<double>(c.pixels) < 0.6 * w * h) continue;
    const auto label = static_cast<std::int32_t>(k + 1);
    bool alone = true;
    for (int x = std::max(c.x0 - 1, 0); x <= std::min(c.x1 + 1, raw.width - 1) && alone; ++x)
      for (int y = top; y <= std::min(c.y1 + 1, raw.height - 1) && alone; ++y) {
        const std::int32_t at = labelled.labels[static_cast<std::size_t>(y) * raw.width + x];
        alone = at == 0 || at == label;
      }
    if (alone) points.push_back(c);
  }
  return points;
}

SegReading blankAt(const Gray& prepared, int threshold) {
  SegReading r;
  r.threshold = threshold;
  r.maskWidth = prepared.width;
  r.maskHeight = prepared.height;
  r.mask.assign(prepared.data.size(), 0);
  return r;
}

}  // namespace

SegReading readAtThreshold(const Gray& B, int t, int radius, const SegSettings& settings) {
  SegReading reading;
  const int W = B.width, Hn = B.height;
  Gray raw(W, Hn);
  for (std::size_t i = 0; i < B.data.size(); ++i) raw.data[i] = B.data[i] > t ? 255 : 0;
  Gray mask = joinStackedBars(closeMask(raw, radius));
  reading.threshold = t;
  reading.maskWidth = W;
  reading.maskHeight = Hn;
  reading.mask = mask.data;
  if (B.empty()) return reading;

  std::vector<int> rowCounts(Hn, 0);
  long long total = 0;
  for (int y = 0; y < Hn; ++y) {
    for (int x = 0; x < W; ++x) rowCounts[y] += mask.at(x, y) ? 1 : 0;
    total += rowCounts[y];
  }
  if (total < std::max<long long>(12, static_cast<long long>(W) * 96 / 400)) return reading;

  std::vector<Run> runs = findRuns(rowCounts, std::max(1, W / 200), 4);
  if (runs.empty()) return reading;
  std::vector<Run> joined;
  for (const Run& r : runs) {
    if (!joined.empty()) {
      Run& above = joined.back();
      const int between = r.first - above.last - 1;
      const int shorter = std::min(above.length(), r.length());
      // A segment display's gaps part the thin runs of its top and bottom
      // bars from the rest by up to about twice a bar's thickness.
      const bool barGap = between <= std::min(2 * shorter, 96 / 10);
      if (between <= 96 / 4 && (between <= std::max(0.6 * shorter, 4.0) || barGap)) {
        above.last = r.last;
        above.sum += r.sum;
        continue;
      }
    }
    joined.push_back(r);
  }
  Run band = joined.front();
  for (const Run& r : joined)
    if (r.sum > band.sum) band = r;
  int top = band.first, bottom = band.last;
  if (band.length() < 96 / 3) {
    const int L = 96 * 6 / 10;
    top = std::max(0, top - (L - band.length()) / 2);
    const int end = std::min(top + L, 96);
    bottom = end - 1;
  }
  bottom = std::min(bottom, Hn - 1);
  reading.top = top;
  reading.bottom = bottom;

  // The points are read apart and kept out of the digits' mask.
  std::vector<SegGlyph> points;
  if (const std::vector<Component> found = decimalPoints(raw, top, bottom); !found.empty()) {
    for (const Component& c : found) {
      for (int y = c.y0; y <= c.y1; ++y)
        for (int x = c.x0; x <= c.x1; ++x) raw.at(x, y) = 0;
      points.push_back(markGlyph('.', c.x0, c.width()));
    }
    mask = joinStackedBars(closeMask(raw, radius));
    reading.mask = mask.data;
  }

  LineReader line(mask, top, bottom);
  const int H = line.height();
  std::vector<int> profile(W, 0);
  for (int x = 0; x < W; ++x)
    for (int y = top; y <= bottom; ++y) profile[x] += mask.at(x, y) ? 1 : 0;
  std::vector<SegGlyph> colons = line.colonPass(profile);

  std::vector<Run> cells = findRuns(profile, std::max(1, H / 40), 1);
  std::vector<int> widths;
  for (const Run& c : cells)
    if (c.length() >= 0.3 * H && c.length() <= H) widths.push_back(c.length());
  std::sort(widths.begin(), widths.end());
  const double T = widths.empty() ? 0.6 * H : widths[widths.size() / 2];

  // Thin parts of one digit become one cell: the two halves a segment
  // display's gap leaves, or three upright parts (the left bars, the
  // horizontal bars, the right bars) when its gaps are wide. The longer run
  // of parts is tried first; the joined parts must read as a sure digit.
  struct Cell {
    Run span;
    std::vector<Run> parts;  // two or three when thin parts were joined
  };
  std::vector<Cell> merged;
  for (std::size_t i = 0; i < cells.size();) {
    bool joined = false;
    for (std::size_t n = 3; n >= 2 && !joined; --n) {
      if (i + n > cells.size()) continue;
      // A point low in the band a few pixels after a digit is no part of
      // it: decimal points sit in the space between two digits.
      const auto point = [&](const Run& c) {
        const auto [first, last] = line.litRows(c.first, c.last);
        const int tall = last - first + 1, wide = c.length();
        return first >= 0 && last >= 0.8 * H && tall <= 0.2 * H && wide <= 1.6 * tall &&
               tall <= 1.6 * wide;
      };
      const auto narrowPart = [&](const Run& c) { return c.length() < 0.3 * H && !point(c); };
      // A seven's top bar stands alone in the upper rows, wider than tall.
      const auto topBar = [&](const Run& c) {
        const auto [first, last] = line.litRows(c.first, c.last);
        return first >= 0 && last < 0.3 * H && last - first + 1 < c.length();
      };
      bool thin, sevenTop = false, side = false;
      if (n == 3) {
        thin = narrowPart(cells[i]) && cells[i + 1].length() < 0.5 * H && narrowPart(cells[i + 2]);
      } else {
        sevenTop = topBar(cells[i]);
        thin = (narrowPart(cells[i]) || sevenTop) && narrowPart(cells[i + 1]);
        // The upright bars of one side apart from the rest of the digit,
        // whose horizontal bars touch the other side's bars.
        const auto rest = [&](const Run& c) { return c.length() < 0.6 * H; };
        side = !thin && ((narrowPart(cells[i]) && rest(cells[i + 1])) ||
                         (rest(cells[i]) && narrowPart(cells[i + 1])));
        thin = thin || side;
      }
      const Run& a = cells[i];
      const Run& b = cells[i + n - 1];
      // Three parts, or a side and the rest, are a whole digit, at most a
      // little wider than usual. A line whose digits lack top and bottom
      // bars (41, 47) has a band shorter than its digits, so a whole digit
      // may be wider against it.
      const double widest =
          n == 3 || side ? 1.5 * std::max(0.6 * H, T) : 1.2 * std::max(0.45 * H, T);
      if (!thin || b.last - a.first + 1 > widest) continue;
      // The face between the parts of one digit is a segment gap, narrower
      // than the space between two digits.
      bool close = true;
      for (std::size_t k = i + 1; k < i + n; ++k)
        close = close && cells[k].first - cells[k - 1].last - 1 <= std::max(2.0, 0.12 * H);
      if (!close) continue;
      const std::vector<Run> parts(cells.begin() + static_cast<std::ptrdiff_t>(i),
                                   cells.begin() + static_cast<std::ptrdiff_t>(i + n));
      const SegGlyph g = line.readParts(parts);
      // Three close parts, or a top bar close to an upright bar, can only be
      // one digit, however unsure; the confidence tells how sure it is.
      // Parts of one digit make a digit, never a sign: a middle bar beside
      // a digit's upright bar is no '-'.
      if (!isDigit(g.ch) || g.ch == '1' || g.confidence < (n == 3 || sevenTop ? 0.25 : 0.5))
        continue;
      long long sum = 0;
      for (const Run& p : parts) sum += p.sum;
      merged.push_back({{a.first, b.last, sum}, parts});
      i += n;
      joined = true;
    }
    if (joined) continue;
    merged.push_back({cells[i], {}});
    ++i;
  }

  std::vector<SegGlyph> glyphs;
  std::vector<std::size_t> narrow;
  // Ink the size of a segment that no glyph takes in is a piece of a
  // character the reading left out: what was read of the line is then no
  // sure value (a four whose upper left bar was dropped reads "-1").
  bool leftOut = false;
  for (const Cell& c : merged) {
    if (!c.parts.empty()) {
      glyphs.push_back(line.readParts(c.parts));
      continue;
    }
    const std::size_t before = glyphs.size();
    line.readCell(c.span.first, c.span.last, T, glyphs, narrow);
    if (glyphs.size() == before && line.segmentSized(c.span.first, c.span.last)) leftOut = true;
  }
  // Where wide gaps part the digits, their upright bars end a gap short of
  // the band's top and bottom, which only the horizontal bars reach; so do
  // the bars of a "1". A narrow stroke is then measured against the reach
  // of the line's joined digits' upright bars.
  std::vector<int> reachTops, reachBottoms;
  for (const Cell& c : merged) {
    if (c.parts.empty()) continue;
    // An upright side bar (the first or the last part) that begins in the
    // upper half tells the reach's top, one that ends in the lower half its
    // bottom; a seven's top bar tells neither.
    for (const Run* side : {&c.parts.front(), &c.parts.back()}) {
      const auto [first, last] = line.litRows(side->first, side->last);
      if (first < 0 || last - first + 1 < 1.3 * side->length()) continue;
      if (first < 0.5 * H) reachTops.push_back(first);
      if (last > 0.5 * H) reachBottoms.push_back(last);
    }
  }
  if (!reachTops.empty() && !reachBottoms.empty() && !narrow.empty()) {
    std::sort(reachTops.begin(), reachTops.end());
    std::sort(reachBottoms.begin(), reachBottoms.end());
    const int r0 = top + reachTops[reachTops.size() / 2];
    const int r1 = top + reachBottoms[reachBottoms.size() / 2];
    if (r1 - r0 + 1 >= 0.55 * H)
      for (const std::size_t i : narrow) {
        SegGlyph& g = glyphs[i];
        const SegGlyph within = readNarrow(mask, r0, r1, r1 - r0 + 1, g.x, g.x + g.w - 1);
        if (within.confidence > g.confidence) g = within;
      }
  }
  glyphs.insert(glyphs.end(), colons.begin(), colons.end());
  glyphs.insert(glyphs.end(), points.begin(), points.end());
  std::stable_sort(glyphs.begin(), glyphs.end(),
                   [](const SegGlyph& a, const SegGlyph& b) { return a.x < b.x; });
  // Characters stand a digit's spacing apart; a "1" or a colon no more than
  // a segment gap from its neighbour is a part of one digit that the joining
  // above did not take in (the upright bars or the top and bottom bars of a
  // digit whose square-ended bars the gaps part): no sure reading.
  const double segmentGap = std::max(2.0, 0.2 * H);
  for (std::size_t i = 1; i < glyphs.size(); ++i) {
    const SegGlyph& a = glyphs[i - 1];
    const SegGlyph& b = glyphs[i];
    const bool thin = a.ch == '1' || a.ch == ':' || b.ch == '1' || b.ch == ':';
    const bool point = a.ch == '.' || b.ch == '.';
    if (thin && !point && b.x - (a.x + a.w) <= segmentGap) leftOut = true;
  }
  // So is a digit whose last columns hold ink only low in the band, where
  // no segment ends: a point the closing joined to it.
  for (const SegGlyph& g : glyphs) {
    if (!isDigit(g.ch) || g.ch == '1') continue;
    const int columns = static_cast<int>(std::max(2.0, 0.08 * H));
    const auto [first, last] = line.litRows(std::max(g.x, g.x + g.w - columns), g.x + g.w - 1);
    if (first >= 0.75 * H) leftOut = true;
  }
  // So is ink more than a speck in columns that no character covers: a
  // short bar of such a digit, read as nothing (or lost at a threshold).
  {
    std::vector<char> covered(static_cast<std::size_t>(W), 0);
    for (const SegGlyph& g : glyphs)
      for (int x = std::max(g.x, 0); x < std::min(g.x + g.w, W); ++x) covered[x] = 1;
    for (int x = 0; x < W && !leftOut;) {
      if (covered[x] || profile[x] == 0) {
        ++x;
        continue;
      }
      int end = x;
      while (end + 1 < W && !covered[end + 1] && profile[end + 1] > 0) ++end;
      const auto [first, last] = line.litRows(x, end);
      if (first >= 0 && end - x + 1 >= 0.05 * H && last - first + 1 >= 0.05 * H) leftOut = true;
      x = end + 1;
    }
  }

  if (settings.digits > 0) {
    int seen = 0;
    std::size_t keepFrom = 0;
    for (std::size_t i = glyphs.size(); i-- > 0;) {
      if (isDigit(glyphs[i].ch) && ++seen == settings.digits) {
        keepFrom = i;
        break;
      }
    }
    glyphs.erase(glyphs.begin(), glyphs.begin() + static_cast<std::ptrdiff_t>(keepFrom));
    while (!glyphs.empty() && !isDigit(glyphs.front().ch) && glyphs.front().ch != '-')
      glyphs.erase(glyphs.begin());
  }

  if (glyphs.empty()) return reading;
  // A colon stands between two digits (a clock's 12:34); one at either end
  // of the line, or beside a sign, is a misread bar rather than a colon.
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    if (glyphs[i].ch != ':') continue;
    const bool between =
        i > 0 && i + 1 < glyphs.size() && isDigit(glyphs[i - 1].ch) && isDigit(glyphs[i + 1].ch);
    if (!between) glyphs[i].confidence = 0;
  }
  reading.blank = false;
  reading.confidence = leftOut ? 0 : 1;
  for (const SegGlyph& g : glyphs) {
    reading.text.push_back(g.ch);
    reading.confidence = std::min(reading.confidence, g.confidence);
  }
  reading.glyphs = std::move(glyphs);
  return reading;
}

SegReading readRotated(const Gray& picture, const SegSettings& settings, double tiltDeg) {
  const Normalised normalised = normalisePicture(picture, settings.dark, settings.skew, tiltDeg);
  const Gray B = boxBlur(normalised.picture);
  std::vector<int> radii;
  if (settings.joinGaps < 0) {
    radii = {2, 4};
  } else {
    radii = {std::min(settings.joinGaps, 12)};
  }
  SegReading reading;
  if (settings.threshold >= 1) {
    reading = readAtThreshold(B, std::min(settings.threshold, 254), radii.front(), settings);
  } else if (B.empty() || blurredContrast(picture) <= 39) {
    reading = blankAt(B, 255);
  } else {
    const int t1 = otsuThreshold(B, 0, 255);
    const int t3 = t1 >= 255 ? (t1 + 256) / 2 : otsuThreshold(B, t1 + 1, 255);
    std::vector<int> thresholds{t1};
    for (const int t : {(t1 + t3) / 2, t3})
      if (t != thresholds.back()) thresholds.push_back(t);
    bool taken = false;
    for (const int r : radii) {
      std::vector<SegReading> tries;
      double best = -1;
      for (const int t : thresholds) {
        tries.push_back(readAtThreshold(B, std::clamp(t, 1, 254), r, settings));
        best = std::max(best, tries.back().confidence);
      }
      const SegReading* candidate = &tries.front();
      for (const SegReading& t : tries)
        if (!t.blank && t.confidence >= best - 0.15) candidate = &t;
      if (!taken) {
        reading = *candidate;
        taken = true;
      } else if (candidate->confidence > reading.confidence + 0.1) {
        reading = *candidate;
      }
    }
  }
  reading.scale = picture.height > 0 ? 96.0 / picture.height : 1.0;
  reading.pad = normalised.pad;
  reading.angle = 0;
  return reading;
}

SegReading readSevenSegment(const Gray& picture, const SegSettings& settings) {
  if (picture.empty()) return SegReading{};
  SegReading first = readRotated(picture, settings, 0);
  const double minHeight = 0.3 * (first.bottom - first.top + 1);
  std::vector<std::pair<double, double>> centres;
  for (const SegGlyph& g : first.glyphs)
    if (isDigit(g.ch) && g.ch != '1' && g.h >= minHeight)
      centres.push_back({g.x + g.w / 2.0, g.y + g.h / 2.0});
  if (centres.size() < 3) return first;
  double mx = 0, my = 0;
  for (const auto& [x, y] : centres) {
    mx += x;
    my += y;
  }
  mx /= centres.size();
  my /= centres.size();
  double sxx = 0, sxy = 0;
  for (const auto& [x, y] : centres) {
    sxx += (x - mx) * (x - mx);
    sxy += (x - mx) * (y - my);
  }
  const double angle = sxx > 0 ? std::atan(sxy / sxx) * 180.0 / M_PI : 0.0;
  if (std::fabs(angle) > 1 && std::fabs(angle) < 20) {
    SegReading second = readRotated(picture, settings, angle);
    if (!second.blank && second.confidence >= first.confidence - 0.05) {
      second.angle = angle;
      return second;
    }
  }
  return first;
}

double skewScore(const Gray& picture, const SegSettings& settings, double slantDeg) {
  const Gray B = boxBlur(normalisePicture(picture, settings.dark, slantDeg, 0).picture);
  const int t =
      settings.threshold >= 1 ? settings.threshold : (B.empty() ? 127 : otsuThreshold(B, 0, 255));
  double sumSquares = 0, total = 0;
  for (int x = 0; x < B.width; ++x) {
    int count = 0;
    for (int y = 0; y < B.height; ++y) count += B.at(x, y) > t ? 1 : 0;
    sumSquares += static_cast<double>(count) * count;
    total += count;
  }
  return total > 0 ? sumSquares / total : 0.0;
}

double detectSkew(const Gray& picture, const SegSettings& settings) {
  if (picture.empty()) return 0;
  double best = -20, bestScore = -1;
  for (int trial = -20; trial <= 20; ++trial) {
    const double score = skewScore(picture, settings, trial);
    if (score > bestScore) {
      bestScore = score;
      best = trial;
    }
  }
  // Nothing passed the threshold at any slant: no slant stands out.
  if (bestScore <= 0) return 0;
  const double coarse = best;
  for (double trial = coarse - 0.75; trial <= coarse + 0.751; trial += 0.25) {
    const double score = skewScore(picture, settings, trial);
    if (score > bestScore) {
      bestScore = score;
      best = trial;
    }
  }
  return best;
}

}  // namespace brv::ocr
