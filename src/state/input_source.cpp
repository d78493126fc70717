#include "state/input_source.h"

namespace brv {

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

void to_json(json& j, const BrowserInputSettings& r) {
  j = json::object();
  jsonPut(j, "width", r.width);
  jsonPut(j, "height", r.height);
  jsonPut(j, "css", r.css);
  jsonPut(j, "version", r.version);
  jsonPut(j, "disableGpu", r.disableGpu);
}

void from_json(const json& j, BrowserInputSettings& r) {
  if (!j.is_object()) return;
  jsonGet(j, "width", r.width);
  jsonGet(j, "height", r.height);
  jsonGet(j, "css", r.css);
  jsonGet(j, "version", r.version);
  jsonGet(j, "disableGpu", r.disableGpu);
}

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

void to_json(json& j, const InputSource& r) {
  j = json::object();
  jsonPut(j, "path", r.path);
  jsonPut(j, "url", r.url);
  jsonPut(j, "colour", r.colour);
  jsonPut(j, "colourMode", r.colourMode);
  jsonPut(j, "deviceId", r.deviceId);
  jsonPut(j, "deviceLabel", r.deviceLabel);
  jsonPut(j, "audioDeviceId", r.audioDeviceId);
  jsonPut(j, "audioDeviceLabel", r.audioDeviceLabel);
  jsonPut(j, "resolution", r.resolution);
  jsonPut(j, "frameRate", r.frameRate);
  jsonPut(j, "videoFormat", r.videoFormat);
  jsonPut(j, "desktopSourceId", r.desktopSourceId);
  jsonPut(j, "captureMethod", r.captureMethod);
  jsonPut(j, "streamType", r.streamType);
  jsonPut(j, "buffer", r.buffer);
  jsonPut(j, "lowLatency", r.lowLatency);
  jsonPut(j, "frameQueue", r.frameQueue);
  jsonPut(j, "srt", r.srt);
  jsonPut(j, "browser", r.browser);
  jsonPut(j, "alpha", r.alpha);
  jsonPut(j, "interlaced", r.interlaced);
  jsonPut(j, "delayFrames", r.delayFrames);
  jsonPut(j, "delaySource", r.delaySource);
  jsonPut(j, "delaySeconds", r.delaySeconds);
  jsonPut(j, "files", r.files);
  jsonPut(j, "virtualSet", r.virtualSet);
  jsonPut(j, "call", r.call);
  jsonPut(j, "saveCodec", r.saveCodec);
  jsonPut(j, "ndiLowBandwidth", r.ndiLowBandwidth);
  jsonPut(j, "ndiAudioOnly", r.ndiAudioOnly);
  jsonPut(j, "replay", r.replay);
  jsonPut(j, "omtQuality", r.omtQuality);
  jsonPut(j, "audioChannelOffset", r.audioChannelOffset);
  jsonPut(j, "audioChannels", r.audioChannels);
  jsonPut(j, "muteInHeadphones", r.muteInHeadphones);
  jsonPut(j, "params", r.params);
}

// Every member is assigned: a key that is missing, null or does not convert
// leaves its member unset; a nested record is rebuilt from its defaults.
void from_json(const json& j, InputSource& r) {
  if (!j.is_object()) return;
  jsonGet(j, "path", r.path);
  jsonGet(j, "url", r.url);
  jsonGet(j, "colour", r.colour);
  jsonGet(j, "colourMode", r.colourMode);
  jsonGet(j, "deviceId", r.deviceId);
  jsonGet(j, "deviceLabel", r.deviceLabel);
  jsonGet(j, "audioDeviceId", r.audioDeviceId);
  jsonGet(j, "audioDeviceLabel", r.audioDeviceLabel);
  jsonGet(j, "resolution", r.resolution);
  jsonGet(j, "frameRate", r.frameRate);
  jsonGet(j, "videoFormat", r.videoFormat);
  jsonGet(j, "desktopSourceId", r.desktopSourceId);
  jsonGet(j, "captureMethod", r.captureMethod);
  jsonGet(j, "streamType", r.streamType);
  jsonGet(j, "buffer", r.buffer);
  jsonGet(j, "lowLatency", r.lowLatency);
  jsonGet(j, "frameQueue", r.frameQueue);
  jsonGet(j, "srt", r.srt);
  jsonGet(j, "browser", r.browser);
  jsonGet(j, "alpha", r.alpha);
  jsonGet(j, "interlaced", r.interlaced);
  jsonGet(j, "delayFrames", r.delayFrames);
  jsonGet(j, "delaySource", r.delaySource);
  jsonGet(j, "delaySeconds", r.delaySeconds);
  jsonGet(j, "files", r.files);
  jsonGet(j, "virtualSet", r.virtualSet);
  jsonGet(j, "call", r.call);
  jsonGet(j, "saveCodec", r.saveCodec);
  jsonGet(j, "ndiLowBandwidth", r.ndiLowBandwidth);
  jsonGet(j, "ndiAudioOnly", r.ndiAudioOnly);
  jsonGet(j, "replay", r.replay);
  jsonGet(j, "omtQuality", r.omtQuality);
  jsonGet(j, "audioChannelOffset", r.audioChannelOffset);
  jsonGet(j, "audioChannels", r.audioChannels);
  jsonGet(j, "muteInHeadphones", r.muteInHeadphones);
  jsonGet(j, "params", r.params);
}

}  // namespace brv
