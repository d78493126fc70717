#include "audio/device/audio_device_out.h"

#include <alsa/asoundlib.h>
#include <rtaudio/RtAudio.h>

#include <QDebug>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "audio/device/channel_choice.h"
#include "audio/device/rt_device.h"
#include "engine/mix/audio_types.h"

namespace brv {

namespace {

constexpr unsigned kRate = 48000;
constexpr std::size_t kQueueFrames = 48000;  // one second
constexpr std::size_t kDropAbove = 4320;     // 90 ms
constexpr std::size_t kKeep = 1440;          // 30 ms
constexpr unsigned kDeviceBuffers = 4;       // periods queued in the sound system
constexpr int kMostDeviceChannels = 128;

// The device mutex: enumeration and name lookup, and the one-time choice of
// the back end.
std::mutex& deviceMutex() {
  static std::mutex m;
  return m;
}

std::atomic<AudioBackend>& chosenBackend() {
  static std::atomic<AudioBackend> b{AudioBackend::Auto};
  return b;
}

using audiodev::guarded;
using audiodev::isDefaultName;

std::vector<AudioEngine::DeviceInfo> realDevices() {
  std::vector<AudioEngine::DeviceInfo> list;
  guarded([&] {
    RtAudio rt;
    rt.showWarnings(false);
    const unsigned count = rt.getDeviceCount();
    for (unsigned i = 0; i < count; ++i) {
      RtAudio::DeviceInfo info;
      if (!guarded([&] { info = rt.getDeviceInfo(i); }) || !info.probed) continue;
      if (info.outputChannels == 0) continue;
      list.push_back(
          {info.name, std::max(2, static_cast<int>(info.outputChannels)), info.isDefaultOutput});
    }
  });
  return list;
}

// ALSA reports every card it looks for and does not find on standard error;
// the lists and the device errors say what matters.
void quietAlsa(const char*, int, const char*, int, const char*, ...) {}

AudioBackend resolveLocked() {
  AudioBackend b = chosenBackend().load();
  if (b != AudioBackend::Auto) return b;
  snd_lib_error_set_handler(&quietAlsa);
  const char* env = std::getenv("BRV_AUDIO_BACKEND");
  if (env && std::string(env) == "null") {
    b = AudioBackend::Null;
  } else {
    // A sound system answers when it lists a playback device it could probe.
    b = realDevices().empty() ? AudioBackend::Null : AudioBackend::Real;
    if (b == AudioBackend::Null)
      qInfo("Audio: no sound system answers; playing to \"%s\"", kNullOutputName);
  }
  chosenBackend().store(b);
  return b;
}

}  // namespace

void setAudioBackend(AudioBackend backend) { chosenBackend().store(backend); }

AudioBackend audioBackend() {
  std::lock_guard lock(deviceMutex());
  return resolveLocked();
}

std::vector<AudioEngine::DeviceInfo> listPlaybackDevices() {
  std::lock_guard lock(deviceMutex());
  if (resolveLocked() != AudioBackend::Real) return {{kNullOutputName, 2, true}};
  return realDevices();
}

struct AudioDeviceOut::Impl {
  AudioDeviceOut* owner = nullptr;
  AudioRing queue{2, kQueueFrames};
  AudioRing* ring = nullptr;  // external, not owned
  int offset = 0;
  bool mono = false;
  int deviceChannels = 2;
  bool started = false;
  std::vector<float> scratch;

  std::unique_ptr<RtAudio> rt;
  audiodev::PeriodClock clock;
  std::vector<float> clockBuffer;

  // The device's callback: F frames of deviceChannels interleaved samples.
  void render(float* out, int frames) {
    std::fill(out, out + static_cast<std::size_t>(frames) * deviceChannels, 0.0f);
    AudioRing& src = ring ? *ring : queue;
    const std::size_t q = src.queued();
    if (q > kDropAbove) src.drop(q - kKeep);
    if (scratch.size() < static_cast<std::size_t>(frames) * 2)
      scratch.resize(static_cast<std::size_t>(frames) * 2);
    const auto got = static_cast<int>(src.read(scratch.data(), static_cast<std::size_t>(frames)));
    if (got < frames) owner->underruns.fetch_add(1);
    for (int i = 0; i < got; ++i) {
      const float l = scratch[2 * i];
      const float r = scratch[2 * i + 1];
      float* o = out + static_cast<std::size_t>(i) * deviceChannels;
      if (mono) {
        if (offset < deviceChannels) o[offset] = (l + r) * 0.5f;
      } else if (offset + 1 < deviceChannels) {
        o[offset] = l;
        o[offset + 1] = r;
      } else if (offset < deviceChannels) {
        o[offset] = l;
      }
    }
  }

  static int callback(void* out, void*, unsigned frames, double, RtAudioStreamStatus, void* user) {
    static_cast<Impl*>(user)->render(static_cast<float*>(out), static_cast<int>(frames));
    return 0;
  }

