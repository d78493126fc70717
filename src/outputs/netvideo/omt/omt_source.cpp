/*
 * Receives one OMT stream on its own thread and turns it into published video frames and 48 kHz
 * stereo sound. start launches run, which creates the receiver and passes each frame to onVideo or
 * onAudio; both check the header before they copy data. mutex_ guards receiver_, tally_ and
 * preview_, because the setters and statistics methods can be called while run is receiving. A
 * placeholder card is published before the first picture and when the library is missing.
 */
#include "outputs/netvideo/omt/omt_source.h"

#include <QDebug>
#include <QString>
#include <chrono>
#include <cmath>
#include <cstring>

#include "app/thread_role.h"
#include "engine/mix/audio_types.h"
#include "outputs/netvideo/common/frame_limits.h"
#include "outputs/netvideo/common/give_back_pictures.h"
#include "outputs/netvideo/common/placeholder_card.h"
#include "outputs/netvideo/common/readable_span.h"
#include "state/input_state.h"

namespace brv {

namespace {

std::int64_t nowUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Copies `rows` rows of `rowBytes` bytes, in one block when both strides are
// the packed row length.
void copyPlane(std::uint8_t* dst, std::int64_t dstStride, const std::uint8_t* src, std::int64_t srcStride,
               std::int64_t rowBytes, int rows) {
  if (dstStride == rowBytes && srcStride == rowBytes) {
    std::memcpy(dst, src, std::size_t(rowBytes) * std::size_t(rows));
    return;
  }
  for (int y = 0; y < rows; ++y)
    std::memcpy(dst + std::size_t(y) * std::size_t(dstStride), src + std::size_t(y) * std::size_t(srcStride),
                std::size_t(rowBytes));
}

}  // namespace

OmtSource::OmtSource(const InputState& input) : Source(input) {
  // The url serves only when deviceLabel is not set at all; a label that is set but empty leaves
  // the name empty, and start then does nothing.
  name_ = input.source.deviceLabel.value_or(input.source.url.value_or(""));
  quality_ = omt::qualityOf(input.source.omtQuality.value_or("Default"));
  if (!audioRing.load()) audioRing.store(std::make_shared<AudioRing>(2, 96000));
  if (name_.empty())
    placeholder("No source selected");
  else
    placeholder(QString("Connecting to %1\u2026").arg(escapedName(name_)));
}

OmtSource::~OmtSource() {
  stop_ = true;
  // The join comes first, because run may still be inside receive with this receiver.
  if (thread_.joinable()) thread_.join();
  {
    std::lock_guard lock(mutex_);
    if (receiver_) lib_->receive_destroy(receiver_);
    receiver_ = nullptr;
  }
  giveBackPictures(*feed);
}

void OmtSource::placeholder(const QString& text) { publishImage(placeholderCard("OMT", text, "#1E88E5")); }

void OmtSource::start() {
  if (name_.empty()) return;
  lib_ = omt::lib();
  if (!lib_) {
    const std::string text = omt::status().error;
    placeholder(QString::fromStdString(text));
    SourceInfo info;
    info.error = text;
    if (onInfo) onInfo(info);
    return;
  }
  thread_ = std::thread([this] {
    setThreadRole(ThreadRole::Interactive, 0);
    run();
  });
}

void OmtSource::run() {
  omt::receive_t receiver = lib_->receive_create(name_.c_str(), 7, 1, 0);
  if (!receiver) {
    SourceInfo info;
    info.error = "Unable to create OMT receiver";
    if (onInfo) onInfo(info);
    return;
  }
  {
    // The receiver is made visible and the stored settings are applied under one lock. A setter
    // called earlier only stored its value and one called later finds receiver_ set, so no setting
    // is lost in between.
    std::lock_guard lock(mutex_);
    receiver_ = receiver;
    connectedAt_ = nowUs();
    if (quality_ != 0) lib_->receive_setsuggestedquality(receiver, quality_);
    if (tally_ >= 0) {
      // Bit 0 is program and bit 1 preview, while the struct takes preview first: program alone is
      // 1 and gives {0, 1}.
      const omt::Tally t{(tally_ >> 1) & 1, tally_ & 1};
      lib_->receive_settally(receiver, &t);
    }
    if (preview_) lib_->receive_setflags(receiver, 1);
  }
  while (!stop_) {
    // The limited wait lets the loop look at stop_ again when nothing arrives. The mutex is not
    // held here, so setters and statistics need not wait for a frame.
    const omt::MediaFrame* frame = lib_->receive(receiver, omt::kTypeVideo | omt::kTypeAudio, 100);
    if (!frame) continue;
    if (frame->type == omt::kTypeAudio)
      onAudio(*frame);
    else if (frame->type == omt::kTypeVideo)
      onVideo(*frame);
  }
}

void OmtSource::refuse(const std::string& why) {
  // Each refused picture counts towards droppedFrames, but only the first is logged, so a bad
  // stream does not flood the log.
  refused_.fetch_add(1);
  if (!refusalLogged_.exchange(true))
    qWarning().noquote() << "OMT input" << QString::fromStdString(key) << "drops pictures:"
                         << QString::fromStdString(why);
}

void OmtSource::onVideo(const omt::MediaFrame& in) {
  if (!in.data || in.width < 1 || in.height < 1) return;
  const int w = in.width, h = in.height;
  const bool uyvy = in.codec == omt::kUyvy || in.codec == omt::kUyva;
  if (!uyvy && in.codec != omt::kBgra && in.codec != omt::kBgrx) return refuse("unsupported codec " + std::to_string(in.codec));
  const std::int64_t row = std::int64_t(w) * (uyvy ? 2 : 4);
  // A stride of zero or less is taken as tightly packed rows.
  const std::int64_t stride = in.stride > 0 ? in.stride : row;
  if (stride < row) return refuse("stride " + std::to_string(stride) + " shorter than a row");
  // UYVA carries an alpha plane of one byte per pixel after the colour rows. Packed 1920x1080 has
  // a stride of 3840 and needs 1080 * (1920 + 3840) = 6,220,800 bytes. Computed in 64 bits, as the
  // product can exceed int.
  const std::int64_t needed = in.codec == omt::kUyva ? std::int64_t(h) * (w + stride) : std::int64_t(h) * stride;
  if (std::string refusal = netin::pictureRefusal(w, h, needed); !refusal.empty())
    return refuse(refusal);
  if (std::int64_t(in.dataLength) < needed)
    return refuse("data length " + std::to_string(in.dataLength) + " short of " + std::to_string(needed));
  // Whatever length the runtime gave, a buffer that cannot be read as far
  // as the header says is never copied.
  if (!netin::readableSpan(in.data, needed))
    return refuse("the picture's data is shorter than its header says");

  // BGRA without the alpha flag and BGRX are both stored as Bgra and made opaque; the
  // premultiplied flag counts only together with the alpha flag.
  PixFmt format = PixFmt::Uyvy;
  bool opaque = false;
  if (in.codec == omt::kUyva)
    format = PixFmt::UyvyAlpha;
  else if (in.codec == omt::kBgra && (in.flags & omt::kFlagAlpha))
    format = (in.flags & omt::kFlagPremultiplied) ? PixFmt::BgraPremultiplied : PixFmt::Bgra;
  else if (!uyvy) {
    format = PixFmt::Bgra;
    opaque = true;
  }
  std::shared_ptr<VideoFrame> f = VideoFrame::allocate(format, w, h);
  if (!f) return refuse("no frame of " + std::to_string(w) + "x" + std::to_string(h));
  const auto* src = static_cast<const std::uint8_t*>(in.data);
  copyPlane(f->data[0], f->stride[0], src, stride, row, h);
  // The alpha plane starts right after h rows of stride bytes, and its own rows are packed.
  if (format == PixFmt::UyvyAlpha) copyPlane(f->data[1], f->stride[1], src + stride * h, w, w, h);
  if (opaque)
    for (int y = 0; y < h; ++y) {
      // Bgra has an alpha byte, so whatever the sender left there would otherwise act as
      // transparency.
      std::uint8_t* p = f->data[0] + std::size_t(y) * std::size_t(f->stride[0]);
      for (int x = 0; x < w; ++x) p[x * 4 + 3] = 255;
    }
  f->fullRange = false;
  // Any other colour space value is replaced by a choice on height: 576 rows give 601, 720 rows
  // give 709.
  f->matrix = in.colourSpace == 601 || in.colourSpace == 709 ? in.colourSpace : (h < 720 ? 601 : 709);
  // Converts 100 ns units to microseconds; a timestamp below 1 is replaced by the local time of
  // arrival.
  f->timeUs = in.timestamp >= 1 ? in.timestamp / 10 : nowUs();
  const double rate = in.frameRateD >= 1 ? double(in.frameRateN) / in.frameRateD : 0;
  publish(std::move(f));
  // Reported only on a change. The tolerance ignores rounding but still tells 30000/1001 (29.97)
  // from 30.
  if (w != lastWidth_ || h != lastHeight_ || std::abs(rate - lastRate_) > 0.01) {
    lastWidth_ = w;
    lastHeight_ = h;
    lastRate_ = rate;
    SourceInfo info;
    info.width = w;
    info.height = h;
    info.fps = rate;
    info.clearError = true;
    if (soundSeen_) info.hasAudio = true;
    if (onInfo) onInfo(info);
  }
}

void OmtSource::onAudio(const omt::MediaFrame& in) {
  std::shared_ptr<AudioRing> ring = audioRing.load();
  if (in.codec != omt::kFpa1 || !in.data || in.samplesPerChannel <= 0 || in.channels <= 0 || !ring) return;
  if (std::string refusal = netin::soundRefusal(in.sampleRate, in.channels, in.samplesPerChannel);
      !refusal.empty()) {
    if (!soundRefusalLogged_.exchange(true))
      qWarning().noquote() << "OMT input" << QString::fromStdString(key)
                           << "drops sound:" << QString::fromStdString(refusal);
    return;
  }
  const int n = in.samplesPerChannel;
  // Planar samples: no more than the data holds.
  if (std::int64_t(in.dataLength) < std::int64_t(n) * std::min(in.channels, 2) * 4) return;
  const auto* left = static_cast<const float*>(in.data);
  // Channel planes follow each other, n floats each; mono feeds both sides, and channels past the
  // second are ignored.
  const float* right = in.channels > 1 ? left + n : left;
  stereo_.resize(std::size_t(n) * 2);
  for (int i = 0; i < n; ++i) {
    stereo_[std::size_t(i) * 2] = left[i];
    stereo_[std::size_t(i) * 2 + 1] = right[i];
  }
  resampleTo48k(resampler_, stereo_.data(), n, in.sampleRate, resampled_);
  // The resampled data is interleaved stereo, so half its size is the count per channel; a ring
  // with another channel count gets nothing.
  if (ring->channels() == 2) ring->write(resampled_.data(), resampled_.size() / 2);
  if (!soundSeen_) {
    soundSeen_ = true;
    SourceInfo info;
    info.hasAudio = true;
    info.clearError = true;
    // The picture's figures are repeated when known, as onVideo repeats hasAudio, so the order in
    // which sound and picture arrive does not matter.
    if (lastWidth_ > 0) {
      info.width = lastWidth_;
      info.height = lastHeight_;
      info.fps = lastRate_;
    }
    if (onInfo) onInfo(info);
  }
}

void OmtSource::setTally(bool program, bool preview) {
  const int value = int(program) + 2 * int(preview);
  std::lock_guard lock(mutex_);
  // refreshTally calls this on every timer tick, so unchanged values stop here. Before run has a
  // receiver, the value is only stored.
  if (value == tally_) return;
  tally_ = value;
  if (!receiver_) return;
  const omt::Tally t{preview ? 1 : 0, program ? 1 : 0};
  lib_->receive_settally(receiver_, &t);
}

void OmtSource::setPreview(bool on) {
  std::lock_guard lock(mutex_);
  preview_ = on;
  if (receiver_) lib_->receive_setflags(receiver_, on ? 1 : 0);
}

std::int64_t OmtSource::droppedFrames() const {
  const std::int64_t refused = refused_.load();
  std::lock_guard lock(mutex_);
  // Without a receiver or the statistics function, refused pictures are the only count; -1 then
  // stands for no figure.
  if (!receiver_ || !lib_ || !lib_->receive_getvideostatistics) return refused > 0 ? refused : -1;
  omt::Statistics s;
  lib_->receive_getvideostatistics(receiver_, &s);
  return s.framesDropped() + refused;
}

bool OmtSource::netStats(NetStats& out) const {
  std::lock_guard lock(mutex_);
  if (!receiver_ || !lib_ || !lib_->receive_getvideostatistics) return false;
  omt::Statistics s;
  lib_->receive_getvideostatistics(receiver_, &s);
  out.bytes = s.bytesReceived();
  // Counted from the creation of the receiver in run, not from the first picture.
  out.connectedMs = connectedAt_ ? double(nowUs() - connectedAt_) / 1000.0 : 0;
  return true;
}

}  // namespace brv
