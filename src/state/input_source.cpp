/*
 * Maps the source records of an input to JSON and back. Each record has one field list, a generic
 * lambda that hands keys and members to a callable, and writeFields and readFields are given the
 * same list, so the two directions cannot disagree about a key. InputSource is the outer record;
 * its srt, browser and call members have their own mappings here. The structs' defaulted
 * comparison also covers unlisted members, so a member added to a struct but not to its list is
 * lost on a round trip.
 */
#include "state/input_source.h"

#include "state/settings_fields.h"

namespace brv {

using settings_detail::readFields;
using settings_detail::writeFields;

// The parameter is auto& so that one list serves both a const record being written and a mutable
// one being read. The keys are the stored format: after renaming one, existing documents no longer
// supply that member, while renaming only the C++ member changes nothing outside.
constexpr auto kSrtInputSettingsFields = [](auto& r, auto&& f) {
  f("hostname", r.hostname);
  f("port", r.port);
  f("latency", r.latency);
  f("decoderDelay", r.decoderDelay);
  f("streamId", r.streamId);
  f("passphrase", r.passphrase);
  f("passphraseRef", omittedWhenEmpty(r.passphraseRef));
  f("keyLength", r.keyLength);
  f("audioTrack", r.audioTrack);
  f("hwDecoder", r.hwDecoder);
};

void to_json(json& j, const SrtInputSettings& r) { writeFields(j, r, kSrtInputSettingsFields); }

void from_json(const json& j, SrtInputSettings& r) { readFields(j, r, kSrtInputSettingsFields); }

constexpr auto kBrowserInputSettingsFields = [](auto& r, auto&& f) {
  f("width", r.width);
  f("height", r.height);
  f("css", r.css);
  f("version", r.version);
  f("disableGpu", r.disableGpu);
};

void to_json(json& j, const BrowserInputSettings& r) { writeFields(j, r, kBrowserInputSettingsFields); }

void from_json(const json& j, BrowserInputSettings& r) { readFields(j, r, kBrowserInputSettingsFields); }

constexpr auto kCallSourceFields = [](auto& r, auto&& f) {
  f("password", r.password);
  f("audioSource", r.audioSource);
  f("videoSource", r.videoSource);
  f("guestName", r.guestName);
  f("connected", r.connected);
  f("tab", r.tab);
  f("bandwidth", r.bandwidth);
  f("p2p", r.p2p);
  f("advanced", r.advanced);
  f("debug", r.debug);
  // Separate from the lowLatency of InputSource: this one sits inside the "call" object.
  f("lowLatency", r.lowLatency);
  f("connectPassword", r.connectPassword);
  f("passwordRef", omittedWhenEmpty(r.passwordRef));
  f("connectPasswordRef", omittedWhenEmpty(r.connectPasswordRef));
  f("name", r.name);
  f("returnResolution", r.returnResolution);
  f("returnKbps", r.returnKbps);
  f("returnFps", r.returnFps);
  f("guestResolution", r.guestResolution);
  f("guestKbps", r.guestKbps);
  f("guestFps", r.guestFps);
  f("connectId", r.connectId);
};

void to_json(json& j, const CallSource& r) { writeFields(j, r, kCallSourceFields); }

void from_json(const json& j, CallSource& r) { readFields(j, r, kCallSourceFields); }

constexpr auto kInputSourceFields = [](auto& r, auto&& f) {
  f("path", r.path);
  f("url", r.url);
  f("colour", r.colour);
  f("colourMode", r.colourMode);
  f("deviceId", r.deviceId);
  f("deviceLabel", r.deviceLabel);
  f("audioDeviceId", r.audioDeviceId);
  f("audioDeviceLabel", r.audioDeviceLabel);
  f("resolution", r.resolution);
  f("frameRate", r.frameRate);
  f("videoFormat", r.videoFormat);
  f("desktopSourceId", r.desktopSourceId);
  f("captureMethod", r.captureMethod);
  f("streamType", r.streamType);
  f("buffer", r.buffer);
  f("lowLatency", r.lowLatency);
  f("frameQueue", r.frameQueue);
  // The record is rebuilt, not merged: a source with latency 350 that reads {"srt": {"port":
  // 6000}} ends with port 6000 and latency 200.
  f("srt", r.srt);
  f("browser", r.browser);
  f("alpha", r.alpha);
  f("interlaced", r.interlaced);
  f("delayFrames", r.delayFrames);
  f("delaySource", r.delaySource);
  f("delaySeconds", r.delaySeconds);
  // Taken whole or not at all: ["a.mp4", 5] leaves files unset, because 5 is no string.
  f("files", r.files);
  f("virtualSet", r.virtualSet);
  f("call", r.call);
  f("saveCodec", r.saveCodec);
  f("ndiLowBandwidth", r.ndiLowBandwidth);
  f("ndiAudioOnly", r.ndiAudioOnly);
  f("replay", r.replay);
  f("omtQuality", r.omtQuality);
  f("audioChannelOffset", r.audioChannelOffset);
  f("audioChannels", r.audioChannels);
  f("muteInHeadphones", r.muteInHeadphones);
  f("params", r.params);
};

void to_json(json& j, const InputSource& r) { writeFields(j, r, kInputSourceFields); }

// Every member is assigned: a key that is missing, null or does not convert
// leaves its member unset; a nested record is rebuilt from its defaults.
void from_json(const json& j, InputSource& r) { readFields(j, r, kInputSourceFields); }

}  // namespace brv
