#include "show/scoreocr/region_reading.h"

#include <atomic>
#include <chrono>
#include <cstdlib>

#include <QString>

#include "show/scoreocr/figures.h"
#include "show/scoreocr/frame_image.h"
#include "show/scoreocr/readers.h"
#include "show/scoreocr/region_picture.h"
#include "show/scoreocr/text_engine.h"
#include "show/scoreocr/text_fold.h"
#include "show/scoreocr/text_pictures.h"
#include "show/scoreocr/text_prep.h"

namespace brv::ocr {

namespace {

// -1 until the first reading looks at the environment.
std::atomic<int>& figuresOnlyState() {
  static std::atomic<int> state{-1};
  return state;
}

bool figuresOnly() {
  int on = figuresOnlyState().load(std::memory_order_relaxed);
  if (on < 0) {
    on = std::getenv("BRV_OCR_FIGS_ONLY") != nullptr ? 1 : 0;
    figuresOnlyState().store(on, std::memory_order_relaxed);
  }
  return on == 1;
}

// A read at least this sure replaces a read that lights every segment.
constexpr double kSureDigits = 0.5;

bool everySegmentLit(const SegReading& reading) {
  bool anyDigit = false;
  for (const SegGlyph& g : reading.glyphs) {
    if (g.ch < '0' || g.ch > '9') continue;
    anyDigit = true;
    for (const float fill : g.segments)
      if (fill < 0.8f) return false;
  }
  return anyDigit;
}

// The share of the picture's outer ring of pixels that is lighter than its
// threshold: a region is drawn around its digits, so its edge is mostly face.
double lightEdgeShare(const Gray& gray, int threshold) {
  if (gray.empty()) return 0;
  const int t = threshold >= 1 ? threshold : otsuThreshold(gray, 0, 255);
  const int ring = std::max(1, std::min(gray.width, gray.height) / 20);
  long long light = 0, all = 0;
  for (int y = 0; y < gray.height; ++y)
    for (int x = 0; x < gray.width; ++x) {
      if (x >= ring && y >= ring && x < gray.width - ring && y < gray.height - ring) continue;
      ++all;
      light += gray.at(x, y) > t ? 1 : 0;
    }
  return all > 0 ? static_cast<double>(light) / all : 0.0;
}

// Digits under the polarity "Auto": the face is what the region's edge
// mostly shows, light for dark digits and dark for light ones. Only an edge
// too mixed to tell is read both ways, keeping the surer read (the light one
// on a tie). A read in which every segment of every digit is lit is a lit
// block read as digits rather than digits, so the other read is kept when it
// is sure enough to be published; eights on a display whose other read is no
// surer stay eights.
SegReading readEitherPolarity(const Gray& gray, SegSettings settings) {
  const double edge = lightEdgeShare(gray, settings.threshold);
  if (edge <= 0.35 || edge >= 0.65) {
    settings.dark = edge >= 0.65;
    return readSevenSegment(gray, settings);
  }
  settings.dark = false;
  SegReading light = readSevenSegment(gray, settings);
  settings.dark = true;
  SegReading dark = readSevenSegment(gray, settings);
  if (dark.blank) return light;
  if (light.blank) return dark;
  const bool darkSurer =
      dark.confidence > light.confidence ||
      (everySegmentLit(light) && !everySegmentLit(dark) && dark.confidence >= kSureDigits);
  return darkSurer ? dark : light;
}

bool holdsDigit(const std::string& text) {
  for (const char c : text)
    if (c >= '0' && c <= '9') return true;
  return false;
}

void readDigits(const QImage& crop, const OcrRegion& region, RegionReading& r) {
  SegSettings settings;
  settings.digits = region.digits;
  settings.dark = region.polarity == "Dark";
  settings.threshold = region.threshold;
  settings.skew = region.skew;
  settings.joinGaps = region.joinGaps;
  const Gray gray = channelGray(crop, region.channel);
  const SegReading seg = region.polarity == "Auto" ? readEitherPolarity(gray, settings)
                                                   : readSevenSegment(gray, settings);
  r.raw = seg.text;
  // Blank is a display that shows nothing, published as an empty value.
  // Ink that stands in a digit band but yields no character is a display
  // that could not be read: nothing is published for it.
  const bool unreadInk = seg.blank && seg.bottom > seg.top;
  r.blank = seg.blank && !unreadInk;
  r.confidence = r.blank ? 1.0 : seg.confidence;
  if (seg.maskWidth >= 1 && seg.maskHeight >= 1 &&
      seg.mask.size() >= static_cast<std::size_t>(seg.maskWidth) * seg.maskHeight) {
    QImage mask(seg.maskWidth, seg.maskHeight, QImage::Format_Grayscale8);
    for (int y = 0; y < seg.maskHeight; ++y)
      std::copy_n(seg.mask.data() + static_cast<std::size_t>(y) * seg.maskWidth, seg.maskWidth,
                  mask.scanLine(y));
    r.segmentPicture = mask;
  }
  r.cells = seg.glyphs;
  r.bandTop = seg.top;
  r.bandBottom = seg.bottom;
  r.threshold = seg.threshold;
  r.scale = seg.scale;
  r.margin = seg.pad;
  r.picture = crop;
}

void readPrinted(const QImage& crop, const OcrRegion& region, RegionReading& r) {
  const PreparedText prepared = prepareText(crop, region);
  r.picture = prepared.picture;
  r.light = prepared.light;
  if (prepared.blank) {
    r.blank = true;
    r.confidence = 1.0;
    return;
  }
  const bool number = region.kind == "Number";
  TextOptions options{region.language};
  if (number && region.language != "Russian") options.language = "English";
  figs::Library& library = figs::Library::instance();
  const auto takeLine = [&](bool strict) {
    const figs::LineReading line = library.readLine(prepared.line, strict);
    if (!holdsDigit(line.text)) return false;
    r.raw = line.text;
    r.confidence = line.confidence;
    return true;
  };
  const auto recogniseImage = [&](const QImage& image) {
    return recognise(toBgra(image), options);
  };

  if (number && figuresOnly()) {
    const figs::LineReading line = library.readLine(prepared.line, false);
    r.raw = line.text;
    r.confidence = line.confidence;
    return;
  }
  if (number && takeLine(true)) return;
  if (number && prepared.bigFigureCount <= 2) {
    const QImage strip = letterStrip(prepared.picture, 1);
    if (!strip.isNull()) {
      const TextReading t = recogniseImage(strip);
      r.raw = foldDigits(t.text);
      r.confidence = t.confidence;
      r.error = t.error;
      if (!r.raw.empty()) {
        r.picture = strip;
        library.learn(prepared.line, r.raw);
        return;
      }
    }
  }
  const TextReading main = recogniseImage(prepared.picture);
  r.error = main.error;
  r.confidence = main.confidence;
  r.raw = number ? foldDigits(main.text) : trimBlanks(foldLookalikes(main.text));
  if (region.kind == "Text" && r.raw.empty() && r.error.empty()) {
    takeLine(false);
    return;
  }
  if (!number) return;
  if (r.raw.empty() && r.error.empty()) {
    for (const double factor : {0.25, 0.12}) {
      const QImage spaced = respace(prepared.picture, factor);
      if (spaced.isNull()) continue;
      const TextReading t = recogniseImage(spaced);
      const std::string folded = foldDigits(t.text);
      if (folded.empty()) continue;
      r.raw = folded;
      r.confidence = t.confidence;
      r.picture = spaced;
      break;
    }
  }
  if (!r.raw.empty() && r.error.empty()) library.learn(prepared.line, r.raw);
  if (r.raw.empty() && r.error.empty() && takeLine(false)) return;
  if (r.raw.empty() && r.error.empty()) {
    const QImage strip = letterStrip(prepared.picture, 3);
    if (strip.isNull()) return;
    const TextReading t = recogniseImage(strip);
    std::string digits;
    for (const char c : t.text)
      if (c >= '0' && c <= '9') digits.push_back(c);
    if (digits.size() == 3 && digits[0] == digits[1] && digits[1] == digits[2]) {
      r.raw = digits.substr(0, 1);
      r.confidence = t.confidence;
      r.picture = strip;
    }
  }
}

bool allowedTextPunctuation(char32_t c) {
  switch (c) {
    case U'.':
    case U',':
    case U':':
    case U'-':
    case U'\'':
    case U'\u2019':
    case U'(':
    case U')':
    case U'/':
    case U'\u2116':
    case U'"':
    case U'\u00AB':
    case U'\u00BB':
      return true;
    default:
      return false;
  }
}

}  // namespace

double steadyMs() {
  return std::chrono::duration<double, std::milli>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

RegionReading readRegion(const QImage& crop, const OcrRegion& region) {
  RegionReading r;
  r.readAt = steadyMs();
  if (crop.isNull() || crop.width() < 2 || crop.height() < 2) {
    r.error = "The region is outside the picture";
    return r;
  }
  if (crop.width() > kMaxPictureSide || crop.height() > kMaxPictureSide) {
    // Nothing a scoreboard shows needs a crop this big; reading it would
    // cost more than a reading pass may.
    r.blank = true;
    r.confidence = 1.0;
    return r;
  }
  if (region.kind == "Digits")
    readDigits(crop, region, r);
  else
    readPrinted(crop, region, r);
  return r;
}

RegionReading readRegionNow(const QImage& picture, const OcrRegion& region) {
  if (picture.isNull()) {
    RegionReading r;
    r.readAt = steadyMs();
    r.error = "No picture";
    return r;
  }
  return readRegion(picture.copy(regionRect(region, picture.width(), picture.height())), region);
}

bool plausibleReading(const OcrRegion& region, const std::string& text) {
  const std::string trimmed = trimBlanks(text);
  if (trimmed.empty()) return false;
  const QString s = QString::fromUtf8(trimmed.data(), static_cast<qsizetype>(trimmed.size()));
  if (region.kind == "Text") {
    int counted = 0, odd = 0;
    for (const char32_t c : s.toUcs4()) {
      const QChar q = QChar(static_cast<char16_t>(c <= 0xFFFF ? c : 0xFFFD));
      if (c == U' ' || c == U'\t') continue;
      ++counted;
      if (!q.isLetterOrNumber() && !allowedTextPunctuation(c)) ++odd;
    }
    return odd * 4 <= counted;
  }
  if (trimmed == "-" || trimmed == "--") return true;
  bool digit = false;
  for (const char c : trimmed) {
    if (c >= '0' && c <= '9') {
      digit = true;
      continue;
    }
    if (c != ' ' && c != '\t' && c != '-' && c != '.' && c != ':') return false;
  }
  return digit;
}

bool publishable(const OcrRegion& region, const RegionReading& r) {
  if (!r.error.empty()) return false;
  if (r.blank) return r.raw.empty();
  if (!plausibleReading(region, r.raw)) return false;
  return r.confidence < 0 || r.confidence >= region.minConfidence;
}

QImage spaceGlyphs(const QImage& picture, double gapFactor) { return respace(picture, gapFactor); }

void resetFiguresOnlyForTests() { figuresOnlyState().store(-1, std::memory_order_relaxed); }

}  // namespace brv::ocr
