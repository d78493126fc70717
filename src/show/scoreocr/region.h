// One region of a scoreboard reader: a rectangle of the input's picture,
// given as fractions of its size, and how it is read. A plain value with its
// JSON form; the vocabularies the editors offer; the display label of a kind.
#pragma once

#include <string>
#include <vector>

#include <QString>
#include <nlohmann/json.hpp>

namespace brv::ocr {

struct OcrRegion {
  std::string id;
  std::string name;
  double x = 0.4;
  double y = 0.4;
  double w = 0.2;
  double h = 0.1;
  std::string kind = "Digits";        // "Digits", "Number" or "Text"
  std::string channel = "Brightest";  // "Brightest", "Luma", "Red", "Green", "Blue"
  bool invert = false;                // the older form of polarity == "Dark"
  std::string polarity = "Auto";      // "Auto", "Light" or "Dark"
  int threshold = 0;                  // 1..255 fixed; below 1 automatic
  int digits = 0;                     // the rightmost digits read; 0 all
  double skew = 0;                    // degrees, tops leaning right positive
  int joinGaps = -1;                  // -1 automatic, else 0..12
  std::string language = "Auto";      // "Auto", "Russian" or "English"
  std::string field = "None";
  double minConfidence = 0.5;
  bool gate = false;
};

void to_json(nlohmann::json& j, const OcrRegion& r);
void from_json(const nlohmann::json& j, OcrRegion& r);
// The stored form's reader: from_json, then, for an object without a
// "polarity" key, the polarity taken from the older "invert" flag.
OcrRegion regionFromJson(const nlohmann::json& j);

extern const std::vector<std::string> REGION_KINDS;
extern const std::vector<std::string> REGION_CHANNELS;
extern const std::vector<std::string> TEXT_LANGUAGES;
extern const std::vector<std::string> SCORE_FIELDS;

QString kindLabel(const std::string& kind);

}  // namespace brv::ocr
