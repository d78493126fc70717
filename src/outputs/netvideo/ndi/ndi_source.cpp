/*
 * Receives one NDI source and feeds its pictures and sound to the engine. The constructor shows a
 * card, start() creates the receiver and a capture thread, and run() passes each captured frame to
 * onVideo or onAudio. Pictures may be published without a copy, so the receiver sits in a shared
 * Handle that each such picture keeps alive. Tally, camera control and metadata go the other way,
 * directly through that handle, and do nothing on the wire before start() has succeeded.
 */
#include "outputs/netvideo/ndi/ndi_source.h"

#include <QDebug>
#include <algorithm>
#include <chrono>

#include "app/thread_role.h"
#include "engine/mix/audio_types.h"
#include "outputs/netvideo/common/frame_limits.h"
#include "outputs/netvideo/common/give_back_pictures.h"
#include "outputs/netvideo/common/placeholder_card.h"
#include "outputs/netvideo/ndi/ndi_discovery.h"
#include "outputs/netvideo/ndi/ndi_frame_map.h"
#include "state/input_state.h"

namespace brv {

namespace {

// What a published zero-copy frame holds: the receiver and the runtime's
// record, freed once when the last reference goes.
struct HeldVideo {
  std::shared_ptr<NdiSource::Handle> handle;
  ndi::video_frame_v2_t record;
  ~HeldVideo() {
    // Runs before the members are destroyed, so the receiver still exists when its buffer is
    // freed, even if this is the last holder of the handle.
    if (handle && handle->lib) handle->lib->recv_free_video_v2(handle->recv, &record);
  }
};

}  // namespace

// Runs when neither the source nor a published picture refers to the receiver any more.
NdiSource::Handle::~Handle() {
  if (recv) lib->recv_destroy(recv);
}

// Makes no connection yet; the card is what viewers see until the first picture arrives. In
// audio-only mode the card says so, as the receiver asks for sound alone.
NdiSource::NdiSource(const InputState& input) : Source(input) {
  name_ = input.source.deviceLabel.value_or("");
  lowBandwidth_ = input.source.ndiLowBandwidth.value_or(false);
  audioOnly_ = input.source.ndiAudioOnly.value_or(false);
  // Two channels, as onAudio writes stereo and skips a ring with another channel count.
  audioRing.store(std::make_shared<AudioRing>(2, 96000));
  const QString name = escapedName(name_);
  if (name_.empty())
    placeholder("No source selected");
  else if (audioOnly_)
    placeholder(QString("Audio Only \u2014 %1").arg(name));
  else
    placeholder(QString("Connecting to %1\u2026").arg(name));
}

NdiSource::~NdiSource() {
  stop_ = true;
  // The capture call waits at most 100 ms, which bounds this join when nothing arrives. The thread
  // uses handle_, so it must end before the handle is let go.
  if (thread_.joinable()) thread_.join();
  giveBackPictures(*feed);
  handle_.reset();
}

void NdiSource::placeholder(const QString& text) {
  publishImage(placeholderCard("NDI", text, "#7B2FBE"));
}

// Every failure ends in fail(), which shows the reason on the card and reports it through onInfo;
// no thread runs then and handle_ stays null.
void NdiSource::start() {
  if (name_.empty()) return;
  const ndi::Lib* lib = ndi::lib();
  auto fail = [this](const std::string& text) {
    placeholder(QString::fromStdString(text));
    SourceInfo info;
    info.error = text;
    if (onInfo) onInfo(info);
  };
  if (!lib) return fail(ndi::status().error);
  // Kept in a local because the settings hold bare pointers into it and into name_ during the
  // create call. With no known address the pointer is null and the runtime looks the source up by
  // name.
  const std::string url = ndi::urlOf(name_);
  ndi::recv_create_v3_t settings;
  settings.source_to_connect_to.p_ndi_name = name_.c_str();
  settings.source_to_connect_to.p_url_address = url.empty() ? nullptr : url.c_str();
  settings.color_format = ndi::recv_color_format_uyvy_bgra;
  settings.bandwidth = audioOnly_      ? ndi::recv_bandwidth_audio_only
                       : lowBandwidth_ ? ndi::recv_bandwidth_lowest
                                       : ndi::recv_bandwidth_highest;
  settings.allow_video_fields = false;
  settings.p_ndi_recv_name = "Brivane";
  ndi::recv_instance_t recv = lib->recv_create_v3(&settings);
  if (!recv) return fail("Unable to create NDI receiver");
  handle_ = std::make_shared<Handle>();
  handle_->lib = lib;
  handle_->recv = recv;
  // Replays a tally that setTally stored before the receiver existed; a negative value means none
  // was set.
  if (tally_ >= 0) {
    const ndi::tally_t t{(tally_ & 1) != 0, (tally_ & 2) != 0};
    lib->recv_set_tally(recv, &t);
  }
  // Started after handle_ is filled in, because run() reads it at once.
  thread_ = std::thread([this] {
    setThreadRole(ThreadRole::Interactive, 0);
    run();
  });
}

// Exactly one record is filled per capture, chosen by the return value. Audio and metadata are
// freed here, but a video record is handed over to onVideo, which must see that it is freed.
void NdiSource::run() {
  const ndi::Lib* lib = handle_->lib;
  while (!stop_) {
    ndi::video_frame_v2_t video;
    ndi::audio_frame_v3_t audio;
    ndi::metadata_frame_t meta;
    switch (lib->recv_capture_v3(handle_->recv, &video, &audio, &meta, 100)) {
      case ndi::frame_type_video:
        onVideo(video);
        break;
      case ndi::frame_type_audio:
        onAudio(audio);
        lib->recv_free_audio_v3(handle_->recv, &audio);
        break;
      case ndi::frame_type_metadata:
        lib->recv_free_metadata(handle_->recv, &meta);
        break;
      case ndi::frame_type_error:
        // Keeps a receiver that reports errors without waiting from spinning the thread.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        break;
      default:
        break;
    }
  }
}

void NdiSource::drop(const std::string& why) {
  dropped_.fetch_add(1);
  // Each dropped picture is counted, but exchange lets just the first one write to the log, so a
  // steady fault does not flood it.
  if (!droppedLogged_.exchange(true))
    qWarning().noquote() << "NDI input" << QString::fromStdString(key) << "drops pictures:"
                         << QString::fromStdString(why);
}

void NdiSource::dropSound(const std::string& why) {
  if (!soundDropLogged_.exchange(true))
    qWarning().noquote() << "NDI input" << QString::fromStdString(key)
                         << "drops sound:" << QString::fromStdString(why);
}

// Wraps the runtime's record first, so every way out of this method frees it. The published frame
// keeps its own reference when it points into the runtime's buffer; otherwise the buffer goes back
// right away.
void NdiSource::onVideo(const ndi::video_frame_v2_t& in) {
  auto held = std::make_shared<HeldVideo>();
  held->handle = handle_;
  held->record = in;
  ndi::MappedFrame mapped = ndi::mapVideo(in, held);
  if (!mapped.frame || mapped.copied) held.reset();  // frees the runtime's buffer once
  if (!mapped.frame) {
    // A record without data is passed over quietly; one with data that could not be mapped counts
    // as dropped.
    if (in.p_data) drop(mapped.refusal);
    return;
  }
  VideoFrame& f = *mapped.frame;
  f.fullRange = false;
  // Chosen by height alone: 576 lines get 601, 720 and 1080 get 709.
  f.matrix = in.yres < 720 ? 601 : 709;
  f.timeUs = ndi::frameTimeUs(in.timestamp);
  const double rate = ndi::frameRate(in);
  const bool interlaced = in.frame_format_type == ndi::frame_format_type_interleaved;
  // The frame is moved away here, so f must be complete before this line and not used after it.
  publish(std::move(mapped.frame));
  // Reports the format only when it changes. The rate tolerance hides rounding noise but still
  // notices 29.97 becoming 30, a step of 0.03.
  if (in.xres != lastWidth_ || in.yres != lastHeight_ || std::abs(rate - lastRate_) > 0.01 ||
      interlaced != lastInterlaced_) {
    lastWidth_ = in.xres;
    lastHeight_ = in.yres;
    lastRate_ = rate;
    lastInterlaced_ = interlaced;
    SourceInfo info;
    info.width = in.xres;
    info.height = in.yres;
    info.fps = rate;
    info.interlaced = interlaced;
    // Keeps the sound flag in later reports, once onAudio has seen sound.
    if (audioSeen_) info.hasAudio = true;
    info.clearError = true;
    if (onInfo) onInfo(info);
  }
}

void NdiSource::onAudio(const ndi::audio_frame_v3_t& in) {
  std::shared_ptr<AudioRing> ring = audioRing.load();
  // Frames without data, samples or a ring, or not in planar float, are ignored without a log
  // line.
  if (!in.p_data || in.no_samples <= 0 || in.no_channels <= 0 || !ring || in.FourCC != ndi::kFltp) return;
  std::string refusal = netin::soundRefusal(in.sample_rate, in.no_channels, in.no_samples);
  // Samples are 4-byte floats, so 1600 of them need a stride of at least 6400 bytes. The 64-bit
  // product cannot overflow for a huge sample count.
  if (refusal.empty() && std::int64_t(in.channel_stride_in_bytes) < std::int64_t(in.no_samples) * 4)
    refusal = "channel stride " + std::to_string(in.channel_stride_in_bytes) +
              " shorter than its samples";
  if (!refusal.empty()) return dropSound(refusal);
  const int n = in.no_samples;
  const auto* left = reinterpret_cast<const float*>(in.p_data);
  // Mono is played on both sides; channels after the second are not used.
  const auto* right = in.no_channels > 1
                          ? reinterpret_cast<const float*>(in.p_data + in.channel_stride_in_bytes)
                          : left;
  interleave_.resize(std::size_t(n) * 2);
  for (int i = 0; i < n; ++i) {
    interleave_[std::size_t(i) * 2] = left[i];
    interleave_[std::size_t(i) * 2 + 1] = right[i];
  }
  // The ring is written in 48 kHz frames, hence the division by two channels below. The resampler
  // is a member, so it is the same object from block to block.
  resampleTo48k(resampler_, interleave_.data(), n, in.sample_rate, resampled_);
  if (ring->channels() == 2) ring->write(resampled_.data(), resampled_.size() / 2);
  if (!audioSeen_) {
    audioSeen_ = true;
    SourceInfo info;
    info.hasAudio = true;
    info.clearError = true;
    // Repeats the known picture format, so the report about sound carries it too.
    if (lastWidth_ > 0) {
      info.width = lastWidth_;
      info.height = lastHeight_;
      info.fps = lastRate_;
    }
    if (onInfo) onInfo(info);
  }
}

void NdiSource::setTally(bool program, bool preview) {
  // Packs both flags into one number: program 1, preview 2, both 3. It is stored even without a
  // receiver, so start() can send it.
  const int value = int(program) + 2 * int(preview);
  if (value == tally_) return;
  tally_ = value;
  if (!handle_) return;
  const ndi::tally_t t{program, preview};
  handle_->lib->recv_set_tally(handle_->recv, &t);
}

// False means the call was not handled: no receiver, no camera control, or an unknown name. A
// known name answers true even when its optional entry point is missing and nothing was sent.
bool NdiSource::ptz(const std::string& name, double speed) {
  if (!handle_) return false;
  const ndi::Lib* l = handle_->lib;
  ndi::recv_instance_t r = handle_->recv;
  if (!l->recv_ptz_is_supported || !l->recv_ptz_is_supported(r)) return false;
  // A speed of 0 becomes 0.05 and 3 becomes 1, so a move always moves; the stop commands pass a
  // literal 0 instead.
  const float s = float(std::clamp(speed, 0.05, 1.0));
  auto panTilt = [&](float pan, float tilt) {
    if (l->recv_ptz_pan_tilt_speed) l->recv_ptz_pan_tilt_speed(r, pan, tilt);
    return true;
  };
  auto one = [&](auto fn, float v) {
    if (fn) fn(r, v);
    return true;
  };
  // Positive pan is left and positive tilt is up: a speed of 0.5 sends (0.5, 0) for left and
  // (-0.5, -0.5) for down-right.
  if (name == "PTZMoveLeft") return panTilt(s, 0);
  if (name == "PTZMoveRight") return panTilt(-s, 0);
  if (name == "PTZMoveUp") return panTilt(0, s);
  if (name == "PTZMoveDown") return panTilt(0, -s);
  if (name == "PTZMoveUpLeft") return panTilt(s, s);
  if (name == "PTZMoveUpRight") return panTilt(-s, s);
  if (name == "PTZMoveDownLeft") return panTilt(s, -s);
  if (name == "PTZMoveDownRight") return panTilt(-s, -s);
  if (name == "PTZMoveStop") return panTilt(0, 0);
  if (name == "PTZZoomIn") return one(l->recv_ptz_zoom_speed, s);
  if (name == "PTZZoomOut") return one(l->recv_ptz_zoom_speed, -s);
  if (name == "PTZZoomStop") return one(l->recv_ptz_zoom_speed, 0);
  if (name == "PTZFocusNear") return one(l->recv_ptz_focus_speed, s);
  if (name == "PTZFocusFar") return one(l->recv_ptz_focus_speed, -s);
  if (name == "PTZFocusStop" || name == "PTZFocusManual") return one(l->recv_ptz_focus_speed, 0);
  if (name == "PTZFocusAuto") {
    if (l->recv_ptz_auto_focus) l->recv_ptz_auto_focus(r);
    return true;
  }
  // Uses absolute positions, not speeds, and each axis is skipped on its own if the runtime lacks
  // its entry point.
  if (name == "PTZHome") {
    if (l->recv_ptz_pan_tilt) l->recv_ptz_pan_tilt(r, 0, 0);
    if (l->recv_ptz_zoom) l->recv_ptz_zoom(r, 0);
    return true;
  }
  return false;
}

bool NdiSource::sendMetadata(const std::string& text) {
  if (!handle_ || !handle_->lib->recv_send_metadata) return false;
  std::string copy = text;
  ndi::metadata_frame_t frame;
  // The length counts the closing null, so a text of 4 characters is sent as 5. The copy gives the
  // record a writable buffer that lasts for the call.
  frame.length = std::int32_t(copy.size() + 1);
  frame.timecode = ndi::send_timecode_synthesize;
  frame.p_data = copy.data();
  return handle_->lib->recv_send_metadata(handle_->recv, &frame);
}

}  // namespace brv
