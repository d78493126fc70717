/*
 * Converts the recording, external-output and ZiredAvazoz settings to JSON and back. Each struct
 * has one generic lambda that hands a visitor the keys with their members, and both directions run
 * over that same list, so a key cannot differ between saving and loading. The conversions are free
 * functions in the structs' own namespace, where the JSON library finds them by argument-dependent
 * lookup.
 */
#include "state/settings_recording.h"

#include "state/settings_fields.h"

namespace brv {

using settings_detail::readFields;
using settings_detail::writeFields;

namespace {

// The auto& parameter deduces a const record when writing and a mutable one when reading, which
// lets one list serve both. The key strings are the stored format: changing one loses touch with
// values saved under the old key, while renaming only the C++ member leaves the JSON as it was.
constexpr auto kRecorderFields = [](auto& r, auto&& f) {
  f("enabled", r.enabled);
  f("source", r.source);
  f("format", r.format);
  f("filename", r.filename);
  f("size", r.size);
  f("frameRate", r.frameRate);
  f("bitRateMbps", r.bitRateMbps);
  f("profile", r.profile);
  f("hwEncoder", r.hwEncoder);
  f("faultTolerant", r.faultTolerant);
  f("audio", r.audio);
  f("audioChannels", r.audioChannels);
  f("audioDelay", r.audioDelay);
  f("audioBitrate", r.audioBitrate);
  f("newFileEvery", r.newFileEvery);
  f("aviCodec", r.aviCodec);
  f("aviFormat", r.aviFormat);
  f("wmvBitrate", r.wmvBitrate);
  f("wmvFps", r.wmvFps);
  f("wmvQuality", r.wmvQuality);
  f("wmvCodec", r.wmvCodec);
  f("wmvAudioCodec", r.wmvAudioCodec);
  f("httpPort", r.httpPort);
  f("httpLan", r.httpLan);
  f("ffmpegCodec", r.ffmpegCodec);
  f("ffmpegFormat", r.ffmpegFormat);
  f("ffmpegVideoQuality", r.ffmpegVideoQuality);
  f("ffmpegAudioQuality", r.ffmpegAudioQuality);
  f("zaroAviQuality", r.zaroAviQuality);
};

// The recorders are visited as one value, a vector whose elements have their own conversion
// through kRecorderFields.
constexpr auto kRecordingFields = [](auto& r, auto&& f) {
  f("folder", r.folder);
  f("filenameFormat", r.filenameFormat);
  f("memoryBuffer", r.memoryBuffer);
  f("autoSetup", r.autoSetup);
  f("interlaced", r.interlaced);
  f("recorders", r.recorders);
  f("wavRecord", r.wavRecord);
};

constexpr auto kExternalOutputFields = [](auto& r, auto&& f) {
  f("videoStreaming", r.videoStreaming);
  f("renderer", r.renderer);
  f("useStreaming", r.useStreaming);
  f("useDisplay", r.useDisplay);
  f("frameRate", r.frameRate);
  f("size", r.size);
  f("device", r.device);
  f("port", r.port);
  f("audioDevice", r.audioDevice);
  f("audioChannels", r.audioChannels);
  f("alpha", r.alpha);
  f("audioDelay", r.audioDelay);
  f("udp", r.udp);
  f("blackLevel", r.blackLevel);
  f("whiteLevel", r.whiteLevel);
};

constexpr auto kExternalFields = [](auto& r, auto&& f) {
  f("outputs", r.outputs);
  f("audioRev", r.audioRev);
};

// Not interchangeable with the recorder's list: audio is text here ("Input" by default) but a
// boolean there, and the video rate is stored as videoBitrate, not bitRateMbps.
constexpr auto kZiredAvazozFields = [](auto& r, auto&& f) {
  f("format", r.format);
  f("quality", r.quality);
  f("codec", r.codec);
  f("videoBitrate", r.videoBitrate);
  f("profile", r.profile);
  f("hwEncoder", r.hwEncoder);
  f("faultTolerant", r.faultTolerant);
  f("audioBitrate", r.audioBitrate);
  f("audio", r.audio);
  f("newFileEvery", r.newFileEvery);
  f("recordNdiMov", r.recordNdiMov);
  f("selected", r.selected);
  f("folder", r.folder);
  f("ffmpegCodec", r.ffmpegCodec);
  f("ffmpegFormat", r.ffmpegFormat);
  f("ffmpegVideoQuality", r.ffmpegVideoQuality);
  f("ffmpegAudioQuality", r.ffmpegAudioQuality);
  f("wavRecord", r.wavRecord);
  f("recordBuses", r.recordBuses);
  f("exportTimeline", r.exportTimeline);
};

}  // namespace

// A member left out of a list would still count in the struct's defaulted operator==, so a record
// could compare unequal to its own reloaded copy.
void to_json(json& j, const RecorderSettings& r) { writeFields(j, r, kRecorderFields); }
void from_json(const json& j, RecorderSettings& r) { readFields(j, r, kRecorderFields); }
void to_json(json& j, const RecordingSettings& r) { writeFields(j, r, kRecordingFields); }
void from_json(const json& j, RecordingSettings& r) { readFields(j, r, kRecordingFields); }
void to_json(json& j, const ExternalOutput& r) { writeFields(j, r, kExternalOutputFields); }
void from_json(const json& j, ExternalOutput& r) { readFields(j, r, kExternalOutputFields); }
void to_json(json& j, const ExternalSettings& r) { writeFields(j, r, kExternalFields); }
void from_json(const json& j, ExternalSettings& r) { readFields(j, r, kExternalFields); }
void to_json(json& j, const ZiredAvazozSettings& r) { writeFields(j, r, kZiredAvazozFields); }
void from_json(const json& j, ZiredAvazozSettings& r) { readFields(j, r, kZiredAvazozFields); }

}  // namespace brv
