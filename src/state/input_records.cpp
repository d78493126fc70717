#include "state/input_records.h"

#include "state/settings_fields.h"

namespace brv {

using settings_detail::readFields;
using settings_detail::writeFields;


constexpr auto kDataSourceBindingFields = [](auto& r, auto&& f) {
  f("id", r.id);
  f("table", r.table);
  f("column", r.column);
  f("row", r.row);
  f("format", r.format);
};

void to_json(json& j, const DataSourceBinding& r) { writeFields(j, r, kDataSourceBindingFields); }

void from_json(const json& j, DataSourceBinding& r) { readFields(j, r, kDataSourceBindingFields); }

constexpr auto kTitleFieldFields = [](auto& r, auto&& f) {
  f("name", r.name);
  f("type", r.type);
  f("value", r.value);
  f("visible", r.visible);
  f("colour", r.colour);
  f("font", r.font);
  f("fontSize", r.fontSize);
  f("fontWeight", r.fontWeight);
  f("fontStyle", r.fontStyle);
  f("underline", r.underline);
  f("strikethrough", r.strikethrough);
  f("lineSpacing", r.lineSpacing);
  f("dataSource", r.dataSource);
  f("origin", r.origin);
};

void to_json(json& j, const TitleField& r) { writeFields(j, r, kTitleFieldFields); }

void from_json(const json& j, TitleField& r) { readFields(j, r, kTitleFieldFields); }

constexpr auto kCountdownFields = [](auto& r, auto&& f) {
  f("duration", r.duration);
  f("stopTime", r.stopTime);
  f("format", r.format);
  f("reverse", r.reverse);
  f("displayZeroWhenStopped", r.displayZeroWhenStopped);
  f("running", r.running);
  f("paused", r.paused);
  f("startedAt", r.startedAt);
  f("elapsed", r.elapsed);
  f("warnSeconds", r.warnSeconds);
  f("blinkSeconds", r.blinkSeconds);
  f("warnColour", r.warnColour);
  f("blinkColour", r.blinkColour);
  f("atZero", r.atZero);
};

void to_json(json& j, const Countdown& r) { writeFields(j, r, kCountdownFields); }

void from_json(const json& j, Countdown& r) { readFields(j, r, kCountdownFields); }

constexpr auto kTitleStateFields = [](auto& r, auto&& f) {
  f("templateId", r.templateId);
  f("fields", r.fields);
  f("presets", r.presets);
  f("selectedPreset", r.selectedPreset);
  f("countdown", r.countdown);
  f("tickerSpeed", r.tickerSpeed);
  f("animating", r.animating);
  f("renderPaused", r.renderPaused);
};

void to_json(json& j, const TitleState& r) { writeFields(j, r, kTitleStateFields); }

void from_json(const json& j, TitleState& r) { readFields(j, r, kTitleStateFields); }

constexpr auto kListItemFields = [](auto& r, auto&& f) {
  f("path", r.path);
  f("enabled", r.enabled);
  f("title", r.title);
};

void to_json(json& j, const ListItem& r) { writeFields(j, r, kListItemFields); }

void from_json(const json& j, ListItem& r) { readFields(j, r, kListItemFields); }

constexpr auto kListStateFields = [](auto& r, auto&& f) {
  f("items", r.items);
  f("shuffle", r.shuffle);
  f("autoPlayFirst", r.autoPlayFirst);
  f("autoPlayNext", r.autoPlayNext);
};

void to_json(json& j, const ListState& r) { writeFields(j, r, kListStateFields); }

void from_json(const json& j, ListState& r) { readFields(j, r, kListStateFields); }

constexpr auto kMixStateFields = [](auto& r, auto&& f) {
  f("preview", r.preview);
  f("active", r.active);
  f("transition", r.transition);
  f("duration", r.duration);
  f("controls", r.controls);
};

void to_json(json& j, const MixState& r) { writeFields(j, r, kMixStateFields); }

void from_json(const json& j, MixState& r) { readFields(j, r, kMixStateFields); }

constexpr auto kPtzStateFields = [](auto& r, auto&& f) {
  f("deviceType", r.deviceType);
  f("address", r.address);
  f("speed", r.speed);
  f("tally", r.tally);
  f("thumbnail", r.thumbnail);
  f("camera", r.camera);
  f("preset", r.preset);
};

void to_json(json& j, const PtzState& r) { writeFields(j, r, kPtzStateFields); }

void from_json(const json& j, PtzState& r) { readFields(j, r, kPtzStateFields); }

constexpr auto kMixAutoFields = [](auto& r, auto&& f) {
  f("audio", r.audio);
  f("play", r.play);
  f("restart", r.restart);
  f("pause", r.pause);
};

void to_json(json& j, const MixAuto& r) { writeFields(j, r, kMixAutoFields); }

void from_json(const json& j, MixAuto& r) { readFields(j, r, kMixAutoFields); }

constexpr auto kMaskStateFields = [](auto& r, auto&& f) {
  f("shape", r.shape);
  f("x", r.x);
  f("y", r.y);
  f("w", r.w);
  f("h", r.h);
  f("feather", r.feather);
  f("radius", r.radius);
  f("angle", r.angle);
  f("invert", r.invert);
};

void to_json(json& j, const MaskState& r) { writeFields(j, r, kMaskStateFields); }

void from_json(const json& j, MaskState& r) { readFields(j, r, kMaskStateFields); }

}  // namespace brv
