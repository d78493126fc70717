#include "state/picture.h"

namespace brv {

void to_json(json& j, const ColourAdjust& r) {
  j = json::object();
  jsonPut(j, "red", r.red);
  jsonPut(j, "green", r.green);
  jsonPut(j, "blue", r.blue);
  jsonPut(j, "saturation", r.saturation);
  jsonPut(j, "blackStretch", r.blackStretch);
  jsonPut(j, "whiteStretch", r.whiteStretch);
  jsonPut(j, "alpha", r.alpha);
  jsonPut(j, "premultiplied", r.premultiplied);
  jsonPut(j, "rec601to709", r.rec601to709);
  jsonPut(j, "blackLevel", r.blackLevel);
  jsonPut(j, "whiteLevel", r.whiteLevel);
}

void from_json(const json& j, ColourAdjust& r) {
  if (!j.is_object()) return;
  jsonGet(j, "red", r.red);
  jsonGet(j, "green", r.green);
  jsonGet(j, "blue", r.blue);
  jsonGet(j, "saturation", r.saturation);
  jsonGet(j, "blackStretch", r.blackStretch);
  jsonGet(j, "whiteStretch", r.whiteStretch);
  jsonGet(j, "alpha", r.alpha);
  jsonGet(j, "premultiplied", r.premultiplied);
  jsonGet(j, "rec601to709", r.rec601to709);
  jsonGet(j, "blackLevel", r.blackLevel);
  jsonGet(j, "whiteLevel", r.whiteLevel);
}

void to_json(json& j, const ColourKey& r) {
  j = json::object();
  jsonPut(j, "enabled", r.enabled);
  jsonPut(j, "colour", r.colour);
  jsonPut(j, "chromaKey", r.chromaKey);
  jsonPut(j, "chromaFilter", r.chromaFilter);
  jsonPut(j, "chromaFilterAmount", r.chromaFilterAmount);
  jsonPut(j, "antiAliasing", r.antiAliasing);
  jsonPut(j, "antiAliasingLevel", r.antiAliasingLevel);
  jsonPut(j, "red", r.red);
  jsonPut(j, "green", r.green);
  jsonPut(j, "blue", r.blue);
  jsonPut(j, "lumaKey", r.lumaKey);
  jsonPut(j, "keyFillInput", r.keyFillInput);
}

void from_json(const json& j, ColourKey& r) {
  if (!j.is_object()) return;
  jsonGet(j, "enabled", r.enabled);
  jsonGet(j, "colour", r.colour);
  jsonGet(j, "chromaKey", r.chromaKey);
  jsonGet(j, "chromaFilter", r.chromaFilter);
  jsonGet(j, "chromaFilterAmount", r.chromaFilterAmount);
  jsonGet(j, "antiAliasing", r.antiAliasing);
  jsonGet(j, "antiAliasingLevel", r.antiAliasingLevel);
  jsonGet(j, "red", r.red);
  jsonGet(j, "green", r.green);
  jsonGet(j, "blue", r.blue);
  jsonGet(j, "lumaKey", r.lumaKey);
  jsonGet(j, "keyFillInput", r.keyFillInput);
}

void to_json(json& j, const ChartMatch& r) {
  j = json::object();
  jsonPut(j, "enabled", r.enabled);
  jsonPut(j, "chart", r.chart);
  jsonPut(j, "target", r.target);
  jsonPut(j, "targetTitle", r.targetTitle);
  jsonPut(j, "matrix", r.matrix);
  jsonPut(j, "curves", r.curves);
  jsonPut(j, "patches", r.patches);
  jsonPut(j, "corners", r.corners);
  jsonPut(j, "orientation", r.orientation);
  jsonPut(j, "exposure", r.exposure);
  jsonPut(j, "deltaEBefore", r.deltaEBefore);
  jsonPut(j, "deltaEAfter", r.deltaEAfter);
  jsonPut(j, "date", r.date);
}

void from_json(const json& j, ChartMatch& r) {
  if (!j.is_object()) return;
  jsonGet(j, "enabled", r.enabled);
  jsonGet(j, "chart", r.chart);
  jsonGet(j, "target", r.target);
  jsonGet(j, "targetTitle", r.targetTitle);
  jsonGet(j, "matrix", r.matrix);
  jsonGet(j, "curves", r.curves);
  jsonGet(j, "patches", r.patches);
  jsonGet(j, "corners", r.corners);
  jsonGet(j, "orientation", r.orientation);
  jsonGet(j, "exposure", r.exposure);
  jsonGet(j, "deltaEBefore", r.deltaEBefore);
  jsonGet(j, "deltaEAfter", r.deltaEAfter);
  jsonGet(j, "date", r.date);
}

void to_json(json& j, const ColourCorrection& r) {
  j = json::object();
  jsonPut(j, "on", r.on);
  jsonPut(j, "lift", r.lift);
  jsonPut(j, "liftY", r.liftY);
  jsonPut(j, "gamma", r.gamma);
  jsonPut(j, "gammaY", r.gammaY);
  jsonPut(j, "gain", r.gain);
  jsonPut(j, "gainY", r.gainY);
  jsonPut(j, "hue", r.hue);
  jsonPut(j, "saturation", r.saturation);
  jsonPut(j, "display", r.display);
  jsonPut(j, "match", r.match);
}

void from_json(const json& j, ColourCorrection& r) {
  if (!j.is_object()) return;
  jsonGet(j, "on", r.on);
  jsonGet(j, "lift", r.lift);
  jsonGet(j, "liftY", r.liftY);
  jsonGet(j, "gamma", r.gamma);
  jsonGet(j, "gammaY", r.gammaY);
  jsonGet(j, "gain", r.gain);
  jsonGet(j, "gainY", r.gainY);
  jsonGet(j, "hue", r.hue);
  jsonGet(j, "saturation", r.saturation);
  jsonGet(j, "display", r.display);
  jsonGet(j, "match", r.match);
}

void to_json(json& j, const EffectCrop& r) {
  j = json::object();
  jsonPut(j, "x1", r.x1);
  jsonPut(j, "y1", r.y1);
  jsonPut(j, "x2", r.x2);
  jsonPut(j, "y2", r.y2);
}

void from_json(const json& j, EffectCrop& r) {
  if (!j.is_object()) return;
  jsonGet(j, "x1", r.x1);
  jsonGet(j, "y1", r.y1);
  jsonGet(j, "x2", r.x2);
  jsonGet(j, "y2", r.y2);
}

void to_json(json& j, const EffectState& r) {
  j = json::object();
  jsonPut(j, "id", r.id);
  jsonPut(j, "type", r.type);
  jsonPut(j, "enabled", r.enabled);
  jsonPut(j, "strength", r.strength);
  jsonPut(j, "file", r.file);
  jsonPut(j, "crop", r.crop);
}

void from_json(const json& j, EffectState& r) {
  if (!j.is_object()) return;
  jsonGet(j, "id", r.id);
  jsonGet(j, "type", r.type);
  jsonGet(j, "enabled", r.enabled);
  jsonGet(j, "strength", r.strength);
  jsonGet(j, "file", r.file);
  jsonGet(j, "crop", r.crop);
}

void to_json(json& j, const Position& r) {
  j = json::object();
  jsonPut(j, "zoom", r.zoom);
  jsonPut(j, "zoomX", r.zoomX);
  jsonPut(j, "zoomY", r.zoomY);
  jsonPut(j, "panX", r.panX);
  jsonPut(j, "panY", r.panY);
  jsonPut(j, "rotate", r.rotate);
  jsonPut(j, "rotateX", r.rotateX);
  jsonPut(j, "rotateY", r.rotateY);
  jsonPut(j, "cropX1", r.cropX1);
  jsonPut(j, "cropY1", r.cropY1);
  jsonPut(j, "cropX2", r.cropX2);
  jsonPut(j, "cropY2", r.cropY2);
}

void from_json(const json& j, Position& r) {
  if (!j.is_object()) return;
  jsonGet(j, "zoom", r.zoom);
  jsonGet(j, "zoomX", r.zoomX);
  jsonGet(j, "zoomY", r.zoomY);
  jsonGet(j, "panX", r.panX);
  jsonGet(j, "panY", r.panY);
  jsonGet(j, "rotate", r.rotate);
  jsonGet(j, "rotateX", r.rotateX);
  jsonGet(j, "rotateY", r.rotateY);
  jsonGet(j, "cropX1", r.cropX1);
  jsonGet(j, "cropY1", r.cropY1);
  jsonGet(j, "cropX2", r.cropX2);
  jsonGet(j, "cropY2", r.cropY2);
}

void to_json(json& j, const Border& r) {
  j = json::object();
  jsonPut(j, "colour", r.colour);
  jsonPut(j, "thickness", r.thickness);
  jsonPut(j, "radius", r.radius);
}

void from_json(const json& j, Border& r) {
  if (!j.is_object()) return;
  jsonGet(j, "colour", r.colour);
  jsonGet(j, "thickness", r.thickness);
  jsonGet(j, "radius", r.radius);
}

void to_json(json& j, const LayerState& r) {
  j = json::object();
  jsonPut(j, "input", r.input);
  jsonPut(j, "enabled", r.enabled);
  jsonPut(j, "position", r.position);
  jsonPut(j, "cropping", r.cropping);
  jsonPut(j, "border", r.border);
}

void from_json(const json& j, LayerState& r) {
  if (!j.is_object()) return;
  jsonGet(j, "input", r.input);
  jsonGet(j, "enabled", r.enabled);
  jsonGet(j, "position", r.position);
  jsonGet(j, "cropping", r.cropping);
  jsonGet(j, "border", r.border);
}

void to_json(json& j, const InputTrigger& r) {
  j = json::object();
  jsonPut(j, "trigger", r.trigger);
  jsonPut(j, "function", r.function);
  jsonPut(j, "input", r.input);
  jsonPut(j, "duration", r.duration);
  jsonPut(j, "delay", r.delay);
  jsonPut(j, "value", r.value);
  jsonPut(j, "mix", r.mix);
  jsonPut(j, "enabled", r.enabled);
}

void from_json(const json& j, InputTrigger& r) {
  if (!j.is_object()) return;
  jsonGet(j, "trigger", r.trigger);
  jsonGet(j, "function", r.function);
  jsonGet(j, "input", r.input);
  jsonGet(j, "duration", r.duration);
  jsonGet(j, "delay", r.delay);
  jsonGet(j, "value", r.value);
  jsonGet(j, "mix", r.mix);
  jsonGet(j, "enabled", r.enabled);
}

}  // namespace brv
