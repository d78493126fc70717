/*
 * Converts picture records to and from JSON. Each record has one table, a generic lambda that
 * hands every listed key and member to a callable; to_json gives the table to writeFields and
 * from_json gives the same one to readFields, so key names cannot differ between the two
 * directions. The tables hold no state. nlohmann::json finds the converters by argument-dependent
 * lookup, which is why they are free functions in this namespace.
 */
#include "state/picture.h"

#include "state/settings_fields.h"

namespace brv {

using settings_detail::readFields;
using settings_detail::writeFields;


// `auto& r` binds to a const record when writing and to a mutable one when reading, so the same
// lines serve both. A new member needs a line here, or these converters neither write nor read it.
constexpr auto kColourAdjustFields = [](auto& r, auto&& f) {
  f("red", r.red);
  f("green", r.green);
  f("blue", r.blue);
  f("saturation", r.saturation);
  f("blackStretch", r.blackStretch);
  f("whiteStretch", r.whiteStretch);
  f("alpha", r.alpha);
  f("premultiplied", r.premultiplied);
  f("rec601to709", r.rec601to709);
  f("blackLevel", r.blackLevel);
  f("whiteLevel", r.whiteLevel);
};

void to_json(json& j, const ColourAdjust& r) { writeFields(j, r, kColourAdjustFields); }

void from_json(const json& j, ColourAdjust& r) { readFields(j, r, kColourAdjustFields); }

// The keys red, green and blue also occur in the ColourAdjust table, so the two records need
// separate JSON objects.
constexpr auto kColourKeyFields = [](auto& r, auto&& f) {
  f("enabled", r.enabled);
  f("colour", r.colour);
  f("chromaKey", r.chromaKey);
  f("chromaFilter", r.chromaFilter);
  f("chromaFilterAmount", r.chromaFilterAmount);
  f("antiAliasing", r.antiAliasing);
  f("antiAliasingLevel", r.antiAliasingLevel);
  f("red", r.red);
  f("green", r.green);
  f("blue", r.blue);
  f("lumaKey", r.lumaKey);
  f("keyFillInput", r.keyFillInput);
};

void to_json(json& j, const ColourKey& r) { writeFields(j, r, kColourKeyFields); }

void from_json(const json& j, ColourKey& r) { readFields(j, r, kColourKeyFields); }

// The quoted string is the stored key: renaming a member alone keeps existing documents readable,
// while changing a string orphans values stored under the old one.
constexpr auto kChartMatchFields = [](auto& r, auto&& f) {
  f("enabled", r.enabled);
  f("chart", r.chart);
  f("target", r.target);
  f("targetTitle", r.targetTitle);
  f("matrix", r.matrix);
  f("curves", r.curves);
  f("patches", r.patches);
  f("corners", r.corners);
  f("orientation", r.orientation);
  f("exposure", r.exposure);
  f("deltaEBefore", r.deltaEBefore);
  f("deltaEAfter", r.deltaEAfter);
  f("date", r.date);
};

void to_json(json& j, const ChartMatch& r) { writeFields(j, r, kChartMatchFields); }

void from_json(const json& j, ChartMatch& r) { readFields(j, r, kChartMatchFields); }

// The switch is stored as "on" here, while the other tables that have one call it "enabled".
constexpr auto kColourCorrectionFields = [](auto& r, auto&& f) {
  f("on", r.on);
  f("lift", r.lift);
  f("liftY", r.liftY);
  f("gamma", r.gamma);
  f("gammaY", r.gammaY);
  f("gain", r.gain);
  f("gainY", r.gainY);
  f("hue", r.hue);
  f("saturation", r.saturation);
  f("display", r.display);
  f("match", r.match);
};

void to_json(json& j, const ColourCorrection& r) { writeFields(j, r, kColourCorrectionFields); }

void from_json(const json& j, ColourCorrection& r) { readFields(j, r, kColourCorrectionFields); }

// These keys have no prefix, whereas Position stores cropX1 to cropY2, so an object written for
// one holds none of the crop keys the other asks for.
constexpr auto kEffectCropFields = [](auto& r, auto&& f) {
  f("x1", r.x1);
  f("y1", r.y1);
  f("x2", r.x2);
  f("y2", r.y2);
};

void to_json(json& j, const EffectCrop& r) { writeFields(j, r, kEffectCropFields); }

void from_json(const json& j, EffectCrop& r) { readFields(j, r, kEffectCropFields); }

constexpr auto kEffectStateFields = [](auto& r, auto&& f) {
  f("id", r.id);
  f("type", r.type);
  f("enabled", r.enabled);
  f("strength", r.strength);
  f("file", r.file);
  f("crop", r.crop);
};

void to_json(json& j, const EffectState& r) { writeFields(j, r, kEffectStateFields); }

void from_json(const json& j, EffectState& r) { readFields(j, r, kEffectStateFields); }

// zoom stands beside zoomX and zoomY, and rotate beside rotateX and rotateY. None is derived from
// another here, so each has to be stored for the same placement to come back.
constexpr auto kPositionFields = [](auto& r, auto&& f) {
  f("zoom", r.zoom);
  f("zoomX", r.zoomX);
  f("zoomY", r.zoomY);
  f("panX", r.panX);
  f("panY", r.panY);
  f("rotate", r.rotate);
  f("rotateX", r.rotateX);
  f("rotateY", r.rotateY);
  f("cropX1", r.cropX1);
  f("cropY1", r.cropY1);
  f("cropX2", r.cropX2);
  f("cropY2", r.cropY2);
};

void to_json(json& j, const Position& r) { writeFields(j, r, kPositionFields); }

void from_json(const json& j, Position& r) { readFields(j, r, kPositionFields); }

constexpr auto kBorderFields = [](auto& r, auto&& f) {
  f("colour", r.colour);
  f("thickness", r.thickness);
  f("radius", r.radius);
};

void to_json(json& j, const Border& r) { writeFields(j, r, kBorderFields); }

void from_json(const json& j, Border& r) { readFields(j, r, kBorderFields); }

constexpr auto kLayerStateFields = [](auto& r, auto&& f) {
  f("input", r.input);
  f("enabled", r.enabled);
  f("position", r.position);
  f("cropping", r.cropping);
  f("border", r.border);
};

void to_json(json& j, const LayerState& r) { writeFields(j, r, kLayerStateFields); }

void from_json(const json& j, LayerState& r) { readFields(j, r, kLayerStateFields); }

// Reading only fills the record: function and value are plain data at this point, and this table
// does not check that input names an existing one.
constexpr auto kInputTriggerFields = [](auto& r, auto&& f) {
  f("trigger", r.trigger);
  f("function", r.function);
  f("input", r.input);
  f("duration", r.duration);
  f("delay", r.delay);
  f("value", r.value);
  f("mix", r.mix);
  f("enabled", r.enabled);
  f("origin", r.origin);
};

void to_json(json& j, const InputTrigger& r) { writeFields(j, r, kInputTriggerFields); }

void from_json(const json& j, InputTrigger& r) { readFields(j, r, kInputTriggerFields); }

}  // namespace brv
