/*
 * Feeds a call's pictures and sound into the source of the input it belongs to. A registry maps
 * each input key to its source and the serial of the bound session; a delivery with another serial
 * is dropped. Session and source may arrive in either order, and a source can be rebuilt during a
 * call, because the entry outlives it while a session is bound. Without a guest the source shows
 * black and reports the configured format; once frames arrive it reports their size and measured
 * rate.
 */
#include "call/guest_source.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "engine/mix/audio_types.h"
#include "engine/sources/video_frame.h"
#include "state/input_state.h"

namespace brv::call {

namespace {

// `source` is not owned: GuestSource enters itself here and clears the pointer in its destructor.
// A serial of 0 means no session.
struct Entry {
  GuestSource* source = nullptr;
  std::uint64_t serial = 0;
  std::uint64_t frames = 0;
  std::uint64_t audioFrames = 0;
};

std::mutex& registryLock() {
  static std::mutex lock;
  return lock;
}

std::map<std::string, Entry>& entries() {
  static std::map<std::string, Entry> map;
  return map;
}

// Black in video range, shared by every idle input.
std::shared_ptr<const VideoFrame> idlePicture() {
  static const std::shared_ptr<const VideoFrame> picture = [] {
    // NV12 takes 1280 * 720 = 921600 luma bytes, set to 16 below, and 460800 interleaved chroma
    // bytes that stay at the neutral 128.
    auto pixels = std::make_shared<std::vector<std::uint8_t>>(1280 * 720 * 3 / 2, 128);
    std::memset(pixels->data(), 16, 1280 * 720);
    auto f = std::make_shared<VideoFrame>();
    f->format = PixFmt::Nv12;
    f->width = 1280;
    f->height = 720;
    f->data[0] = pixels->data();
    f->data[1] = pixels->data() + 1280 * 720;
    f->stride[0] = f->stride[1] = 1280;
    f->owner = pixels;
    f->fullRange = false;
    f->matrix = 709;
    return std::shared_ptr<const VideoFrame>(std::move(f));
  }();
  return picture;
}

const std::vector<float>& silence() {
  static const std::vector<float> block(3840, 0.0f);
  return block;
}

}  // namespace

namespace delivery {

// A nonzero serial binds a session and restarts the counters. Zero unbinds it: with `keep` the
// last picture stays, otherwise the source goes idle, or the entry is erased when it has no
// source.
void setActive(const std::string& inputKey, std::uint64_t serial, bool keep) {
  std::lock_guard lock(registryLock());
  Entry& entry = entries()[inputKey];
  entry.serial = serial;
  if (serial != 0) {
    entry.frames = entry.audioFrames = 0;
    return;
  }
  if (keep) return;
  if (entry.source)
    entry.source->showIdle();
  else
    entries().erase(inputKey);
}

void frame(const std::string& inputKey, std::uint64_t serial,
           std::shared_ptr<const VideoFrame> frame) {
  std::lock_guard lock(registryLock());
  const auto it = entries().find(inputKey);
  // Serial 0 is refused explicitly because an unbound entry also holds 0 and would match. The lock
  // is held through deliverFrame(), so ~GuestSource() has to wait for it.
  if (it == entries().end() || serial == 0 || serial != it->second.serial) return;
  ++it->second.frames;
  if (it->second.source) it->second.source->deliverFrame(std::move(frame));
}

void audio(const std::string& inputKey, std::uint64_t serial, const float* samples,
           std::size_t frames) {
  std::lock_guard lock(registryLock());
  const auto it = entries().find(inputKey);
  if (it == entries().end() || serial == 0 || serial != it->second.serial) return;
  it->second.audioFrames += frames;
  if (it->second.source) it->second.source->deliverAudio(samples, frames);
}

void stats(const std::string& inputKey, std::uint64_t& frames, std::uint64_t& audioFrames) {
  std::lock_guard lock(registryLock());
  const auto it = entries().find(inputKey);
  frames = it == entries().end() ? 0 : it->second.frames;
  audioFrames = it == entries().end() ? 0 : it->second.audioFrames;
}

}  // namespace delivery

std::function<std::int64_t()>& GuestSource::clock() {
  static std::function<std::int64_t()> now = [] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  };
  return now;
}

GuestSource::GuestSource(const InputState& input) : Source(input) {
  ensureAudioRing(2, 48000);
  readFormat(input, configuredWidth_, configuredHeight_, configuredFps_);
  std::shared_ptr<const VideoFrame> idle = idlePicture();
  // Published before the source is registered; the other way round, the black picture could
  // replace a live session's first frame.
  publish(std::move(idle));
  std::lock_guard lock(registryLock());
  // A session already bound to the input feeds the rebuilt source at once.
  entries()[key].source = this;
}

GuestSource::~GuestSource() {
  std::lock_guard lock(registryLock());
  const auto it = entries().find(key);
  // A rebuilt source may have registered under the same key before the old one goes, and its entry
  // must stay.
  if (it == entries().end() || it->second.source != this) return;
  it->second.source = nullptr;
  if (it->second.serial == 0) entries().erase(it);
}

