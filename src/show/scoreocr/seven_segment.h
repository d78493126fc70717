// The seven-segment reader: LED-dot, LCD and segment displays read from a
// region's grey picture without a trained model. The picture is normalised
// to 96 rows, thresholded at up to three automatic levels, closed to join
// dots and gaps, cut into a digit band and cells, and every cell is matched
// against the segment patterns.
//
// Pure functions: nothing is kept between calls, nothing is thrown.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "show/scoreocr/gray.h"

namespace brv::ocr {

struct SegSettings {
  int digits = 0;     // the rightmost digits kept; 0 or less keeps all
  bool dark = false;  // dark characters on a light face
  int threshold = 0;  // a fixed threshold; 0 or less chooses it
  double skew = 0;    // slant in degrees, tops leaning right positive
  int joinGaps = -1;  // closing radius; negative chooses, 12 and above count as 12
};

// One character of a reading; columns and rows are in the normalised picture.
struct SegGlyph {
  int x = 0, w = 0;
  int y = 0, h = 0;
  char ch = ' ';
  double confidence = 0;
  std::array<float, 7> segments{};  // fills of a, b, c, d, e, f, g
};

struct SegReading {
  std::string text;
  double confidence = 0;
  bool blank = true;
  int threshold = 0;
  int top = 0, bottom = 0;
  std::vector<SegGlyph> glyphs;
  int maskWidth = 0, maskHeight = 0;
  std::vector<std::uint8_t> mask;  // the closed mask of the chosen reading, 0 or 255
  double scale = 1;                // 96 / the height of the picture handed in
  int pad = 0;                     // margin columns on each side
  double angle = 0;                // the tilt taken out, degrees
};

SegReading readSevenSegment(const Gray& picture, const SegSettings& settings);
// One complete read with the given tilt taken out.
SegReading readRotated(const Gray& picture, const SegSettings& settings, double tiltDeg);
// One read of a prepared (normalised, blurred) picture at one threshold and
// one closing radius.
SegReading readAtThreshold(const Gray& prepared, int threshold, int radius,
                           const SegSettings& settings);

// The slant of the characters in degrees (tops leaning right positive):
// the upright-most of -20..20 in steps of 1, refined in quarters.
double detectSkew(const Gray& picture, const SegSettings& settings);
// How upright the characters stand at a trial slant (higher is better).
double skewScore(const Gray& picture, const SegSettings& settings, double slantDeg);

// The mask with the face between two upright bars stacked in the same
// columns lit, when they are no further apart than about their own length:
// the two bars of one side of a digit whose segment gaps the closing left.
Gray joinStackedBars(const Gray& mask);

// ---- the glyph classifier ----
// The segment pattern of a character (bit n for segment n, a = 0 ... g = 6);
// 0 for characters outside "0123456789-".
unsigned segmentPattern(char ch);
// The cell x0..x1, y0..y1 (inclusive) of a mask read as the nearest pattern.
SegGlyph classifyCell(const Gray& mask, int x0, int x1, int y0, int y1);
// A stroke too narrow to be a whole digit: a '1', surer the more of the band
// it covers.
SegGlyph readNarrow(const Gray& mask, int top, int bottom, int bandHeight, int x0, int x1);

}  // namespace brv::ocr
