/*
 * Records one sound device into the input's audio ring and keeps watching whether that device is
 * there. The permission gate calls open(), which starts the capture, reports the result and starts
 * a repeating timer. The timer runs watchDevice(), which drops the capture when the device goes
 * and calls open() again when it returns; offline_ carries that state between the two.
 */
#include "sources/capture/audio_input_source.h"

#include <QColor>
#include <QImage>
#include <QTimer>
#include <algorithm>

#include "engine/mix/audio_types.h"
#include "sources/capture/audio_input_backend.h"

namespace brv {

namespace {

constexpr std::size_t kInitialRingFrames = 48000;
constexpr std::size_t kRingFrames = 96000;

bool isDefaultName(const std::string& name) { return name == "default" || name == "Default"; }

}  // namespace

AudioInputSource::AudioInputSource(const InputState& input)
    : Source(input),
      gate_(
          this, capture::CaptureKind::Microphone, [this] { open(); },
          [this](const std::string& text) { report(text, std::nullopt); }),
      settings_(input) {
  if (!audioRing.load()) audioRing.store(std::make_shared<AudioRing>(2, kInitialRingFrames));
}

AudioInputSource::~AudioInputSource() { capture_.reset(); }

void AudioInputSource::start() { gate_.start(); }

std::string AudioInputSource::deviceName() const {
  const InputSource& s = settings_.source;
  if (s.audioDeviceLabel) return *s.audioDeviceLabel;
  if (s.audioDeviceId) return *s.audioDeviceId;
  return "default";
}

// The offset counts from zero and the text from one: offset 2 gives "3 + 4", and no offset gives
// "1 + 2".
std::string AudioInputSource::channelSpec() const {
  const InputSource& s = settings_.source;
  if (s.audioChannels) return *s.audioChannels;
  const int offset = s.audioChannelOffset.value_or(0);
  return std::to_string(offset + 1) + " + " + std::to_string(offset + 2);
}

// Without an error clearError is set, so a successful open wipes an earlier message.
void AudioInputSource::report(const std::optional<std::string>& error,
                              std::optional<int> channels) {
  SourceInfo info;
  info.width = 16;
  info.height = 9;
  info.hasAudio = true;
  info.audioChannels = channels;
  info.error = error;
  info.clearError = !error;
  if (onInfo) onInfo(info);
}

void AudioInputSource::open() {
  capture::AudioInputBackend& backend = capture::audioInputBackend();
  const std::string name = deviceName();
  const std::string channelChoice = channelSpec();
  int count = 2;
  // Only "All" needs the device's own channel count; every other choice records a pair. A device
  // that is not listed keeps 2, and a reported count of 0 becomes 1.
  if (channelChoice == "All")
    for (const capture::AudioInputDevice& d : backend.devices())
      if (d.name == name || (d.isDefault && isDefaultName(name)))
        count = std::clamp(d.channels, 1, 64);
  // The old capture stops writing before its ring may be replaced.
  capture_.reset();
  ensureAudioRing(count, kRingFrames);
  capture_ = backend.open(name, channelChoice, audioRing.load());
  const bool opened = capture_ && capture_->ok;
  report(opened ? std::nullopt
                : std::optional<std::string>(capture_ ? capture_->error : "Cannot open " + name),
         count);
  // Only a missing device counts as offline. One that is present but failed to open leaves this
  // false, so the watch does not call open() for it.
  offline_ = opened ? false : !backend.present(name);
  // open() runs again after each return of the device; the check keeps it to one timer.
  if (!watchTimer_) {
    watchTimer_ = new QTimer(this);
    connect(watchTimer_, &QTimer::timeout, this, [this] { watchDevice(); });
    watchTimer_->start(2000);
  }
  QImage card(64, 36, QImage::Format_RGBA8888_Premultiplied);
  card.fill(QColor(0x14, 0x18, 0x1D));
  publishImage(card);
}

void AudioInputSource::watchDevice() {
  const std::string name = deviceName();
  if (capture::audioInputBackend().present(name)) {
    if (offline_) {
      offline_ = false;
      open();
    }
    return;
  }
  // The loss is handled and reported once, not at every tick.
  if (offline_) return;
  offline_ = true;
  capture_.reset();
  ensureAudioRing(2, kRingFrames);
  report("Audio device disconnected: " + name, std::nullopt);
}

}  // namespace brv
