/*
 * Carries the display and outputs settings to and from JSON, with one field list per record shared
 * by its to_json and from_json. The records nest: outputs hold slots and MultiView layouts, slots
 * hold SRT settings, layouts hold cells, and display settings hold fullscreen windows. Each nested
 * type has its own list and pair of overloads, so an outer list names only the member and its key.
 * The lists move values and set no limits on them.
 */
#include "state/settings_display_outputs.h"

#include "state/settings_fields.h"

namespace brv {

using settings_detail::readFields;
using settings_detail::writeFields;

namespace {

// A member left out of a list is neither saved nor loaded, yet the record's defaulted operator==
// still compares it, so a record with a changed value would no longer equal its reloaded copy.
constexpr auto kFullscreenFields = [](auto& r, auto&& f) {
  f("display", r.display);
  f("positionEnabled", r.positionEnabled);
  f("x", r.x);
  f("y", r.y);
  f("w", r.w);
  f("h", r.h);
  f("hideCursor", r.hideCursor);
  f("onTop", r.onTop);
  f("minimise", r.minimise);
  f("source", r.source);
  f("overlays", r.overlays);
  // Only carried here: turning it into blackLevel and whiteLevel is not part of reading, so both
  // forms can be present in a record just read.
  f("limitedRange", r.limitedRange);
  f("name", r.name);
  f("blackLevel", r.blackLevel);
  f("whiteLevel", r.whiteLevel);
};

constexpr auto kDisplayFields = [](auto& r, auto&& f) {
  f("theme", r.theme);
  f("previewColour", r.previewColour);
  f("outputColour", r.outputColour);
  f("frameRate", r.frameRate);
  f("outputSize", r.outputSize);
  f("aspect", r.aspect);
  // Position in the array tells the windows apart: element 0 is Fullscreen 1, so reordering
  // elements reassigns their settings.
  f("fullscreen", r.fullscreen);
  f("inputSize", r.inputSize);
};

constexpr auto kSrtOutputFields = [](auto& r, auto&& f) {
  f("enabled", r.enabled);
  f("type", r.type);
  f("hostname", r.hostname);
  f("port", r.port);
  f("latency", r.latency);
  f("passphrase", r.passphrase);
  f("keyLength", r.keyLength);
  f("streamId", r.streamId);
  f("quality", r.quality);
  f("hwEncoder", r.hwEncoder);
  f("lowPower", r.lowPower);
  f("codec", r.codec);
  f("bitrate", r.bitrate);
  f("keyframe", r.keyframe);
  f("cbr", r.cbr);
  f("audioBitrate", r.audioBitrate);
  f("splitStereo", r.splitStereo);
};

constexpr auto kOutputSlotFields = [](auto& r, auto&& f) {
  f("source", r.source);
  f("ndi", r.ndi);
  f("omt", r.omt);
  // A switch of its own beside srtSettings.enabled; reading or writing one does not touch the
  // other.
  f("srt", r.srt);
  f("overlays", r.overlays);
  f("audioChannels", r.audioChannels);
  f("boost20db", r.boost20db);
  f("alpha", r.alpha);
  f("resolution", r.resolution);
  f("omtQuality", r.omtQuality);
  // A nested object, so the SRT port of output 2 is found at slots[1].srtSettings.port within the
  // outputs object.
  f("srtSettings", r.srtSettings);
  f("virtualCam", r.virtualCam);
  f("syphon", r.syphon);
  f("blackLevel", r.blackLevel);
  f("whiteLevel", r.whiteLevel);
};

constexpr auto kMultiViewCellFields = [](auto& r, auto&& f) {
  f("type", r.type);
  f("source", r.source);
};

constexpr auto kMultiViewFields = [](auto& r, auto&& f) {
  f("preset", r.preset);
  f("legacy", r.legacy);
  f("titleLocation", r.titleLocation);
  f("headings", r.headings);
  f("mix", r.mix);
  f("meters", r.meters);
  f("showInputsOnly", r.showInputsOnly);
  f("clickToSelect", r.clickToSelect);
  // These are MultiViewCell records, unlike the "slots" of the outputs list, which are OutputSlot
  // records. The third cell of MultiView 1 has its source at multiView[0].slots[2].source.
  f("slots", r.slots);
};

constexpr auto kOutputsFields = [](auto& r, auto&& f) {
  f("slots", r.slots);
  f("cameraNdi", r.cameraNdi);
  f("cameraOmt", r.cameraOmt);
  f("audioNdi", r.audioNdi);
  f("audioOmt", r.audioOmt);
  f("multiView", r.multiView);
};

}  // namespace

// The key strings are the document format. A C++ member can be renamed freely, but with a changed
// key the values in existing documents are no longer found.
void to_json(json& j, const FullscreenOutput& r) { writeFields(j, r, kFullscreenFields); }
void from_json(const json& j, FullscreenOutput& r) { readFields(j, r, kFullscreenFields); }
void to_json(json& j, const DisplaySettings& r) { writeFields(j, r, kDisplayFields); }
void from_json(const json& j, DisplaySettings& r) { readFields(j, r, kDisplayFields); }
void to_json(json& j, const SrtOutputSettings& r) { writeFields(j, r, kSrtOutputFields); }
void from_json(const json& j, SrtOutputSettings& r) { readFields(j, r, kSrtOutputFields); }
void to_json(json& j, const OutputSlot& r) { writeFields(j, r, kOutputSlotFields); }
void from_json(const json& j, OutputSlot& r) { readFields(j, r, kOutputSlotFields); }
void to_json(json& j, const MultiViewCell& r) { writeFields(j, r, kMultiViewCellFields); }
void from_json(const json& j, MultiViewCell& r) { readFields(j, r, kMultiViewCellFields); }
void to_json(json& j, const MultiViewSettings& r) { writeFields(j, r, kMultiViewFields); }
void from_json(const json& j, MultiViewSettings& r) { readFields(j, r, kMultiViewFields); }
void to_json(json& j, const OutputsSettings& r) { writeFields(j, r, kOutputsFields); }
void from_json(const json& j, OutputsSettings& r) { readFields(j, r, kOutputsFields); }

}  // namespace brv