void GuestSource::readFormat(const InputState& input, int& width, int& height, double& fps) const {
  width = 1280;
  height = 720;
  fps = 30;
  const auto& call = input.source.call;
  if (!call) return;
  int w = 0, h = 0;
  if (std::sscanf(call->guestResolution.c_str(), "%dx%d", &w, &h) == 2 && w > 0 && h > 0) {
    width = w;
    height = h;
  }
  if (call->guestFps > 0) fps = call->guestFps;
}

// start(), apply() and the delivery functions get here with the registry lock held. The mutex is
// not recursive, so an onInfo handler must not call any of them.
void GuestSource::report(int width, int height, double fps) {
  if (!onInfo) return;
  SourceInfo info;
  info.width = width;
  info.height = height;
  info.fps = fps;
  onInfo(info);
}

void GuestSource::reportIdle() {
  reportedWidth_ = configuredWidth_;
  reportedHeight_ = configuredHeight_;
  reportedFps_ = configuredFps_;
  report(configuredWidth_, configuredHeight_, configuredFps_);
}

void GuestSource::start() {
  std::lock_guard lock(registryLock());
  if (!active_) reportIdle();
}

void GuestSource::apply(const InputState& input) {
  std::lock_guard lock(registryLock());
  int width = 0, height = 0;
  double fps = 0;
  readFormat(input, width, height, fps);
  if (width == configuredWidth_ && height == configuredHeight_ && fps == configuredFps_) return;
  configuredWidth_ = width;
  configuredHeight_ = height;
  configuredFps_ = fps;
  // During a call the new format is only stored; showIdle() reports it afterwards.
  if (!active_) reportIdle();
}

// Twenty arrivals over 633 ms give 19 * 1000 / 633 = 30.02, which snaps to 30, the nearest listed
// rate within 4 %. A rate of 27 is near none and is only rounded. 0 means not known yet.
double measuredRate(const std::deque<std::int64_t>& arrivalsMs, std::int64_t nowMs) {
  if (arrivalsMs.size() < 20 || arrivalsMs.front() >= nowMs) return 0;
  const double rate =
      (arrivalsMs.size() - 1) * 1000.0 / static_cast<double>(nowMs - arrivalsMs.front());
  if (rate <= 0) return 0;
  double kept = 0, keptDistance = 0;
  for (const double candidate : {23.976, 24.0, 25.0, 29.97, 30.0, 48.0, 50.0, 59.94, 60.0}) {
    const double distance = std::abs(rate - candidate);
    if (distance / candidate < 0.04 && (kept == 0 || distance < keptDistance)) {
      kept = candidate;
      keptDistance = distance;
    }
  }
  return kept > 0 ? kept : std::round(rate);
}

void GuestSource::deliverFrame(std::shared_ptr<const VideoFrame> frame) {
  if (!frame) return;
  if (!active_) {
    active_ = true;
    // Forces a report once the rate is known, even if it equals the configured one.
    reportedFps_ = 0;
  }
  const int width = frame->width, height = frame->height;
  const bool sizeChanged = width != reportedWidth_ || height != reportedHeight_;
  publish(std::move(frame));
  const std::int64_t now = clock()();
  arrivals_.push_back(now);
  while (arrivals_.size() > 2 && now - arrivals_.front() > 2000) arrivals_.pop_front();
  const double rate = measuredRate(arrivals_, now);
  // A changed rate waits until more than a second after the last report; a changed size is
  // reported at once.
  const bool rateChanged =
      rate > 0 && std::abs(rate - reportedFps_) > 0.01 && now - lastReportMs_ > 1000;
  if (!sizeChanged && !rateChanged) return;
  reportedWidth_ = width;
  reportedHeight_ = height;
  if (rate > 0) reportedFps_ = rate;
  lastReportMs_ = now;
  report(width, height, rate > 0 ? rate : reportedFps_ > 0 ? reportedFps_ : configuredFps_);
}

void GuestSource::deliverAudio(const float* samples, std::size_t frames) {
  const std::shared_ptr<AudioRing> ring = audioRing.load();
  if (!ring) return;
  // A ring that ran nearly dry gets 40 ms of silence first, so the mixer
  // does not run out again at the next packet's jitter.
  if (ring->queued() < 480) {
    // With 300 frames queued this asks for 1620, bringing the queue to 1920, unless the ring has
    // less room.
    const std::size_t want = std::min<std::size_t>(1920 - ring->queued(), ring->free());
    ring->write(silence().data(), std::min<std::size_t>(want, silence().size() / 2));
  }
  ring->write(samples, frames);
}

void GuestSource::showIdle() {
  std::shared_ptr<const VideoFrame> idle = idlePicture();
  publish(std::move(idle));
  active_ = false;
  // Arrivals left from the old call could make the pause before the next one count as a low frame
  // rate.
  arrivals_.clear();
  reportIdle();
}

}  // namespace brv::call
