/*
 * Converts a region to and from its JSON form and holds the words its settings are chosen from.
 * Stored regions should come in through regionFromJson, since plain from_json does not translate
 * the older "invert" flag. What to_json writes has a "polarity" key, so that translation leaves it
 * alone when it is loaded again.
 */
#include "show/scoreocr/region.h"

#include "state/json_map.h"

namespace brv::ocr {

// These words are stored in the JSON and compared letter by letter elsewhere, as "Digits" is in
// runJob and "Red" in channelGray; a respelled word would no longer match saved regions. The lists
// are filled during static initialization, so static initializers in other source files cannot
// rely on them.
const std::vector<std::string> REGION_KINDS{"Digits", "Number", "Text"};
const std::vector<std::string> REGION_CHANNELS{"Brightest", "Luma", "Red", "Green", "Blue"};
const std::vector<std::string> TEXT_LANGUAGES{"Auto", "Russian", "English"};
const std::vector<std::string> SCORE_FIELDS{
    "None",           "Home Score",     "Away Score", "Clock",         "Shot Clock",
    "Period",         "Home Fouls",     "Away Fouls", "Home Timeouts", "Away Timeouts",
    "Home Penalties", "Away Penalties", "Home Sets",  "Away Sets",     "Home Name",
    "Away Name",      "Title"};

// A new setting needs a line here and in from_json, and one in regionSignature if it affects what
// is read.
void to_json(nlohmann::json& j, const OcrRegion& r) {
  j = nlohmann::json{{"id", r.id},
                     {"name", r.name},
                     {"x", r.x},
                     {"y", r.y},
                     {"w", r.w},
                     {"h", r.h},
                     {"kind", r.kind},
                     {"channel", r.channel},
                     {"invert", r.invert},
                     {"polarity", r.polarity},
                     {"threshold", r.threshold},
                     {"digits", r.digits},
                     {"skew", r.skew},
                     {"joinGaps", r.joinGaps},
                     {"language", r.language},
                     {"field", r.field},
                     {"minConfidence", r.minConfidence},
                     {"gate", r.gate}};
}

void from_json(const nlohmann::json& j, OcrRegion& r) {
  if (!j.is_object()) return;
  jsonGet(j, "id", r.id);
  jsonGet(j, "name", r.name);
  jsonGet(j, "x", r.x);
  jsonGet(j, "y", r.y);
  jsonGet(j, "w", r.w);
  jsonGet(j, "h", r.h);
  jsonGet(j, "kind", r.kind);
  jsonGet(j, "channel", r.channel);
  jsonGet(j, "invert", r.invert);
  jsonGet(j, "polarity", r.polarity);
  jsonGet(j, "threshold", r.threshold);
  jsonGet(j, "digits", r.digits);
  jsonGet(j, "skew", r.skew);
  jsonGet(j, "joinGaps", r.joinGaps);
  jsonGet(j, "language", r.language);
  jsonGet(j, "field", r.field);
  jsonGet(j, "minConfidence", r.minConfidence);
  jsonGet(j, "gate", r.gate);
}

OcrRegion regionFromJson(const nlohmann::json& j) {
  OcrRegion r;
  from_json(j, r);
  // {"invert": true} gives "Dark" and an object with neither key "Auto", while a "polarity" that
  // is present wins over the flag. It relies on from_json having filled r.invert first.
  if (j.is_object() && !j.contains("polarity")) r.polarity = r.invert ? "Dark" : "Auto";
  return r;
}

// Any kind other than the two tested gets the text label, unknown words included.
QString kindLabel(const std::string& kind) {
  if (kind == "Digits") return QStringLiteral("Digits (7-segment / LED / LCD)");
  if (kind == "Number") return QStringLiteral("Number (printed figures)");
  return QStringLiteral("Text");
}

}  // namespace brv::ocr
