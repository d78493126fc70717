/*
 * Lists audio inputs and feeds a chosen one into an AudioRing. The name picks the source: an app
 * capture, a virtual input, or else a device of the current backend, where silence on a clock
 * takes the place of hardware if the backend is not the real one. App and virtual captures are
 * given the ring directly, while device periods pass through Impl::cb to writeCaptured, which
 * picks the channels. AudioCapture opens its source in the constructor, reports through `ok` and
 * `error`, and stops it in the destructor.
 */
#include "audio/capture/audio_capture.h"

#include <rtaudio/RtAudio.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "audio/device/audio_device_out.h"
#include "audio/device/channel_choice.h"
#include "audio/device/rt_device.h"
#include "audio/pulse/app_audio.h"
#include "audio/pulse/virtual_audio.h"
#include "engine/mix/audio_types.h"

namespace brv {

namespace {

// 240 frames at 48000 a second make a period of 5 ms. A device may settle on another size, so the
// callback goes by the frame count it is given.
constexpr unsigned kRate = 48000;
constexpr unsigned kPeriod = 240;
const std::string kAppPrefix = "App Audio: ";

using audiodev::guarded;
using audiodev::isDefaultName;

// Keeps the device queries of this code from running at the same time on several threads.
std::mutex& enumerationMutex() {
  static std::mutex m;
  return m;
}

std::vector<AudioEngine::DeviceInfo> inputDevices() {
  if (audioBackend() != AudioBackend::Real) return {{kNullInputName, 2, true}};
  std::lock_guard lock(enumerationMutex());
  std::vector<AudioEngine::DeviceInfo> list;
  guarded([&] {
    RtAudio rt;
    rt.showWarnings(false);
    const unsigned count = rt.getDeviceCount();
    for (unsigned i = 0; i < count; ++i) {
      RtAudio::DeviceInfo info;
      // The inner guard skips a single device whose query fails; with the outer one alone, that
      // failure would end the list there.
      if (!guarded([&] { info = rt.getDeviceInfo(i); }) || !info.probed || info.inputChannels == 0)
        continue;
      list.push_back({info.name, int(info.inputChannels), info.isDefaultInput});
    }
  });
  return list;
}

}  // namespace

std::vector<AudioEngine::DeviceInfo> listCaptureDevices() {
  auto list = inputDevices();
  if (vaudio::inputsAvailable())
    for (int i = 0; i < 8; ++i) list.push_back({vaudio::inputName(i), 2, false});
  for (const auto& name : appaudio::list()) list.push_back({name, 2, false});
  return list;
}

CapturePresence::CapturePresence(Enumerate enumerate, Clock clock)
    : enumerate_(std::move(enumerate)), clock_(std::move(clock)) {}

// Default, app and virtual names count as present without a look at the devices. Others are looked
// up in a list kept for 1.5 s, so a device just unplugged can still be reported as present for
// that long.
bool CapturePresence::present(const std::string& name) {
  int index = 0;
  if (isDefaultName(name) || name.rfind(kAppPrefix, 0) == 0 || vaudio::parseInputName(name, index))
    return true;
  std::lock_guard lock(mutex_);
  const auto now = clock_();
  if (!filled_ || now - refreshed_ > std::chrono::milliseconds(1500)) {
    names_ = enumerate_();
    // `now` was read before the enumeration, so a slow one uses up part of the 1.5 s. The mutex is
    // held meanwhile, and other callers wait for the new list.
    refreshed_ = now;
    filled_ = true;
  }
  return std::find(names_.begin(), names_.end(), name) != names_.end();
}

bool captureDevicePresent(const std::string& name) {
  static CapturePresence presence(
      [] {
        std::vector<std::string> names;
        for (const auto& d : inputDevices()) names.push_back(d.name);
        return names;
      },
      [] { return std::chrono::steady_clock::now(); });
  return presence.present(name);
}

// Rearranges interleaved frames of `k` channels for the ring. With `all`, channels keep their
// places; otherwise two are written. In stereo with k = 4 and offset 2, channels 2 and 3 (from
// zero) become left and right; with k = 3 only channel 2 exists and goes to both sides; with k = 2
// the offset is past the end and the frame is silent.
void writeCaptured(const float* in, int frames, int k, int offset, bool mono, bool all,
                   AudioRing& ring, std::vector<float>& scratch) {
  if (frames <= 0) return;
  const int r = all ? ring.channels() : 2;
  const std::size_t need = std::size_t(frames) * std::size_t(r);
  // Grows and never shrinks, so once the largest period has been seen the audio callback allocates
  // no more memory here.
  if (scratch.size() < need) scratch.resize(need);
  // The branches below may leave samples unwritten, and the buffer still holds the last period:
  // with six ring channels and two from the device, the other four must be silent.
  std::fill(scratch.begin(), scratch.begin() + std::ptrdiff_t(need), 0.0f);
  for (int i = 0; i < frames; ++i) {
    const float* src = in + std::size_t(i) * std::size_t(k);
    float* dst = scratch.data() + std::size_t(i) * std::size_t(r);
    if (all) {
      std::copy(src, src + std::min(r, k), dst);
    } else if (k == 1) {
      dst[0] = dst[1] = src[0];
    } else if (mono) {
      if (offset < k) dst[0] = dst[1] = src[offset];
    } else if (offset + 1 < k) {
      dst[0] = src[offset];
      dst[1] = src[offset + 1];
    } else if (offset < k) {
      dst[0] = dst[1] = src[offset];
    }
  }
  ring.write(scratch.data(), std::size_t(frames));
}

struct AudioCapture::Impl {
  std::shared_ptr<AudioRing> ring;
  std::unique_ptr<appaudio::Capture> app;
  std::unique_ptr<vaudio::InputCapture> virtualInput;
  int offset = 0;
  bool mono = false;
  bool all = false;
  int deviceChannels = 2;
  bool started = false;
  std::vector<float> scratch;
  std::unique_ptr<RtAudio> rt;
  audiodev::PeriodClock clock;
  std::vector<float> silence;

