/*
 * Opens the capture device an input names, runs it and reports its state. Starting settles the
 * connector, sound, ancillary reading and mode before the streams run, because driver threads then
 * call in through the callback object and use those choices. Applying new settings stops and
 * starts the capture only when a compared setting differs. Reports can come from driver threads as
 * well as the controlling one, so statusLock_ covers the signal state and the calls to onInfo.
 */
#include "sdi/decklink/capture/decklink_source.h"

#include <QDebug>

#include "app/store.h"
#include "sdi/decklink/capture/audio_choice.h"
#include "sdi/decklink/capture/capture_callback.h"
#include "sdi/decklink/device_list.h"
#include "sdi/decklink/genlock/arrivals.h"
#include "sdi/decklink/hooks.h"
#include "sdi/decklink/modes.h"
#include "engine/mix/audio_types.h"
#include "sdi/data/capture_log.h"
#include "state/input_state.h"

namespace brv::dl {

using dlapi::fourcc;

DeckLinkSource::DeckLinkSource(const InputState& input)
    : Source(input), settings_(input.source),
      matcher_([this](const FillFrame& fill, const KeyPlane* key) { deliverPair(fill, key); }) {
  // A stereo ring exists from construction, so a reader finds one before start has chosen the real
  // width.
  if (!audioRing.load()) audioRing.store(std::make_shared<AudioRing>(2, 48000));
}

DeckLinkSource::~DeckLinkSource() {
  // Comes first so that no frame can arrive afterwards and record new entries under a key that is
  // being forgotten.
  stop();
  sdidata::inputClosed(key);
  decklink::forgetArrivals(key);
  deckLink_.reset();
  fillInput_.reset();
}

nlohmann::json DeckLinkSource::params() const {
  // Parameters that are not an object read as none.
  if (settings_.params && settings_.params->is_object()) return *settings_.params;
  return nlohmann::json::object();
}

namespace {

// A value of another type counts as missing, here and in boolParam, so a malformed parameter
// cannot throw.
std::string textParam(const nlohmann::json& params, const char* key, const std::string& fallback) {
  const auto it = params.find(key);
  return it != params.end() && it->is_string() ? it->get<std::string>() : fallback;
}

bool boolParam(const nlohmann::json& params, const char* key, bool fallback) {
  const auto it = params.find(key);
  return it != params.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

}  // namespace

// Takes statusLock_ itself, so it must not be called with the lock held.
void DeckLinkSource::setError(const std::string& text) {
  std::lock_guard lock(statusLock_);
  SourceInfo info;
  info.error = text;
  info.hasAudio = captureAudio_;
  reportedError_ = text;
  if (onInfo) onInfo(info);
}

void DeckLinkSource::reportInfo(SourceInfo info) {
  // A lost signal hides a key error, which shows again once the signal is back. Only when neither
  // applies is the earlier error cleared.
  if (noSignal_) info.error = "No Signal";
  else if (!keyError_.empty()) info.error = "Key: " + keyError_;
  else info.clearError = true;
  reportedError_ = info.error.value_or("");
  info.hasAudio = captureAudio_;
  if (onInfo) onInfo(info);
}

void DeckLinkSource::reportMode(int width, int height, double fps, bool interlaced) {
  std::lock_guard lock(statusLock_);
  SourceInfo info;
  info.width = width;
  info.height = height;
  // Interlaced modes report fields per second: 25 frames become 50. frameRate_ below keeps the 25,
  // which the timecode code relies on.
  info.fps = interlaced ? 2 * fps : fps;
  info.interlaced = interlaced;
  info.audioChannels = audioPair_ >= 0 ? 2 : channels_;
  frameRate_ = fps;
  reportInfo(info);
}

void DeckLinkSource::setSignal(bool noSignal, int width, int height) {
  std::lock_guard lock(statusLock_);
  // Frames without a source keep arriving at full rate, so only a change of state is reported.
  if (noSignal == noSignal_) return;
  noSignal_ = noSignal;
  SourceInfo info;
  info.width = noSignal ? 0 : width;
  info.height = noSignal ? 0 : height;
  reportInfo(info);
}

void DeckLinkSource::start() {
  const nlohmann::json p = params();
  std::optional<Device> device = findDevice(QString::fromStdString(settings_.deviceId.value_or("")));
  // The label is a second chance when the stored id no longer finds a device.
  if (!device && settings_.deviceLabel) device = findDevice(QString::fromStdString(*settings_.deviceLabel));
  // Driver trouble is tested before the missing device, since it would also leave the lookup empty
  // and deserves the clearer message.
  if (!driverResponding()) return setError("The DeckLink driver is not responding (restart the computer)");
  if (!driverAvailable()) return setError("Blackmagic Desktop Video is not installed");
  if (!device) return setError("DeckLink device not found: " + settings_.deviceLabel.value_or(""));
  fillInput_ = query<dlapi::IDeckLinkInput>(device->deckLink.get(), dlapi::IID_IDeckLinkInput);
  if (!fillInput_) return setError("The device cannot capture");
  setKeyError("");
  const std::string connectionText = textParam(p, "connection", "Default");
  const std::int64_t connection = connectionOf(QString::fromStdString(connectionText));
  if (connection != 0)
    if (auto config = query<dlapi::IDeckLinkConfiguration>(device->deckLink.get(), dlapi::IID_IDeckLinkConfiguration))
      config->SetInt(fourcc("vicn"), connection);
  captureAudio_ = boolParam(p, "audio", true);
  const AudioChoice audio = chooseAudio(p, device->maxAudioChannels);
  channels_ = audio.channels;
  audioPair_ = audio.pair;
  forceYuv_ = settings_.videoFormat.value_or("") == "UYVY";
  bool ancNeedsTenBit = false;
  if (auto attrs = query<dlapi::IDeckLinkProfileAttributes>(device->deckLink.get(),
                                                           dlapi::IID_IDeckLinkProfileAttributes)) {
    dlapi::BOOL flag = false;
    ancNeedsTenBit = attrs->GetFlag(fourcc("vioY"), &flag) == dlapi::S_OK && flag;
  }
  const std::string sdiData = textParam(p, "sdiData", "Auto");
  // "Everything" accepts ten-bit capture if the card needs it for ancillary data, "Auto" reads the
  // data only where eight bits suffice, and other values turn it off.
  if (sdiData == "Everything") {
    ancCapture_ = true;
    tenBit_ = ancNeedsTenBit;
  } else if (sdiData == "Auto") {
    ancCapture_ = !ancNeedsTenBit;
    tenBit_ = false;
  } else {
    ancCapture_ = tenBit_ = false;
  }
  deckLink_ = device->deckLink;

  const Mode* mode = findMode(device->inputModes, QString::fromStdString(settings_.resolution.value_or("Auto")));
  if (!mode) {
    int w = 1920, h = 1080;
    const AppSettings& s = Store::get().settings;
    // A partial match may already have changed one number: "1280" would leave 1280x1080. Unless
    // both are read, both are reset.
    if (std::sscanf(s.display.outputSize.c_str(), "%dx%d", &w, &h) != 2) w = 1920, h = 1080;
    const bool interlaced = !s.display.frameRate.empty() && s.display.frameRate.back() == 'i';
    mode = matchMode(device->inputModes, w, h, renderFps() ? renderFps()() : 25.0, interlaced);
  }
  // Last resort: the device's first mode, so that capture can open even if nothing matched.
  if (!mode && !device->inputModes.empty()) mode = &device->inputModes.front();
  if (!mode) return setError("No video modes");
  formatDetection_ = device->formatDetection;

  // The callback is born with one reference, which is adopted here rather than added to.
  fillCallback_ = Ref<Callback>::adopt(new Callback(this, false));
  fillInput_->SetCallback(fillCallback_.get());
  fillPixelFormat_ = tenBit_ ? fourcc("v210") : fourcc("2vuy");
  if (fillInput_->EnableVideoInput(dlapi::BMDDisplayMode(mode->mode), fillPixelFormat_,
                                   formatDetection_ ? dlapi::kInputEnableFormatDetection : 0) != dlapi::S_OK) {
    fillInput_->SetCallback(nullptr);
    return setError("Unable to open " + mode->name.toStdString() + " (the device may be in use)");
  }
  if (captureAudio_)
    fillInput_->EnableAudioInput(dlapi::kAudioSampleRate48k, dlapi::kAudioSampleType32, std::uint32_t(channels_));
  // Sized before the streams start, because arrived drops blocks whose width does not match the
  // ring.
  ensureAudioRing(audioPair_ >= 0 ? 2 : channels_, 48000);
  if (mode->frameDuration > 0 && mode->timeScale > 0) matcher_.setPeriod(mode->frameDuration * 1000000 / mode->timeScale);
  keyPairing_ = !textParam(p, "keyDevice", "").empty();
  if (keyPairing_) openKey(*device, *mode, p, connectionText);
  reportMode(mode->width, mode->height, mode->fps, mode->interlaced);

  dlapi::IDeckLinkDisplayModeIterator* it = nullptr;
  if (fillInput_->GetDisplayModeIterator(&it) == dlapi::S_OK && it) {
    bool reported = false;
    dlapi::IDeckLinkDisplayMode* listed = nullptr;
    while (it->Next(&listed) == dlapi::S_OK && listed) {
      // Looks up the driver's own object for the chosen mode, to describe the input before any
      // format event. The loop runs on after the match so that each listed mode is released.
      if (!reported && std::int32_t(listed->GetDisplayMode()) == mode->mode) {
        reportFormat(listed, 0);
        reported = true;
      }
      listed->Release();
      listed = nullptr;
    }
    it->Release();
  }
  if (fillInput_->StartStreams() != dlapi::S_OK) return setError("Unable to start capture");
  fillStarted_ = true;
  if (keyInput_) {
    // A failing key input does not end the fill: it is closed, the error is noted and the picture
    // goes on without it.
    if (keyInput_->StartStreams() != dlapi::S_OK) {
      closeKey();
      setKeyError("unable to start capture on " + keyName_);
    } else {
      keyStarted_ = true;
      measureClockOffset();
    }
  }
}

// Can run after a start that gave up halfway, since the flags and pointers tell what was really
// opened. Streams stop before the matcher and key are cleared, so new frames do not refill them.
void DeckLinkSource::stop() {
  if (keyInput_ && keyStarted_) keyInput_->StopStreams();
  if (fillInput_ && fillStarted_) fillInput_->StopStreams();
  fillStarted_ = keyStarted_ = false;
  matcher_.clear();
  closeKey();
  fillWidth_ = fillHeight_ = 0;
  fillDuration_ = 0;
  if (fillInput_) {
    fillInput_->SetCallback(nullptr);
    fillInput_->DisableVideoInput();
    fillInput_->DisableAudioInput();
  }
  if (fillCallback_) {
    // The driver may keep its own reference to the callback, so dropping ours is not enough;
    // detaching cuts the way back to this source.
    fillCallback_->detach();
    fillCallback_.reset();
  }
  fillInput_.reset();
}

namespace {

// The parameters start reads; others (the tile badges, the SDI tab's own
// choices) change nothing in the capture.
nlohmann::json startKeys(const std::optional<nlohmann::json>& params) {
  nlohmann::json out = nlohmann::json::object();
  if (!params || !params->is_object()) return out;
  // Absent keys stay absent, so adding "audio": true where it was missing counts as a change
  // although start would act the same.
  for (const char* key : {"connection", "audio", "audioInput", "audioChannels", "audioPair", "sdiData", "keyDevice",
                          "keyLabel", "keyConnection"})
    if (params->contains(key)) out[key] = (*params)[key];
  return out;
}

}  // namespace

void DeckLinkSource::apply(const InputState& input) {
  const InputSource& next = input.source;
  if (startKeys(next.params) == startKeys(settings_.params) && next.resolution == settings_.resolution &&
      next.videoFormat == settings_.videoFormat)
    return;
  // The old capture must be closed before the settings are replaced and the device is opened
  // again, or it could still be in use.
  stop();
  settings_ = next;
  start();
}

}  // namespace brv::dl
