#include "state/input_source.h"

#include "state/settings_fields.h"

namespace brv {

using settings_detail::readFields;
using settings_detail::writeFields;


void to_json(json& j, const SrtInputSettings& r) {
  j = json::object();
  jsonPut(j, "hostname", r.hostname);
  jsonPut(j, "port", r.port);
  jsonPut(j, "latency", r.latency);
  jsonPut(j, "decoderDelay", r.decoderDelay);
  jsonPut(j, "streamId", r.streamId);
  jsonPut(j, "passphrase", r.passphrase);
  jsonPutIfSet(j, "passphraseRef", r.passphraseRef);
  jsonPut(j, "keyLength", r.keyLength);
  jsonPut(j, "audioTrack", r.audioTrack);
  jsonPut(j, "hwDecoder", r.hwDecoder);
}

void from_json(const json& j, SrtInputSettings& r) {
  if (!j.is_object()) return;
  jsonGet(j, "hostname", r.hostname);
  jsonGet(j, "port", r.port);
  jsonGet(j, "latency", r.latency);
  jsonGet(j, "decoderDelay", r.decoderDelay);
  jsonGet(j, "streamId", r.streamId);
  jsonGet(j, "passphrase", r.passphrase);
  jsonGet(j, "passphraseRef", r.passphraseRef);
  jsonGet(j, "keyLength", r.keyLength);
  jsonGet(j, "audioTrack", r.audioTrack);
  jsonGet(j, "hwDecoder", r.hwDecoder);
}

constexpr auto kBrowserInputSettingsFields = [](auto& r, auto&& f) {
  f("width", r.width);
  f("height", r.height);
  f("css", r.css);
  f("version", r.version);
  f("disableGpu", r.disableGpu);
};

void to_json(json& j, const BrowserInputSettings& r) { writeFields(j, r, kBrowserInputSettingsFields); }

void from_json(const json& j, BrowserInputSettings& r) { readFields(j, r, kBrowserInputSettingsFields); }

void to_json(json& j, const CallSource& r) {
  j = json::object();
  jsonPut(j, "password", r.password);
  jsonPut(j, "audioSource", r.audioSource);
  jsonPut(j, "videoSource", r.videoSource);
  jsonPut(j, "guestName", r.guestName);
  jsonPut(j, "connected", r.connected);
  jsonPut(j, "tab", r.tab);
  jsonPut(j, "bandwidth", r.bandwidth);
  jsonPut(j, "p2p", r.p2p);
  jsonPut(j, "advanced", r.advanced);
  jsonPut(j, "debug", r.debug);
  jsonPut(j, "lowLatency", r.lowLatency);
  jsonPut(j, "connectPassword", r.connectPassword);
  jsonPutIfSet(j, "passwordRef", r.passwordRef);
  jsonPutIfSet(j, "connectPasswordRef", r.connectPasswordRef);
  jsonPut(j, "name", r.name);
  jsonPut(j, "returnResolution", r.returnResolution);
  jsonPut(j, "returnKbps", r.returnKbps);
  jsonPut(j, "returnFps", r.returnFps);
  jsonPut(j, "guestResolution", r.guestResolution);
  jsonPut(j, "guestKbps", r.guestKbps);
  jsonPut(j, "guestFps", r.guestFps);
  jsonPut(j, "connectId", r.connectId);
}

void from_json(const json& j, CallSource& r) {
  if (!j.is_object()) return;
  jsonGet(j, "password", r.password);
  jsonGet(j, "audioSource", r.audioSource);
  jsonGet(j, "videoSource", r.videoSource);
  jsonGet(j, "guestName", r.guestName);
  jsonGet(j, "connected", r.connected);
  jsonGet(j, "tab", r.tab);
  jsonGet(j, "bandwidth", r.bandwidth);
  jsonGet(j, "p2p", r.p2p);
  jsonGet(j, "advanced", r.advanced);
  jsonGet(j, "debug", r.debug);
  jsonGet(j, "lowLatency", r.lowLatency);
  jsonGet(j, "connectPassword", r.connectPassword);
  jsonGet(j, "passwordRef", r.passwordRef);
  jsonGet(j, "connectPasswordRef", r.connectPasswordRef);
  jsonGet(j, "name", r.name);
  jsonGet(j, "returnResolution", r.returnResolution);
  jsonGet(j, "returnKbps", r.returnKbps);
  jsonGet(j, "returnFps", r.returnFps);
  jsonGet(j, "guestResolution", r.guestResolution);
  jsonGet(j, "guestKbps", r.guestKbps);
  jsonGet(j, "guestFps", r.guestFps);
  jsonGet(j, "connectId", r.connectId);
}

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
  f("srt", r.srt);
  f("browser", r.browser);
  f("alpha", r.alpha);
  f("interlaced", r.interlaced);
  f("delayFrames", r.delayFrames);
  f("delaySource", r.delaySource);
  f("delaySeconds", r.delaySeconds);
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