  void cb(const float* in, int frames) {
    writeCaptured(in, frames, deviceChannels, offset, mono, all, *ring, scratch);
  }

  // RtAudio calls this on its own thread; returning 0 keeps the stream running.
  static int callback(void*, void* in, unsigned frames, double, RtAudioStreamStatus, void* user) {
    if (in) static_cast<Impl*>(user)->cb(static_cast<const float*>(in), int(frames));
    return 0;
  }

  std::string openReal(const std::string& name) {
    rt = std::make_unique<RtAudio>();
    rt->showWarnings(false);
    unsigned id = 0;
    bool found = false;
    {
      // The lock covers only the queries; the stream is opened after it is released.
      std::lock_guard lock(enumerationMutex());
      guarded([&] {
        if (isDefaultName(name)) {
          id = rt->getDefaultInputDevice();
          RtAudio::DeviceInfo info = rt->getDeviceInfo(id);
          // A default device that reports no input channels is still tried with one.
          deviceChannels = std::max(1, int(info.inputChannels));
          found = true;
          return;
        }
        const unsigned count = rt->getDeviceCount();
        // Where two devices share a name, the first usable one is taken.
        for (unsigned i = 0; i < count && !found; ++i) {
          RtAudio::DeviceInfo info;
          if (guarded([&] { info = rt->getDeviceInfo(i); }) && info.probed && info.inputChannels > 0 &&
              info.name == name) {
            id = i;
            deviceChannels = int(info.inputChannels);
            found = true;
          }
        }
      });
    }
    if (!found) return "Audio device not found: " + name;
    const bool opened = guarded([&] {
      RtAudio::StreamParameters p;
      p.deviceId = id;
      p.nChannels = unsigned(deviceChannels);
      RtAudio::StreamOptions options;
      options.streamName = "Brivane";
      unsigned period = kPeriod;
      // RtAudio may write the size it settled on into `period`. `this` is the callback's user
      // pointer, so the Impl must stay where it is until the stream is closed.
      rt->openStream(nullptr, &p, RTAUDIO_FLOAT32, kRate, &period, &Impl::callback, this, &options,
                     [](RtAudioError::Type, const std::string&) {});
    });
    if (!opened) return "Unable to open audio input " + name;
    if (!guarded([&] { rt->startStream(); })) {
      guarded([&] { rt->closeStream(); });
      return "Unable to start audio input";
    }
    return {};
  }

  std::string openNull(const std::string& name) {
    if (!isDefaultName(name) && name != kNullInputName) return "Audio device not found: " + name;
    deviceChannels = 2;
    silence.assign(std::size_t(kPeriod) * 2, 0.0f);
    // The clock takes the device's part, running the same channel choice and ring write on a
    // buffer of zeros.
    clock.start([this] { cb(silence.data(), int(kPeriod)); });
    return {};
  }

  void close() {
    clock.stop();
    audiodev::closeStream(rt);
  }
};

AudioCapture::AudioCapture(const std::string& name, const std::string& channelChoice,
                           std::shared_ptr<AudioRing> ring)
    : impl_(std::make_unique<Impl>()) {
  impl_->ring = std::move(ring);
  if (name.rfind(kAppPrefix, 0) == 0) {
    impl_->app = std::make_unique<appaudio::Capture>(name, impl_->ring);
    error = impl_->app->error;
    ok = impl_->app->ok;
    return;
  }
  int index = 0;
  if (vaudio::parseInputName(name, index)) {
    impl_->virtualInput = std::make_unique<vaudio::InputCapture>(index, impl_->ring);
    error = impl_->virtualInput->error;
    ok = impl_->virtualInput->ok;
    return;
  }
  // Reached only for device names: the channel choice has no effect on app and virtual captures.
  parseChannelChoice(channelChoice, impl_->offset, impl_->mono);
  impl_->all = channelChoice == "All";
  error = audioBackend() == AudioBackend::Real ? impl_->openReal(name) : impl_->openNull(name);
  ok = error.empty();
  impl_->started = ok;
  if (!ok) impl_->close();
}

AudioCapture::~AudioCapture() {
  // The stream and the clock call into `impl_`, so they are stopped before its buffers and ring
  // are released.
  impl_->close();
  impl_->app.reset();
  impl_->virtualInput.reset();
}

}  // namespace brv
