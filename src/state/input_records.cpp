#include "state/input_records.h"

namespace brv {

void to_json(json& j, const DataSourceBinding& r) {
  j = json::object();
  jsonPut(j, "id", r.id);
  jsonPut(j, "table", r.table);
  jsonPut(j, "column", r.column);
  jsonPut(j, "row", r.row);
  jsonPut(j, "format", r.format);
}

void from_json(const json& j, DataSourceBinding& r) {
  if (!j.is_object()) return;
  jsonGet(j, "id", r.id);
  jsonGet(j, "table", r.table);
  jsonGet(j, "column", r.column);
  jsonGet(j, "row", r.row);
  jsonGet(j, "format", r.format);
}

void to_json(json& j, const TitleField& r) {
  j = json::object();
  jsonPut(j, "name", r.name);
  jsonPut(j, "type", r.type);
  jsonPut(j, "value", r.value);
  jsonPut(j, "visible", r.visible);
  jsonPut(j, "colour", r.colour);
  jsonPut(j, "font", r.font);
  jsonPut(j, "fontSize", r.fontSize);
  jsonPut(j, "fontWeight", r.fontWeight);
  jsonPut(j, "fontStyle", r.fontStyle);
  jsonPut(j, "underline", r.underline);
  jsonPut(j, "strikethrough", r.strikethrough);
  jsonPut(j, "lineSpacing", r.lineSpacing);
  jsonPut(j, "dataSource", r.dataSource);
}

void from_json(const json& j, TitleField& r) {
  if (!j.is_object()) return;
  jsonGet(j, "name", r.name);
  jsonGet(j, "type", r.type);
  jsonGet(j, "value", r.value);
  jsonGet(j, "visible", r.visible);
  jsonGet(j, "colour", r.colour);
  jsonGet(j, "font", r.font);
  jsonGet(j, "fontSize", r.fontSize);
  jsonGet(j, "fontWeight", r.fontWeight);
  jsonGet(j, "fontStyle", r.fontStyle);
  jsonGet(j, "underline", r.underline);
  jsonGet(j, "strikethrough", r.strikethrough);
  jsonGet(j, "lineSpacing", r.lineSpacing);
  jsonGet(j, "dataSource", r.dataSource);
}

void to_json(json& j, const Countdown& r) {
  j = json::object();
  jsonPut(j, "duration", r.duration);
  jsonPut(j, "stopTime", r.stopTime);
  jsonPut(j, "format", r.format);
  jsonPut(j, "reverse", r.reverse);
  jsonPut(j, "displayZeroWhenStopped", r.displayZeroWhenStopped);
  jsonPut(j, "running", r.running);
  jsonPut(j, "paused", r.paused);
  jsonPut(j, "startedAt", r.startedAt);
  jsonPut(j, "elapsed", r.elapsed);
  jsonPut(j, "warnSeconds", r.warnSeconds);
  jsonPut(j, "blinkSeconds", r.blinkSeconds);
  jsonPut(j, "warnColour", r.warnColour);
  jsonPut(j, "blinkColour", r.blinkColour);
  jsonPut(j, "atZero", r.atZero);
}

void from_json(const json& j, Countdown& r) {
  if (!j.is_object()) return;
  jsonGet(j, "duration", r.duration);
  jsonGet(j, "stopTime", r.stopTime);
  jsonGet(j, "format", r.format);
  jsonGet(j, "reverse", r.reverse);
  jsonGet(j, "displayZeroWhenStopped", r.displayZeroWhenStopped);
  jsonGet(j, "running", r.running);
  jsonGet(j, "paused", r.paused);
  jsonGet(j, "startedAt", r.startedAt);
  jsonGet(j, "elapsed", r.elapsed);
  jsonGet(j, "warnSeconds", r.warnSeconds);
  jsonGet(j, "blinkSeconds", r.blinkSeconds);
  jsonGet(j, "warnColour", r.warnColour);
  jsonGet(j, "blinkColour", r.blinkColour);
  jsonGet(j, "atZero", r.atZero);
}

void to_json(json& j, const TitleState& r) {
  j = json::object();
  jsonPut(j, "templateId", r.templateId);
  jsonPut(j, "fields", r.fields);
  jsonPut(j, "presets", r.presets);
  jsonPut(j, "selectedPreset", r.selectedPreset);
  jsonPut(j, "countdown", r.countdown);
  jsonPut(j, "tickerSpeed", r.tickerSpeed);
  jsonPut(j, "animating", r.animating);
  jsonPut(j, "renderPaused", r.renderPaused);
}

void from_json(const json& j, TitleState& r) {
  if (!j.is_object()) return;
  jsonGet(j, "templateId", r.templateId);
  jsonGet(j, "fields", r.fields);
  jsonGet(j, "presets", r.presets);
  jsonGet(j, "selectedPreset", r.selectedPreset);
  jsonGet(j, "countdown", r.countdown);
  jsonGet(j, "tickerSpeed", r.tickerSpeed);
  jsonGet(j, "animating", r.animating);
  jsonGet(j, "renderPaused", r.renderPaused);
}

void to_json(json& j, const ListItem& r) {
  j = json::object();
  jsonPut(j, "path", r.path);
  jsonPut(j, "enabled", r.enabled);
  jsonPut(j, "title", r.title);
}

void from_json(const json& j, ListItem& r) {
  if (!j.is_object()) return;
  jsonGet(j, "path", r.path);
  jsonGet(j, "enabled", r.enabled);
  jsonGet(j, "title", r.title);
}

void to_json(json& j, const ListState& r) {
  j = json::object();
  jsonPut(j, "items", r.items);
  jsonPut(j, "shuffle", r.shuffle);
  jsonPut(j, "autoPlayFirst", r.autoPlayFirst);
  jsonPut(j, "autoPlayNext", r.autoPlayNext);
}

void from_json(const json& j, ListState& r) {
  if (!j.is_object()) return;
  jsonGet(j, "items", r.items);
  jsonGet(j, "shuffle", r.shuffle);
  jsonGet(j, "autoPlayFirst", r.autoPlayFirst);
  jsonGet(j, "autoPlayNext", r.autoPlayNext);
}

void to_json(json& j, const MixState& r) {
  j = json::object();
  jsonPut(j, "preview", r.preview);
  jsonPut(j, "active", r.active);
  jsonPut(j, "transition", r.transition);
  jsonPut(j, "duration", r.duration);
  jsonPut(j, "controls", r.controls);
}

void from_json(const json& j, MixState& r) {
  if (!j.is_object()) return;
  jsonGet(j, "preview", r.preview);
  jsonGet(j, "active", r.active);
  jsonGet(j, "transition", r.transition);
  jsonGet(j, "duration", r.duration);
  jsonGet(j, "controls", r.controls);
}

void to_json(json& j, const PtzState& r) {
  j = json::object();
  jsonPut(j, "deviceType", r.deviceType);
  jsonPut(j, "address", r.address);
  jsonPut(j, "speed", r.speed);
  jsonPut(j, "tally", r.tally);
  jsonPut(j, "thumbnail", r.thumbnail);
  jsonPut(j, "camera", r.camera);
  jsonPut(j, "preset", r.preset);
}

void from_json(const json& j, PtzState& r) {
  if (!j.is_object()) return;
  jsonGet(j, "deviceType", r.deviceType);
  jsonGet(j, "address", r.address);
  jsonGet(j, "speed", r.speed);
  jsonGet(j, "tally", r.tally);
  jsonGet(j, "thumbnail", r.thumbnail);
  jsonGet(j, "camera", r.camera);
  jsonGet(j, "preset", r.preset);
}

void to_json(json& j, const MixAuto& r) {
  j = json::object();
  jsonPut(j, "audio", r.audio);
  jsonPut(j, "play", r.play);
  jsonPut(j, "restart", r.restart);
  jsonPut(j, "pause", r.pause);
}

void from_json(const json& j, MixAuto& r) {
  if (!j.is_object()) return;
  jsonGet(j, "audio", r.audio);
  jsonGet(j, "play", r.play);
  jsonGet(j, "restart", r.restart);
  jsonGet(j, "pause", r.pause);
}

void to_json(json& j, const MaskState& r) {
  j = json::object();
  jsonPut(j, "shape", r.shape);
  jsonPut(j, "x", r.x);
  jsonPut(j, "y", r.y);
  jsonPut(j, "w", r.w);
  jsonPut(j, "h", r.h);
  jsonPut(j, "feather", r.feather);
  jsonPut(j, "radius", r.radius);
  jsonPut(j, "angle", r.angle);
  jsonPut(j, "invert", r.invert);
}

void from_json(const json& j, MaskState& r) {
  if (!j.is_object()) return;
  jsonGet(j, "shape", r.shape);
  jsonGet(j, "x", r.x);
  jsonGet(j, "y", r.y);
  jsonGet(j, "w", r.w);
  jsonGet(j, "h", r.h);
  jsonGet(j, "feather", r.feather);
  jsonGet(j, "radius", r.radius);
  jsonGet(j, "angle", r.angle);
  jsonGet(j, "invert", r.invert);
}

}  // namespace brv