  // The real device by name. The stream starts at the device's first
  // channel and spans every channel it has, and the callback writes the
  // chosen ones and leaves the others silent: a sound system that cannot
  // start a stream at a later channel (PulseAudio), or that spreads a
  // stream with fewer channels over all of its own, then still plays the
  // sound on the chosen channels and no others.
  std::string openReal(const std::string& name, int wantOffset, bool wantMono) {
    rt = std::make_unique<RtAudio>();
    rt->showWarnings(false);
    unsigned id = 0;
    bool found = false;
    int channels = 2;
    {
      std::lock_guard lock(deviceMutex());
      guarded([&] {
        const bool byDefault = isDefaultName(name);
        const unsigned wanted = byDefault ? rt->getDefaultOutputDevice() : 0;
        const unsigned count = rt->getDeviceCount();
        for (unsigned i = 0; i < count && !found; ++i) {
          if (byDefault && i != wanted) continue;
          RtAudio::DeviceInfo info;
          if (guarded([&] { info = rt->getDeviceInfo(i); }) && info.probed &&
              info.outputChannels > 0 && (byDefault || info.name == name)) {
            id = i;
            found = true;
            channels = static_cast<int>(info.outputChannels);
          }
        }
        if (byDefault && !found) {
          id = wanted;
          found = true;
        }
      });
    }
    if (!found) return "Audio device not found: " + name;
    auto open = [&](int first, int channels) {
      return guarded([&] {
        RtAudio::StreamParameters p;
        p.deviceId = id;
        p.nChannels = static_cast<unsigned>(channels);
        p.firstChannel = static_cast<unsigned>(first);
        RtAudio::StreamOptions options;
        options.streamName = "Brivane";
        // A short device queue, so that the sound system asks for periods
        // at the pace it plays them rather than in bursts.
        options.numberOfBuffers = kDeviceBuffers;
        unsigned period = kPeriod;
        // Errors of a running stream would otherwise be thrown on the
        // sound system's thread; the device then just falls silent.
        rt->openStream(&p, nullptr, RTAUDIO_FLOAT32, kRate, &period, &Impl::callback, this,
                       &options, [](RtAudioError::Type, const std::string&) {});
      });
    };
    // Every channel of the device, else as many as the choice reaches. A
    // count past any interface's (the ALSA plug layer reports 10000) is no
    // device's own: the choice's channels then.
    if (channels > kMostDeviceChannels) channels = 0;
    const int needed = std::max(2, wantOffset + (wantMono ? 1 : 2));
    offset = wantOffset;
    deviceChannels = std::max(needed, channels);
    bool opened = open(0, deviceChannels);
    if (!opened && deviceChannels != needed) opened = open(0, deviceChannels = needed);
    if (!opened) {
      // Refused: the first two channels, a mono choice on the first one.
      offset = 0;
      deviceChannels = 2;
      if (!open(0, deviceChannels)) return "Unable to open audio device " + name;
    }
    if (!guarded([&] { rt->startStream(); })) {
      guarded([&] { rt->closeStream(); });
      return "Unable to start audio device";
    }
    return {};
  }

  std::string openNull(const std::string& name, bool manual) {
    if (!isDefaultName(name) && name != kNullOutputName) return "Audio device not found: " + name;
    deviceChannels = std::max(2, offset + (mono ? 1 : 2));
    if (manual) return {};
    clockBuffer.assign(static_cast<std::size_t>(kPeriod) * deviceChannels, 0.0f);
    clock.start([this] { render(clockBuffer.data(), kPeriod); });
    return {};
  }

  void close() {
    clock.stop();
    audiodev::closeStream(rt);
  }
};

AudioDeviceOut::AudioDeviceOut(const std::string& device, const std::string& channelChoice,
                               AudioRing* ring)
    : impl_(std::make_unique<Impl>()) {
  impl_->owner = this;
  impl_->ring = ring;
  parseChannelChoice(channelChoice, impl_->offset, impl_->mono);
  const AudioBackend backend = audioBackend();
  error = backend == AudioBackend::Real
              ? impl_->openReal(device, impl_->offset, impl_->mono)
              : impl_->openNull(device, backend == AudioBackend::NullManual);
  ok = error.empty();
  impl_->started = ok;
  if (!ok) impl_->close();
}

AudioDeviceOut::~AudioDeviceOut() { impl_->close(); }

void AudioDeviceOut::write(const float* frames, int count) {
  if (!ok || count <= 0) return;
  impl_->queue.write(frames, static_cast<std::size_t>(count));
}

void AudioDeviceOut::pump(float* out, int frames) {
  if (ok && !impl_->rt) impl_->render(out, frames);
}

int AudioDeviceOut::deviceChannels() const { return impl_->deviceChannels; }

}  // namespace brv
