/*
 * Converts the replay configuration, with its events, transitions and fly-through set-up, to and
 * from JSON, and fills in the default frame rate. Each record has one field list that both to_json
 * and from_json use, so the saved and loaded keys cannot drift apart. The lists nest: the source
 * holds transitions, events and the fly settings, which in turn hold calibrated cameras and
 * presets. Unlike the production's, these lists name every member of their records, so a new
 * member needs a line here to be saved.
 */
#include "state/replay_source.h"

#include "state/settings_fields.h"

#include "state/vocab/frame_rate.h"

namespace brv {

using settings_detail::readFields;
using settings_detail::writeFields;


// The frame rate comes from a function rather than a literal in the header, so it is fixed when
// the record is constructed. Reading a document without "frameRate" into a new record keeps that
// value.
ReplaySource::ReplaySource() : frameRate(defaultFrameRate()) {}

// Shared by the source's in, out and event transitions, which differ only in the key they are
// stored under.
constexpr auto kReplayTransitionFields = [](auto& r, auto&& f) {
  f("effect", r.effect);
  f("duration", r.duration);
};

void to_json(json& j, const ReplayTransition& r) { writeFields(j, r, kReplayTransitionFields); }

void from_json(const json& j, ReplayTransition& r) { readFields(j, r, kReplayTransitionFields); }

constexpr auto kReplayEventFields = [](auto& r, auto&& f) {
  f("id", r.id);
  f("camera", r.camera);
  f("inPoint", r.inPoint);
  f("outPoint", r.outPoint);
  // A negative speed means the event has none of its own. The list passes the -1 default on as a
  // plain number, so code that uses the speed must test for it first.
  f("speed", r.speed);
  f("text", r.text);
  f("cameras", r.cameras);
  f("tags", r.tags);
  f("list", r.list);
  f("clip", r.clip);
  f("clipStart", r.clipStart);
  // Links to a preset by its name, not its position. Renaming a preset therefore means updating
  // the events that name it, while reordering the presets does not.
  f("fly", r.fly);
  f("flyAt", r.flyAt);
  f("flySeconds", r.flySeconds);
  f("flyChain", r.flyChain);
  f("flyState", r.flyState);
  f("flyIn", r.flyIn);
  f("flyOut", r.flyOut);
};

void to_json(json& j, const ReplayEvent& r) { writeFields(j, r, kReplayEventFields); }

void from_json(const json& j, ReplayEvent& r) { readFields(j, r, kReplayEventFields); }

constexpr auto kFlyCameraFields = [](auto& r, auto&& f) {
  f("camera", r.camera);
  f("mode", r.mode);
  // K and R are flat lists by rows, so row i, column j (from 0) is element 3 * i + j: row 1,
  // column 2 is element 5. They start empty, so check the length before indexing.
  f("K", r.K);
  f("R", r.R);
  f("t", r.t);
  f("width", r.width);
  f("height", r.height);
  f("error", r.error);
  // Three numbers per picked landmark: index, x, y. Two landmarks make six numbers, and the second
  // one's x is element 4.
  f("points", r.points);
  f("reference", r.reference);
};

void to_json(json& j, const FlyCamera& r) { writeFields(j, r, kFlyCameraFields); }

void from_json(const json& j, FlyCamera& r) { readFields(j, r, kFlyCameraFields); }

constexpr auto kFlyPresetFields = [](auto& r, auto&& f) {
  f("name", r.name);
  f("cameras", r.cameras);
  // The fallback for an event whose own flySeconds is 0 or less: an event with 0 that names a
  // preset with 3 flies for 3 seconds, while an event with 2 keeps its 2.
  f("flySeconds", r.flySeconds);
  f("before", r.before);
  f("after", r.after);
  f("engine", r.engine);
  f("provider", r.provider);
  f("prompt", r.prompt);
};

void to_json(json& j, const FlyPreset& r) { writeFields(j, r, kFlyPresetFields); }

void from_json(const json& j, FlyPreset& r) { readFields(j, r, kFlyPresetFields); }

constexpr auto kFlySettingsFields = [](auto& r, auto&& f) {
  f("court", r.court);
  // The key "cameras" holds different things by record: calibrations here, camera numbers in
  // events and presets, and optional input keys in the source.
  f("cameras", r.cameras);
  f("presets", r.presets);
};

void to_json(json& j, const FlySettings& r) { writeFields(j, r, kFlySettingsFields); }

void from_json(const json& j, FlySettings& r) { readFields(j, r, kFlySettingsFields); }

constexpr auto kReplaySourceFields = [](auto& r, auto&& f) {
  f("cameras", r.cameras);
  f("bufferSeconds", r.bufferSeconds);
  f("quality", r.quality);
  f("events", r.events);
  f("bitrate", r.bitrate);
  f("channel", r.channel);
  f("speed", r.speed);
  f("live", r.live);
  // Saved like any other option, so a configuration stored with recording on reads back with it
  // on.
  f("recording", r.recording);
  f("folder", r.folder);
  f("size", r.size);
  f("frameRate", r.frameRate);
  f("autoDelete", r.autoDelete);
  f("recordingBuffer", r.recordingBuffer);
  f("storage", r.storage);
  f("audioSource", r.audioSource);
  f("audioChannels", r.audioChannels);
  f("inTransition", r.inTransition);
  f("outTransition", r.outTransition);
  f("eventTransition", r.eventTransition);
  f("matchSpeed", r.matchSpeed);
  f("eventNames", r.eventNames);
  f("tags", r.tags);
  f("selectedList", r.selectedList);
  f("cameraA", r.cameraA);
  f("cameraB", r.cameraB);
  f("quad", r.quad);
  f("idDigits", r.idDigits);
  f("autoSort", r.autoSort);
  f("doubleClickPlay", r.doubleClickPlay);
  f("autoTransition", r.autoTransition);
  f("continuePlayback", r.continuePlayback);
  f("liveSources", r.liveSources);
  f("preRoll", r.preRoll);
  f("postRoll", r.postRoll);
  f("musicFile", r.musicFile);
  f("musicVolume", r.musicVolume);
  f("music", r.music);
  f("loop", r.loop);
  f("reverse", r.reverse);
  f("exportFolder", r.exportFolder);
  f("exportQuality", r.exportQuality);
  f("fly", r.fly);
};

void to_json(json& j, const ReplaySource& r) { writeFields(j, r, kReplaySourceFields); }

// Reads over the record passed in, so pass a new one where missing keys should give defaults
// rather than earlier values.
void from_json(const json& j, ReplaySource& r) { readFields(j, r, kReplaySourceFields); }

}  // namespace brv
