/*
 * Publishes one NDI source, with pictures and sound sent from separate threads. Pushed frames pass
 * through a queue to NdiSender::run, which checks them, converts alpha if asked and sends them.
 * AudioFeed polls an engine tap and gives planar blocks to a callback that sends them on the same
 * NDI instance. Both threads must therefore have ended before that instance is destroyed.
 */
#include "outputs/netvideo/ndi/ndi_sender.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "app/thread_role.h"
#include "engine/audio_engine.h"
#include "engine/mix/audio_types.h"

namespace brv::ndi {

AudioFeed::AudioFeed(AudioEngine* engine, const std::string& source, float gain, Sink sink)
    : engine_(engine), gain_(gain), sink_(std::move(sink)) {
  // Without an engine or a tap no thread starts, and the feed simply stays silent.
  if (engine_) tap_ = engine_->addTap(source, netout::tapChannels(source));
  if (tap_) thread_ = std::thread([this] { run(); });
}

AudioFeed::~AudioFeed() {
  stop_ = true;
  // The thread reads the tap's ring and calls the sink, so it has to end before the tap is
  // removed.
  if (thread_.joinable()) thread_.join();
  if (tap_ && engine_) engine_->removeTap(tap_);
}

void AudioFeed::run() {
  AudioRing& ring = tap_->ring;
  const int channels = ring.channels();
  ring.drop(ring.queued());  // start from now
  std::vector<float> interleaved(std::size_t(4800) * channels), planar(interleaved.size());
  while (!stop_) {
    const std::size_t available = ring.queued();
    // Waits for 480 frames, 10 ms at 48 kHz, and takes at most 4800, 100 ms, which is what the
    // buffers hold.
    if (available < 480) {
      std::this_thread::sleep_for(std::chrono::milliseconds(4));
      continue;
    }
    // Channels are packed by the frames actually read. With 2 channels and n = 480, the second
    // channel starts at index 480, which matches the stride of n * 4 bytes the sender declares.
    const int n = int(ring.read(interleaved.data(), std::min<std::size_t>(available, 4800)));
    for (int c = 0; c < channels; ++c)
      for (int i = 0; i < n; ++i)
        planar[std::size_t(c) * n + i] = interleaved[std::size_t(i) * channels + c] * gain_;
    sink_(planar.data(), channels, n);
  }
}

namespace {

// min(255, c * 255 / a) for every alpha and colour value, made once.
const std::uint8_t* unpremultiplyTable() {
  static const std::vector<std::uint8_t> table = [] {
    std::vector<std::uint8_t> t(256 * 256);
    // Starts at 1 to avoid dividing by zero; row 0 stays zero. For example a = 128 and c = 64 give
    // 16320 / 128 = 127, while c = 200 would give 398 and is capped at 255.
    for (unsigned a = 1; a < 256; ++a)
      for (unsigned c = 0; c < 256; ++c) t[a * 256 + c] = std::uint8_t(std::min(255u, c * 255u / a));
    return t;
  }();
  return table.data();
}

}  // namespace

void unpremultiply(std::uint8_t* p, std::size_t pixels) {
  const std::uint8_t* table = unpremultiplyTable();
  for (std::size_t i = 0; i < pixels; ++i, p += 4) {
    const unsigned a = p[3];
    if (a == 0 || a == 255) continue;
    const std::uint8_t* row = table + a * 256;
    p[0] = row[p[0]];
    p[1] = row[p[1]];
    p[2] = row[p[2]];
  }
}

NdiSender::NdiSender(const Lib* lib, const netout::SenderPlan& plan, AudioEngine* audio)
    : lib_(lib), name_(plan.name), video_(plan.video) {
  send_create_t settings;
  settings.p_ndi_name = name_.c_str();
  settings.p_groups = nullptr;
  // With a video clock the runtime paces the send call to the declared frame rate, so the video
  // thread may block there.
  settings.clock_video = video_;
  settings.clock_audio = false;
  instance_ = lib_->send_create(&settings);
  // Leaves ok() false with no thread started, so the destructor has nothing to join or destroy.
  if (!instance_) return;
  if (!plan.audio.empty())
    audio_ = std::make_unique<AudioFeed>(audio, plan.audio, plan.gain, [this](const float* planar, int ch, int n) {
      audio_frame_v3_t f;
      f.sample_rate = 48000;
      f.no_channels = ch;
      f.no_samples = n;
      f.timecode = send_timecode_synthesize;
      f.FourCC = kFltp;
      f.p_data = reinterpret_cast<std::uint8_t*>(const_cast<float*>(planar));
      f.channel_stride_in_bytes = n * 4;
      f.timestamp = 0;
      lib_->send_send_audio_v3(instance_, &f);
    });
  // Started last, once the instance exists and the members run() uses are set.
  if (video_) thread_ = std::thread([this] { run(); });
}

NdiSender::~NdiSender() {
  stop_ = true;
  // Closing the queue goes before the join. The audio feed is then reset, which joins its thread,
  // and the instance is destroyed last because both threads send on it.
  queue_.close();
  if (thread_.joinable()) thread_.join();
  audio_.reset();
  if (instance_) lib_->send_destroy(instance_);
}

// Atomic, because the video thread reads them for each picture; a change applies from a following
// picture without restarting the sender.
void NdiSender::setVideoFormat(int rateN, int rateD, bool straightAlpha) {
  rateN_ = rateN;
  rateD_ = rateD;
  straight_ = straightAlpha;
}

void NdiSender::run() {
  setThreadRole(ThreadRole::Interactive, 0);
  netout::Frame frame;
  while (!stop_) {
    if (!queue_.pop(frame, 100)) continue;
    const bool uyvy = frame.format == CaptureFormat::Uyvy;
    const int stride = frame.width * (uyvy ? 2 : 4);
    // Guards the read the runtime makes through p_data. At 1920x1080, UYVY needs 3840 * 1080 =
    // 4147200 bytes and BGRA twice that; a shorter frame is skipped and not counted as sent.
    if (frame.width <= 0 || frame.height <= 0 || frame.data.size() < std::size_t(stride) * frame.height) continue;
    if (frame.format == CaptureFormat::Bgra && straight_)
      unpremultiply(frame.data.data(), std::size_t(frame.width) * frame.height);
    video_frame_v2_t v;
    v.xres = frame.width;
    v.yres = frame.height;
    v.FourCC = uyvy ? kUyvy : kBgra;
    v.frame_rate_N = rateN_;
    v.frame_rate_D = rateD_;
    v.picture_aspect_ratio = float(frame.width) / float(frame.height);
    v.frame_format_type = frame_format_type_progressive;
    v.timecode = send_timecode_synthesize;
    v.p_data = frame.data.data();
    v.line_stride_in_bytes = stride;
    v.p_metadata = nullptr;
    v.timestamp = 0;
    // This send is synchronous, so the frame's buffer can be reused by the next pop once it
    // returns.
    lib_->send_send_video_v2(instance_, &v);
    sent_.fetch_add(1);
  }
}

netout::SenderStats NdiSender::stats() const {
  netout::SenderStats s;
  if (!instance_) return s;
  s.frames = sent_.load();
  s.dropped = queue_.dropped();
  // The zero timeout makes this a query that does not wait; -1 means the runtime cannot count
  // connections.
  s.connections = lib_->send_get_no_connections ? lib_->send_get_no_connections(instance_, 0) : -1;
  return s;
}

bool ndiAvailable(std::string* error) {
  if (lib()) return true;
  if (error) *error = status().error;
  return false;
}

// Null means the runtime is unavailable. A failed send_create still yields an object, so the
// caller must also test ok().
std::unique_ptr<netout::Sender> makeNdiSender(const netout::SenderPlan& plan, std::string* error, AudioEngine* audio) {
  const Lib* l = lib();
  if (!l) {
    if (error) *error = status().error;
    return nullptr;
  }
  return std::make_unique<NdiSender>(l, plan, audio);
}

}  // namespace brv::ndi
