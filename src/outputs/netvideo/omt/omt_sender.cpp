/*
 * Publishes pictures and sound through one library send handle. push queues frames, and the thread
 * started in the constructor pops them, fills in the library's frame header and sends sound in
 * between. Both kinds of timestamp count 100 ns steps from startedAt_, which puts picture and
 * sound on one time line. A sender whose handle could not be created starts no thread and reports
 * false from ok.
 */
#include "outputs/netvideo/omt/omt_sender.h"

#include <algorithm>
#include <chrono>

#include "app/thread_role.h"
#include "engine/audio_engine.h"
#include "engine/mix/audio_types.h"
#include "outputs/netvideo/ndi/ndi_sender.h"

namespace brv::omt {

namespace {

// Steady clock, so intervals stay right when the system time is changed.
std::int64_t nowUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

OmtSender::OmtSender(const Lib* lib, const netout::SenderPlan& plan, AudioEngine* audio)
    : lib_(lib), name_(plan.name), video_(plan.video), gain_(plan.gain), audio_(audio) {
  handle_ = lib_->send_create(name_.c_str(), qualityOf(plan.quality));
  if (!handle_) return;
  startedAt_ = nowUs();
  if (!plan.audio.empty() && audio_) {
    tap_ = audio_->addTap(plan.audio, netout::tapChannels(plan.audio));
    // Only sound from now on. The thread that reads the tap starts below.
    if (tap_) tap_->ring.drop(tap_->ring.queued());
  }
  thread_ = std::thread([this] { run(); });
}

OmtSender::~OmtSender() {
  stop_ = true;
  queue_.close();
  // The thread must end before the tap is removed and the handle destroyed, because run uses both.
  if (thread_.joinable()) thread_.join();
  if (tap_ && audio_) audio_->removeTap(tap_);
  if (handle_) lib_->send_destroy(handle_);
}

void OmtSender::setVideoFormat(int rateN, int rateD, bool straightAlpha) {
  // These are atomics, since the sender thread reads them for its pictures.
  rateN_ = rateN;
  rateD_ = rateD;
  straight_ = straightAlpha;
}

void OmtSender::run() {
  setThreadRole(ThreadRole::Interactive, 0);
  netout::Frame frame;
  while (!stop_) {
    if (!video_)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    else if (queue_.pop(frame, 5))
      sendPicture(frame);
    // Runs after each picture or wait, so a stalled video feed does not hold back the sound.
    sendSound();
  }
}

void OmtSender::sendPicture(netout::Frame& frame) {
  const bool uyvy = frame.format == CaptureFormat::Uyvy;
  const int stride = frame.width * (uyvy ? 2 : 4);
  // Empty or short buffers are dropped: 1920x1080 at 4 bytes a pixel needs 8,294,400 bytes.
  if (frame.width <= 0 || frame.height <= 0 || frame.data.size() < std::size_t(stride) * std::size_t(frame.height))
    return;
  MediaFrame f;
  f.type = kTypeVideo;
  f.timestamp = (frame.timeUs - startedAt_) * 10;
  if (uyvy) {
    f.codec = kUyvy;
  } else {
    f.codec = kBgra;
    // Premultiplied from the compositor; straight-alpha captures arrive
    // already un-premultiplied.
    const bool straight = straight_;
    if (straight && frame.format == CaptureFormat::Bgra)
      ndi::unpremultiply(frame.data.data(), std::size_t(frame.width) * std::size_t(frame.height));
    f.flags = straight ? kFlagAlpha : kFlagAlpha | kFlagPremultiplied;
  }
  f.width = frame.width;
  f.height = frame.height;
  f.stride = stride;
  f.frameRateN = rateN_;
  f.frameRateD = rateD_;
  f.aspect = float(frame.width) / float(frame.height);
  f.colourSpace = 709;
  f.data = frame.data.data();
  f.dataLength = stride * frame.height;
  lib_->send(handle_, &f);
}

void OmtSender::sendSound() {
  if (!tap_) return;
  AudioRing& ring = tap_->ring;
  const std::size_t waiting = ring.queued();
  // 480 samples are 10 ms at 48 kHz; less than that stays in the ring for a later round.
  if (waiting < 480) return;
  const int c = ring.channels();
  const std::size_t want = std::min<std::size_t>(waiting, 4800);
  interleaved_.resize(want * std::size_t(c));
  const int n = int(ring.read(interleaved_.data(), want));
  if (n <= 0) return;
  planar_.resize(std::size_t(n) * std::size_t(c));
  // Turns interleaved into planar samples and applies the gain: with two channels and n = 480, the
  // first right sample moves from index 1 to index 480.
  for (int k = 0; k < c; ++k)
    for (int i = 0; i < n; ++i)
      planar_[std::size_t(k) * std::size_t(n) + std::size_t(i)] = interleaved_[std::size_t(i) * std::size_t(c) + std::size_t(k)] * gain_;
  if (!audioStarted_) {
    audioStarted_ = true;
    // The first sample of this chunk is older than now by the chunk and the
    // sound still waiting behind it.
    const std::int64_t behind = std::int64_t(n) + std::int64_t(ring.queued());
    // With 480 samples read and none left waiting, 100,000 units (10 ms) are subtracted.
    audioBase_ = (nowUs() - startedAt_) * 10 - behind * 10'000'000 / 48'000;
  }
  MediaFrame f;
  f.type = kTypeAudio;
  // Derived from the count of samples sent, not from the clock, so chunks follow each other evenly
  // despite uneven wake-ups.
  f.timestamp = audioBase_ + audioSent_ * 10'000'000 / 48'000;
  f.codec = kFpa1;
  f.sampleRate = 48000;
  f.channels = c;
  f.samplesPerChannel = n;
  f.data = planar_.data();
  f.dataLength = c * n * 4;
  lib_->send(handle_, &f);
  audioSent_ += n;
}

netout::SenderStats OmtSender::stats() const {
  netout::SenderStats s;
  if (!handle_) return s;
  if (lib_->send_connections) s.connections = lib_->send_connections(handle_);
  if (!lib_->send_getvideostatistics) return s;
  Statistics st;
  lib_->send_getvideostatistics(handle_, &st);
  const std::int64_t now = nowUs();
  if (lastStatsAt_ != 0) {
    std::int64_t elapsed = now - lastStatsAt_;
    if (elapsed <= 1) elapsed = 1;
    // Bits per microsecond equal megabits per second: 1,250,000 bytes over 1,000,000 microseconds
    // give 10.
    s.mbps = double(st.bytesSent()) * 8.0 / double(elapsed);
  }
  lastStatsAt_ = now;
  s.frames = st.framesSent();
  // Adds the frames dropped by the sender's own queue to those the library reports.
  s.dropped = st.framesDropped() + queue_.dropped();
  return s;
}

bool omtAvailable(std::string* error) {
  if (lib()) return true;
  if (error) *error = status().error;
  return false;
}

std::unique_ptr<netout::Sender> makeSender(const netout::SenderPlan& plan, std::string* error, AudioEngine* audio) {
  const Lib* l = lib();
  if (!l) {
    if (error) *error = status().error;
    return nullptr;
  }
  // The object is returned even when send_create failed; ok tells the caller.
  return std::make_unique<OmtSender>(l, plan, audio);
}

}  // namespace brv::omt
