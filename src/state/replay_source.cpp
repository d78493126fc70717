#include "state/replay_source.h"

#include "state/vocab/frame_rate.h"

namespace brv {

ReplaySource::ReplaySource() : frameRate(defaultFrameRate()) {}

void to_json(json& j, const ReplayTransition& r) {
  j = json::object();
  jsonPut(j, "effect", r.effect);
  jsonPut(j, "duration", r.duration);
}

void from_json(const json& j, ReplayTransition& r) {
  if (!j.is_object()) return;
  jsonGet(j, "effect", r.effect);
  jsonGet(j, "duration", r.duration);
}

void to_json(json& j, const ReplayEvent& r) {
  j = json::object();
  jsonPut(j, "id", r.id);
  jsonPut(j, "camera", r.camera);
  jsonPut(j, "inPoint", r.inPoint);
  jsonPut(j, "outPoint", r.outPoint);
  jsonPut(j, "speed", r.speed);
  jsonPut(j, "text", r.text);
  jsonPut(j, "cameras", r.cameras);
  jsonPut(j, "tags", r.tags);
  jsonPut(j, "list", r.list);
  jsonPut(j, "clip", r.clip);
  jsonPut(j, "clipStart", r.clipStart);
  jsonPut(j, "fly", r.fly);
  jsonPut(j, "flyAt", r.flyAt);
  jsonPut(j, "flySeconds", r.flySeconds);
  jsonPut(j, "flyChain", r.flyChain);
  jsonPut(j, "flyState", r.flyState);
  jsonPut(j, "flyIn", r.flyIn);
  jsonPut(j, "flyOut", r.flyOut);
}

void from_json(const json& j, ReplayEvent& r) {
  if (!j.is_object()) return;
  jsonGet(j, "id", r.id);
  jsonGet(j, "camera", r.camera);
  jsonGet(j, "inPoint", r.inPoint);
  jsonGet(j, "outPoint", r.outPoint);
  jsonGet(j, "speed", r.speed);
  jsonGet(j, "text", r.text);
  jsonGet(j, "cameras", r.cameras);
  jsonGet(j, "tags", r.tags);
  jsonGet(j, "list", r.list);
  jsonGet(j, "clip", r.clip);
  jsonGet(j, "clipStart", r.clipStart);
  jsonGet(j, "fly", r.fly);
  jsonGet(j, "flyAt", r.flyAt);
  jsonGet(j, "flySeconds", r.flySeconds);
  jsonGet(j, "flyChain", r.flyChain);
  jsonGet(j, "flyState", r.flyState);
  jsonGet(j, "flyIn", r.flyIn);
  jsonGet(j, "flyOut", r.flyOut);
}

void to_json(json& j, const FlyCamera& r) {
  j = json::object();
  jsonPut(j, "camera", r.camera);
  jsonPut(j, "mode", r.mode);
  jsonPut(j, "K", r.K);
  jsonPut(j, "R", r.R);
  jsonPut(j, "t", r.t);
  jsonPut(j, "width", r.width);
  jsonPut(j, "height", r.height);
  jsonPut(j, "error", r.error);
  jsonPut(j, "points", r.points);
  jsonPut(j, "reference", r.reference);
}

void from_json(const json& j, FlyCamera& r) {
  if (!j.is_object()) return;
  jsonGet(j, "camera", r.camera);
  jsonGet(j, "mode", r.mode);
  jsonGet(j, "K", r.K);
  jsonGet(j, "R", r.R);
  jsonGet(j, "t", r.t);
  jsonGet(j, "width", r.width);
  jsonGet(j, "height", r.height);
  jsonGet(j, "error", r.error);
  jsonGet(j, "points", r.points);
  jsonGet(j, "reference", r.reference);
}

void to_json(json& j, const FlyPreset& r) {
  j = json::object();
  jsonPut(j, "name", r.name);
  jsonPut(j, "cameras", r.cameras);
  jsonPut(j, "flySeconds", r.flySeconds);
  jsonPut(j, "before", r.before);
  jsonPut(j, "after", r.after);
  jsonPut(j, "engine", r.engine);
  jsonPut(j, "provider", r.provider);
  jsonPut(j, "prompt", r.prompt);
}

void from_json(const json& j, FlyPreset& r) {
  if (!j.is_object()) return;
  jsonGet(j, "name", r.name);
  jsonGet(j, "cameras", r.cameras);
  jsonGet(j, "flySeconds", r.flySeconds);
  jsonGet(j, "before", r.before);
  jsonGet(j, "after", r.after);
  jsonGet(j, "engine", r.engine);
  jsonGet(j, "provider", r.provider);
  jsonGet(j, "prompt", r.prompt);
}

void to_json(json& j, const FlySettings& r) {
  j = json::object();
  jsonPut(j, "court", r.court);
  jsonPut(j, "cameras", r.cameras);
  jsonPut(j, "presets", r.presets);
}

void from_json(const json& j, FlySettings& r) {
  if (!j.is_object()) return;
  jsonGet(j, "court", r.court);
  jsonGet(j, "cameras", r.cameras);
  jsonGet(j, "presets", r.presets);
}

void to_json(json& j, const ReplaySource& r) {
  j = json::object();
  jsonPut(j, "cameras", r.cameras);
  jsonPut(j, "bufferSeconds", r.bufferSeconds);
  jsonPut(j, "quality", r.quality);
  jsonPut(j, "events", r.events);
  jsonPut(j, "bitrate", r.bitrate);
  jsonPut(j, "channel", r.channel);
  jsonPut(j, "speed", r.speed);
  jsonPut(j, "live", r.live);
  jsonPut(j, "recording", r.recording);
  jsonPut(j, "folder", r.folder);
  jsonPut(j, "size", r.size);
  jsonPut(j, "frameRate", r.frameRate);
  jsonPut(j, "autoDelete", r.autoDelete);
  jsonPut(j, "recordingBuffer", r.recordingBuffer);
  jsonPut(j, "storage", r.storage);
  jsonPut(j, "audioSource", r.audioSource);
  jsonPut(j, "audioChannels", r.audioChannels);
  jsonPut(j, "inTransition", r.inTransition);
  jsonPut(j, "outTransition", r.outTransition);
  jsonPut(j, "eventTransition", r.eventTransition);
  jsonPut(j, "matchSpeed", r.matchSpeed);
  jsonPut(j, "eventNames", r.eventNames);
  jsonPut(j, "tags", r.tags);
  jsonPut(j, "selectedList", r.selectedList);
  jsonPut(j, "cameraA", r.cameraA);
  jsonPut(j, "cameraB", r.cameraB);
  jsonPut(j, "quad", r.quad);
  jsonPut(j, "idDigits", r.idDigits);
  jsonPut(j, "autoSort", r.autoSort);
  jsonPut(j, "doubleClickPlay", r.doubleClickPlay);
  jsonPut(j, "autoTransition", r.autoTransition);
  jsonPut(j, "continuePlayback", r.continuePlayback);
  jsonPut(j, "liveSources", r.liveSources);
  jsonPut(j, "preRoll", r.preRoll);
  jsonPut(j, "postRoll", r.postRoll);
  jsonPut(j, "musicFile", r.musicFile);
  jsonPut(j, "musicVolume", r.musicVolume);
  jsonPut(j, "music", r.music);
  jsonPut(j, "loop", r.loop);
  jsonPut(j, "reverse", r.reverse);
  jsonPut(j, "exportFolder", r.exportFolder);
  jsonPut(j, "exportQuality", r.exportQuality);
  jsonPut(j, "fly", r.fly);
}

void from_json(const json& j, ReplaySource& r) {
  if (!j.is_object()) return;
  jsonGet(j, "cameras", r.cameras);
  jsonGet(j, "bufferSeconds", r.bufferSeconds);
  jsonGet(j, "quality", r.quality);
  jsonGet(j, "events", r.events);
  jsonGet(j, "bitrate", r.bitrate);
  jsonGet(j, "channel", r.channel);
  jsonGet(j, "speed", r.speed);
  jsonGet(j, "live", r.live);
  jsonGet(j, "recording", r.recording);
  jsonGet(j, "folder", r.folder);
  jsonGet(j, "size", r.size);
  jsonGet(j, "frameRate", r.frameRate);
  jsonGet(j, "autoDelete", r.autoDelete);
  jsonGet(j, "recordingBuffer", r.recordingBuffer);
  jsonGet(j, "storage", r.storage);
  jsonGet(j, "audioSource", r.audioSource);
  jsonGet(j, "audioChannels", r.audioChannels);
  jsonGet(j, "inTransition", r.inTransition);
  jsonGet(j, "outTransition", r.outTransition);
  jsonGet(j, "eventTransition", r.eventTransition);
  jsonGet(j, "matchSpeed", r.matchSpeed);
  jsonGet(j, "eventNames", r.eventNames);
  jsonGet(j, "tags", r.tags);
  jsonGet(j, "selectedList", r.selectedList);
  jsonGet(j, "cameraA", r.cameraA);
  jsonGet(j, "cameraB", r.cameraB);
  jsonGet(j, "quad", r.quad);
  jsonGet(j, "idDigits", r.idDigits);
  jsonGet(j, "autoSort", r.autoSort);
  jsonGet(j, "doubleClickPlay", r.doubleClickPlay);
  jsonGet(j, "autoTransition", r.autoTransition);
  jsonGet(j, "continuePlayback", r.continuePlayback);
  jsonGet(j, "liveSources", r.liveSources);
  jsonGet(j, "preRoll", r.preRoll);
  jsonGet(j, "postRoll", r.postRoll);
  jsonGet(j, "musicFile", r.musicFile);
  jsonGet(j, "musicVolume", r.musicVolume);
  jsonGet(j, "music", r.music);
  jsonGet(j, "loop", r.loop);
  jsonGet(j, "reverse", r.reverse);
  jsonGet(j, "exportFolder", r.exportFolder);
  jsonGet(j, "exportQuality", r.exportQuality);
  jsonGet(j, "fly", r.fly);
}

}  // namespace brv
