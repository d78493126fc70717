/*
 * Converts the audio, audio output, web and tally settings to and from JSON. Each record has one
 * field list, used by its to_json for writing and its from_json for reading, and a record inside
 * another, such as an output inside the buses, goes through its own pair. The lists name every
 * member, including those the header marks as stored only, so these survive a load and save
 * although nothing acts on them.
 */
#include "state/settings_audio_web.h"

#include "state/settings_fields.h"

namespace brv {

using settings_detail::readFields;
using settings_detail::writeFields;

namespace {

// The lists are private to this file, in the unnamed namespace. Being generic lambdas, they accept
// a const record for writing and a mutable one for reading.
constexpr auto kVoiceFields = [](auto& r, auto&& f) {
  f("enabled", r.enabled);
  f("source", r.source);
  f("confidence", r.confidence);
};

// The keys are fixed by saved settings: a renamed key leaves the old value unread, and the member
// keeps what it had before the read.
constexpr auto kAudioFields = [](auto& r, auto&& f) {
  f("autoMix", r.autoMix);
  f("showMasterMeter", r.showMasterMeter);
  f("showMeterNextToInputs", r.showMeterNextToInputs);
  f("hideMixersByCategory", r.hideMixersByCategory);
  f("disableScroll", r.disableScroll);
  f("ftbIncludesAudio", r.ftbIncludesAudio);
  f("notificationSounds", r.notificationSounds);
  f("defaultDelay", r.defaultDelay);
  f("gapHandling", r.gapHandling);
  f("soloPfl", r.soloPfl);
  f("metersPreFader", r.metersPreFader);
  f("voice", r.voice);
  f("sampleRate", r.sampleRate);
  f("bitRate", r.bitRate);
  f("recordingAudio", r.recordingAudio);
  f("format", r.format);
};

constexpr auto kAudioOutFields = [](auto& r, auto&& f) {
  // The words "default", "None" and "Enabled" share this field with real device names and pass
  // through as plain text. Code that opens a device must sort them out first.
  f("device", r.device);
  f("channels", r.channels);
  f("virtualDevice", r.virtualDevice);
  f("virtualCable", r.virtualCable);
};

// Each letter present is read over its current bus; a missing letter keeps
// its bus.
constexpr auto kBusFields = [](auto& r, auto&& f) {
  // Reading {"B": {"device": "default"}} changes only B's device: B keeps its channels, and A and
  // C to G stay as they were.
  f("A", r.A);
  f("B", r.B);
  f("C", r.C);
  f("D", r.D);
  f("E", r.E);
  f("F", r.F);
  f("G", r.G);
};

constexpr auto kAudioOutputsFields = [](auto& r, auto&& f) {
  // Master and headphones start on device "default", but the buses start on "None". With no saved
  // outputs, a new record therefore plays on the system device and sends no bus to a device.
  f("master", r.master);
  f("headphones", r.headphones);
  f("buses", r.buses);
  f("defaultBus", r.defaultBus);
  f("showAllBusButtons", r.showAllBusButtons);
  f("virtualInputs", r.virtualInputs);
};

constexpr auto kWebFields = [](auto& r, auto&& f) {
  // On a new record a missing switch keeps the header's value, so settings without "lanOnly" or
  // "tcpLanOnly" leave both restrictions on.
  f("enabled", r.enabled);
  f("port", r.port);
  f("callPort", r.callPort);
  f("telestrator", r.telestrator);
  f("telestratorSource", r.telestratorSource);
  f("telestratorQuality", r.telestratorQuality);
  f("telestratorHw", r.telestratorHw);
  f("username", r.username);
  // The password, and callToken below, are listed like ordinary members, so JSON made from this
  // record has to be handled as secret.
  f("password", r.password);
  f("allowWithoutLogin", r.allowWithoutLogin);
  f("allowLocal", r.allowLocal);
  f("enhancedSecurity", r.enhancedSecurity);
  f("lanOnly", r.lanOnly);
  f("tcpEnabled", r.tcpEnabled);
  f("tcpLanOnly", r.tcpLanOnly);
  f("tcpPort", r.tcpPort);
  f("tcpMaxConnections", r.tcpMaxConnections);
  f("callCloud", r.callCloud);
  f("callServer", r.callServer);
  f("callId", r.callId);
  f("callToken", r.callToken);
  f("callAddress", r.callAddress);
  f("remoteFolders", r.remoteFolders);
  f("remoteMediaFolders", r.remoteMediaFolders);
  f("localAddresses", r.localAddresses);
  // Counted in MB, so the default of 1024 keeps 1 GB free. Convert it before comparing it with a
  // size in bytes.
  f("remoteFreeSpaceMB", r.remoteFreeSpaceMB);
};

constexpr auto kArduinoFields = [](auto& r, auto&& f) {
  f("tally", r.tally);
  f("preview", r.preview);
  f("active", r.active);
};

// The lights form a list of any length, each entry an object with the three pin keys above.
constexpr auto kTallyFields = [](auto& r, auto&& f) {
  f("radioFar", r.radioFar);
  f("arduino", r.arduino);
};

}  // namespace

// These stay outside the unnamed namespace because the header declares them for other files, and
// in brv beside their types so that the JSON library finds them by argument-dependent lookup.
void to_json(json& j, const VoiceSettings& r) { writeFields(j, r, kVoiceFields); }
void from_json(const json& j, VoiceSettings& r) { readFields(j, r, kVoiceFields); }
void to_json(json& j, const AudioSettings& r) { writeFields(j, r, kAudioFields); }
void from_json(const json& j, AudioSettings& r) { readFields(j, r, kAudioFields); }
void to_json(json& j, const AudioOut& r) { writeFields(j, r, kAudioOutFields); }
void from_json(const json& j, AudioOut& r) { readFields(j, r, kAudioOutFields); }
void to_json(json& j, const AudioBusOutputs& r) { writeFields(j, r, kBusFields); }
void from_json(const json& j, AudioBusOutputs& r) { readFields(j, r, kBusFields); }
void to_json(json& j, const AudioOutputsSettings& r) { writeFields(j, r, kAudioOutputsFields); }
void from_json(const json& j, AudioOutputsSettings& r) { readFields(j, r, kAudioOutputsFields); }
void to_json(json& j, const WebSettings& r) { writeFields(j, r, kWebFields); }
void from_json(const json& j, WebSettings& r) { readFields(j, r, kWebFields); }
void to_json(json& j, const ArduinoTally& r) { writeFields(j, r, kArduinoFields); }
void from_json(const json& j, ArduinoTally& r) { readFields(j, r, kArduinoFields); }
void to_json(json& j, const TallySettings& r) { writeFields(j, r, kTallyFields); }
void from_json(const json& j, TallySettings& r) { readFields(j, r, kTallyFields); }

}  // namespace brv
