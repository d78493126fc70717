// Reading one region: its crop read as seven-segment digits, printed
// figures or text, with how sure the reading is and the pictures that were
// read. No state; any thread, several regions at once.
#pragma once

#include <string>
#include <vector>

#include <QImage>

#include "show/scoreocr/region.h"
#include "show/scoreocr/seven_segment.h"

namespace brv::ocr {

struct RegionReading {
  std::string value;       // the accepted value (the runtime fills it)
  std::string raw;         // the characters read
  double confidence = -1;  // 0..1; 1 for a blank region; -1 no reading
  bool accepted = false;
  bool blank = false;
  bool reused = false;
  bool light = false;  // light characters on a dark ground (Text and Number)
  double readAt = 0;   // steady milliseconds when the read started
  double acceptedAt = 0;
  std::string error;
  QImage segmentPicture;  // Digits: the seven-segment reader's mask, 8-bit grey
  std::vector<SegGlyph> cells;
  int bandTop = 0, bandBottom = 0;
  int threshold = 0;
  double scale = 1;
  int margin = 0;
  QImage picture;  // the picture that was read
};

// Milliseconds of a steady clock, the time base of the readings.
double steadyMs();

// The crop is the region's rectangle already cut out of the picture.
RegionReading readRegion(const QImage& crop, const OcrRegion& region);
// Crops the region out of the picture and reads it; "No picture" for a null one.
RegionReading readRegionNow(const QImage& picture, const OcrRegion& region);
// BRV_OCR_FIGS_ONLY is looked at once, at the first reading; after this the
// next reading looks again.
void resetFiguresOnlyForTests();

// A text that may be published for the region: figures and separators for
// digit and number regions, mostly letters, digits and common punctuation
// for text regions.
bool plausibleReading(const OcrRegion& region, const std::string& text);
// Whether a running reader may publish the read: no error, and either a
// blank region (published as empty) or a plausible text at least as sure as
// the region asks.
bool publishable(const OcrRegion& region, const RegionReading& r);
// The read picture with its glyphs set apart by factor x their height, or
// null when it holds fewer than 2 or more than 40 of them.
QImage spaceGlyphs(const QImage& picture, double gapFactor);

}  // namespace brv::ocr
