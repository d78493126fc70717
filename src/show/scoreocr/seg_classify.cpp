// The seven-segment glyph classifier: the fill of each segment zone of a
// cell against a table of patterns.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "show/scoreocr/seven_segment.h"

namespace brv::ocr {

namespace {

// Bit n stands for kZones[n]: 0x06 sets bits 1 and 2, the two right-hand zones of a '1'.
struct PatternRow {
  char ch;
  unsigned bits;
};

// Several rows may stand for one character (a six without its top bar...).
constexpr PatternRow kPatterns[] = {
    {'0', 0x3F}, {'1', 0x06}, {'2', 0x5B}, {'3', 0x4F}, {'4', 0x66}, {'5', 0x6D}, {'6', 0x7D},
    {'6', 0x7C}, {'7', 0x07}, {'7', 0x27}, {'8', 0x7F}, {'9', 0x6F}, {'9', 0x67}, {'-', 0x40},
};
// The position here indexes `best` in classifyCell(). Each character in kPatterns must occur here,
// and `best` must have one entry for each.
constexpr char kCharacters[] = "0123456789-";

struct Zone {
  double x0, x1, y0, y1;
  bool alongColumns;  // horizontal segments count columns, vertical ones rows
};

// The order must match the pattern bits. The limits are fractions of the cell's width and height.
constexpr Zone kZones[7] = {
    {0.30, 0.70, 0.00, 0.24, true},   // a top
    {0.65, 1.00, 0.18, 0.42, false},  // b top right
    {0.65, 1.00, 0.58, 0.82, false},  // c bottom right
    {0.30, 0.70, 0.76, 1.00, true},   // d bottom
    {0.00, 0.35, 0.58, 0.82, false},  // e bottom left
    {0.00, 0.35, 0.18, 0.42, false},  // f top left
    {0.30, 0.70, 0.36, 0.64, true},   // g middle
};

// Returns the share of the zone's columns or rows that hold at least one lit pixel, so a thin
// stroke counts as much as a thick one. In a cell 20 wide the top zone covers columns 6 to 13; six
// of those eight lit give 0.75.
float zoneFill(const Gray& mask, const Zone& z, int x0, int x1, int y0, int y1) {
  const int W = x1 - x0 + 1, R = y1 - y0 + 1;
  const int c0 = x0 + static_cast<int>(std::floor(W * z.x0));
  const int c1 = std::min(x0 + static_cast<int>(std::ceil(W * z.x1)) - 1, x1);
  const int r0 = y0 + static_cast<int>(std::floor(R * z.y0));
  const int r1 = std::min(y0 + static_cast<int>(std::ceil(R * z.y1)) - 1, y1);
  if (c1 < c0 || r1 < r0) return 0;
  const auto lit = [&](int x, int y) {
    return x >= 0 && y >= 0 && x < mask.width && y < mask.height && mask.at(x, y) != 0;
  };
  int hits = 0;
  if (z.alongColumns) {
    for (int x = c0; x <= c1; ++x) {
      for (int y = r0; y <= r1; ++y) {
        if (lit(x, y)) {
          ++hits;
          break;
        }
      }
    }
    return static_cast<float>(hits) / static_cast<float>(c1 - c0 + 1);
  }
  for (int y = r0; y <= r1; ++y) {
    for (int x = c0; x <= c1; ++x) {
      if (lit(x, y)) {
        ++hits;
        break;
      }
    }
  }
  return static_cast<float>(hits) / static_cast<float>(r1 - r0 + 1);
}

}  // namespace

// The first row wins, so '6' gives the form with its top bar; a character without a row gives 0.
unsigned segmentPattern(char ch) {
  for (const PatternRow& row : kPatterns)
    if (row.ch == ch) return row.bits;
  return 0;
}

SegGlyph classifyCell(const Gray& mask, int x0, int x1, int y0, int y1) {
  SegGlyph glyph;
  glyph.x = x0;
  glyph.w = x1 - x0 + 1;
  glyph.y = y0;
  glyph.h = y1 - y0 + 1;
  for (int s = 0; s < 7; ++s) glyph.segments[s] = zoneFill(mask, kZones[s], x0, x1, y0, y1);
  double best[11];
  std::fill(std::begin(best), std::end(best), 1e9);
  for (const PatternRow& row : kPatterns) {
    double d = 0;
    for (int s = 0; s < 7; ++s)
      d += std::fabs(glyph.segments[s] - (((row.bits >> s) & 1u) ? 1.0 : 0.0));
    const int index = static_cast<int>(std::strchr(kCharacters, row.ch) - kCharacters);
    // Only the nearest form of each character counts. Otherwise the two sixes would be each
    // other's runner-up and spoil the confidence.
    best[index] = std::min(best[index], d);
  }
  int bestIndex = 0;
  for (int i = 1; i < 11; ++i)
    if (best[i] < best[bestIndex]) bestIndex = i;
  double second = 1e9;
  for (int i = 0; i < 11; ++i)
    if (i != bestIndex) second = std::min(second, best[i]);
  glyph.ch = kCharacters[bestIndex];
  const double b = best[bestIndex];
  // Both the lead over the runner-up and the fit itself must be good. Distances 0.5 and 1.3 give
  // min(1, 0.8) = 0.8; a tie, or a distance of 2.5 or more, gives 0.
  glyph.confidence = std::clamp(std::min((second - b) / 0.8, 1 - b / 2.5), 0.0, 1.0);
  return glyph;
}

// The character is '1' whatever the ink looks like; only the confidence tells whether the stroke
// is tall enough.
SegGlyph readNarrow(const Gray& mask, int top, int bottom, int bandHeight, int x0, int x1) {
  SegGlyph glyph;
  glyph.ch = '1';
  glyph.x = x0;
  glyph.w = x1 - x0 + 1;
  int covered = 0, first = -1, last = -1;
  for (int y = std::max(top, 0); y <= std::min(bottom, mask.height - 1); ++y) {
    bool lit = false;
    for (int x = std::max(x0, 0); x <= std::min(x1, mask.width - 1) && !lit; ++x)
      lit = mask.at(x, y) != 0;
    if (!lit) continue;
    ++covered;
    if (first < 0) first = y;
    last = y;
  }
  // Lit rows are counted, not the span from first to last, so gaps in the stroke lower the
  // coverage.
  const double coverage = bandHeight > 0 ? static_cast<double>(covered) / bandHeight : 0.0;
  if (first >= 0) {
    glyph.y = first;
    glyph.h = last - first + 1;
  }
  glyph.segments[1] = glyph.segments[2] = static_cast<float>(coverage);
  // Coverage up to 0.55 gives 0, 0.7 gives 0.5, and 0.85 or more gives 1.
  glyph.confidence = std::clamp((coverage - 0.55) / 0.3, 0.0, 1.0);
  return glyph;
}

}  // namespace brv::ocr
