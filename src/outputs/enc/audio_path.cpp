/*
 * Turns tap sound into encoded packets for one or more tracks that share one interleaved float
 * buffer. The order is open, align, repeated pump calls, then flush; until align has set the
 * origin, pump throws the sound away. Positions count 48 kHz frames: audioIn_ is how far the input
 * has got since the origin, audioPts_ how far the encoded side has. Microseconds become frames by
 * * 48 / 1000, so 20000 us is 960 frames.
 */
#include "outputs/enc/audio_path.h"

#include <algorithm>
#include <cmath>

#include "outputs/enc/clock.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
}

namespace brv::enc {

namespace {

constexpr int kRate = 48000;
constexpr std::int64_t kChunk = 4800;
// Samples (20 ms) the gap filling leaves for the tap to deliver.
constexpr std::int64_t kSlack = 960;

// The first preferred format the encoder lists wins. An encoder that lists none gets the first
// preference, and one that lists only others gets its own first format.
AVSampleFormat pickSampleFormat(const AVCodec* codec, bool aac) {
  const std::vector<AVSampleFormat> prefs =
      aac ? std::vector<AVSampleFormat>{AV_SAMPLE_FMT_FLTP, AV_SAMPLE_FMT_FLT, AV_SAMPLE_FMT_S16}
          : std::vector<AVSampleFormat>{AV_SAMPLE_FMT_S16, AV_SAMPLE_FMT_S16P, AV_SAMPLE_FMT_FLTP, AV_SAMPLE_FMT_FLT};
  if (!codec->sample_fmts) return aac ? AV_SAMPLE_FMT_FLTP : AV_SAMPLE_FMT_S16;
  for (AVSampleFormat want : prefs)
    for (const AVSampleFormat* p = codec->sample_fmts; *p != AV_SAMPLE_FMT_NONE; ++p)
      if (*p == want) return want;
  return codec->sample_fmts[0];
}

template <typename T>
T scaled(float v, double full) {
  // The clamp keeps loud sound from overflowing the integer type: 1.5 becomes 32767 in 16 bits,
  // and 0.5 becomes 16384. Float formats do not pass through here and keep values beyond 1.
  const double c = std::clamp(static_cast<double>(v), -1.0, 1.0);
  return static_cast<T>(roundHalfAway(c * full));
}

}  // namespace

AudioPath::AudioPath(const AudioSpec& setup, std::shared_ptr<TapReader> tap, Dispatch dispatch)
    : setup_(setup), ch_(std::max(1, setup.channels)), tap_(std::move(tap)), dispatch_(std::move(dispatch)) {}

AudioPath::~AudioPath() { close(); }

void AudioPath::close() {
  // The cleared list makes a second close, such as the destructor's, do nothing, and makes pump
  // return at once.
  for (auto& t : tracks_) avcodec_free_context(&t.codec);
  tracks_.clear();
}

bool AudioPath::open(bool videoEnabled, bool globalHeader, std::string* error) {
  const AVCodec* codec = avcodec_find_encoder_by_name(setup_.codec.c_str());
  if (!codec && setup_.codec == "aac") codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
  if (!codec) {
    *error = "Audio encoder " + setup_.codec + " is not available";
    return false;
  }
  std::vector<std::pair<int, int>> layout;
  // Layout 1 is one stereo mix of all channels, layout 0 one stereo track per channel pair,
  // anything else one track with every channel. Six channels in layout 0 give tracks that start at
  // channels 0, 2 and 4.
  if (setup_.layout == 1) {
    layout.push_back({0, 2});
  } else if (setup_.layout == 0) {
    const int pairs = std::max(1, setup_.channels / 2);
    for (int i = 0; i < pairs; ++i) layout.push_back({2 * i, 2});
  } else {
    layout.push_back({0, setup_.channels});
  }
  int stream = videoEnabled ? 1 : 0;
  for (auto [first, count] : layout) {
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    ctx->sample_rate = kRate;
    if (count == 2)
      av_channel_layout_from_mask(&ctx->ch_layout, AV_CH_LAYOUT_STEREO);
    else
      av_channel_layout_default(&ctx->ch_layout, count);
    ctx->sample_fmt = pickSampleFormat(codec, setup_.codec == "aac");
    if (setup_.bitrateKbps > 0) ctx->bit_rate = static_cast<std::int64_t>(setup_.bitrateKbps) * 1000;
    ctx->time_base = AVRational{1, kRate};
    if (globalHeader) ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    const int r = avcodec_open2(ctx, codec, nullptr);
    // Tracks opened before the failing one stay in tracks_ and are freed by close().
    if (r < 0) {
      *error = "Unable to open the " + setup_.codec + " audio encoder: " + averr(r);
      avcodec_free_context(&ctx);
      return false;
    }
    tracks_.push_back(Track{ctx, stream++, first, count});
  }
  const AVCodecContext* firstCtx = tracks_.front().codec;
  // All tracks use the same encoder, so the first one's frame size serves for all. An encoder
  // without a fixed size gets 1024.
  frameSize_ = (firstCtx->frame_size >= 1 && !(codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE))
                   ? firstCtx->frame_size
                   : 1024;
  smallLastFrame_ = (codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME) != 0;
  encoderName_ = codec->name;
  return true;
}

void AudioPath::align(std::int64_t t0, std::int64_t t0Wall) {
  originSet_ = true;
  t0Wall_ = t0Wall;
  if (tap_) tap_->discard();
  buffer_.clear();
  skip_ = 0;
  owed_ = 0;
  // A positive n is silence put before the sound, a negative one is sound to leave out. With a
  // delay of 100 ms and a first picture captured 20 ms before t0Wall, n is 4800 + 960 = 5760
  // frames of silence. This lead is not counted in audioIn_.
  const std::int64_t n = roundHalfAway(setup_.delayMs * 48) + (t0Wall - t0) * 48 / 1000;
  if (n >= 1)
    buffer_.assign(static_cast<size_t>(n * ch_), 0.0f);
  else
    skip_ = -n;
}

void AudioPath::pump(std::int64_t now, bool final, std::int64_t endUs) {
  if (tracks_.empty() || !tap_) return;
  if (!originSet_) {
    tap_->discard();
    return;
  }
  std::int64_t avail = tap_->available();
  // A tap that fell behind and then caught up (a starved mixer delivering
  // its missed blocks back to back) hands over sound for time the gap
  // filling already gave silence. Appended after it, that sound would put
  // everything after it late by the silence, and the file's sound would
  // outlast its pictures. When the tap holds more than the slack beyond
  // the wall clock (a tap is ahead by a mixer block at most), what lies
  // beyond it is dropped, oldest first, up to the silence inserted.
  if (owed_ > 0) {
    // With audioIn_ at 48000, 9600 frames in the tap and one second gone by, the tap is 9600
    // ahead; if 5000 are owed, 5000 are dropped. audioIn_ does not move, since it already counted
    // that time when the silence went in.
    const std::int64_t ahead = audioIn_ + avail - (now - t0Wall_) * 48 / 1000;
    if (const std::int64_t late = std::min({owed_, ahead, avail}); ahead > kSlack && late > 0) {
      dropFromTap(late);
      owed_ -= late;
      avail -= late;
    }
  }
  if (endUs != INT64_MIN)
    avail = std::clamp<std::int64_t>((endUs - t0Wall_) * 48 / 1000 - audioIn_, 0, avail);
  if (!final && endUs == INT64_MIN) {
    // The silence goes in before the waiting sound is read, so that sound lands near the present.
    // With 48000 frames elapsed, audioIn_ at 40000 and 1000 waiting, the gap is 7000: 6040 silent
    // frames are inserted, and after the read audioIn_ is 47040, the slack short of now. Gaps up
    // to 4800 frames (100 ms) are left for the tap to catch up.
    const std::int64_t gap = (now - t0Wall_) * 48 / 1000 - audioIn_ - avail;
    if (gap > 4800) {
      buffer_.insert(buffer_.end(), static_cast<size_t>((gap - kSlack) * ch_), 0.0f);
      audioIn_ += gap - kSlack;
      owed_ += gap - kSlack;
    }
  }
  scratch_.resize(static_cast<size_t>(kChunk * ch_));
  while (avail > 0) {
    // The tap is asked again each round, and a read without progress ends the loop instead of
    // spinning.
    const std::int64_t want = std::min({avail, kChunk, tap_->available()});
    if (want <= 0) break;
    const std::int64_t l = tap_->read(scratch_.data(), want);
    if (l <= 0) break;
    // Skipped frames are not buffered but still count in audioIn_, because their time has passed.
    // With skip_ at 1000 and 4800 read, 3800 are appended and audioIn_ grows by 4800.
    const std::int64_t s = std::min(l, skip_);
    skip_ -= s;
    if (setup_.gain != 1.0f)
      for (std::int64_t i = s * ch_; i < l * ch_; ++i) scratch_[static_cast<size_t>(i)] *= setup_.gain;
    buffer_.insert(buffer_.end(), scratch_.begin() + s * ch_, scratch_.begin() + l * ch_);
    audioIn_ += l;
    avail -= l;
  }
  if (final && endUs != INT64_MIN) {
    std::int64_t missing = (endUs - t0Wall_) * 48 / 1000 - audioIn_;
    // A skip not yet used up covers missing time first, since that sound would have been left out
    // anyway: 2000 missing with 500 to skip gives 1500 silent frames.
    const std::int64_t s = std::clamp<std::int64_t>(skip_, 0, std::max<std::int64_t>(missing, 0));
    skip_ -= s;
    audioIn_ += s;
    missing -= s;
    if (missing > 0) {
      buffer_.insert(buffer_.end(), static_cast<size_t>(missing * ch_), 0.0f);
      audioIn_ += missing;
    }
  }
  encodeFrames(final);
}

void AudioPath::dropFromTap(std::int64_t frames) {
  // pump calls this before it sizes scratch_ itself.
  scratch_.resize(static_cast<size_t>(kChunk * ch_));
  while (frames > 0) {
    const std::int64_t l = tap_->read(scratch_.data(), std::min(frames, kChunk));
    if (l <= 0) break;
    frames -= l;
  }
}

// Writes the first m buffered frames in the encoder's sample format and fills the rest of the
// frame with silence.
void AudioPath::fillFrame(const Track& track, AVFrame* frame, int m) const {
  const auto fmt = static_cast<AVSampleFormat>(frame->format);
  const bool planar = av_sample_fmt_is_planar(fmt);
  const int tc = track.channels;
  for (int i = 0; i < frame->nb_samples; ++i) {
    for (int j = 0; j < tc; ++j) {
      float v = 0;
      if (i < m) {
        const float* row = &buffer_[static_cast<size_t>(i) * ch_];
        if (setup_.layout == 1) {
          // Even channels add up on the left and odd ones on the right, without scaling the sum.
          // With an odd channel count the last channel goes to both sides, so mono sound is heard
          // on both.
          for (int k = 0; k < ch_; k += 2) v += row[std::min(k + j, ch_ - 1)];
        } else {
          const int c = track.firstChannel + j;
          v = c < ch_ ? row[c] : 0.0f;
        }
      }
      const int plane = planar ? j : 0;
      // Planar formats have one plane per channel; the others interleave all channels in plane 0.
      const int pos = planar ? i : i * tc + j;
      switch (fmt) {
        case AV_SAMPLE_FMT_S16:
        case AV_SAMPLE_FMT_S16P:
          reinterpret_cast<std::int16_t*>(frame->extended_data[plane])[pos] = scaled<std::int16_t>(v, 32767.0);
          break;
        case AV_SAMPLE_FMT_S32:
        case AV_SAMPLE_FMT_S32P:
          reinterpret_cast<std::int32_t*>(frame->extended_data[plane])[pos] = scaled<std::int32_t>(v, 2147483647.0);
          break;
        case AV_SAMPLE_FMT_FLT:
        case AV_SAMPLE_FMT_FLTP:
          reinterpret_cast<float*>(frame->extended_data[plane])[pos] = v;
          break;
        default:
          break;
      }
    }
  }
}

void AudioPath::encodeFrames(bool final) {
  // With 1024-sample frames and 2500 buffered, two frames go out and 452 wait for the next pump.
  // On the final call those 452 become a last frame, short or padded to 1024.
  std::int64_t frames = static_cast<std::int64_t>(buffer_.size()) / ch_;
  while (frames >= 1) {
    if (!final && frames < frameSize_) break;
    const int m = static_cast<int>(std::min<std::int64_t>(frames, frameSize_));
    // The last frame of the stop holds only the sound there is when the
    // encoder allows: a full one would run up to a frame past the pictures.
    const int samples = m < frameSize_ && smallLastFrame_ ? m : frameSize_;
    for (auto& track : tracks_) {
      AVFrame* frame = av_frame_alloc();
      frame->nb_samples = samples;
      frame->format = track.codec->sample_fmt;
      frame->sample_rate = kRate;
      av_channel_layout_copy(&frame->ch_layout, &track.codec->ch_layout);
      if (av_frame_get_buffer(frame, 0) >= 0) {
        fillFrame(track, frame, m);
        frame->pts = audioPts_;
        send(track, frame);
      }
      av_frame_free(&frame);
    }
    // Frames leave the buffer only after every track has read them.
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(m) * ch_);
    // Advances by the encoded length, so padding in a last frame counts too.
    audioPts_ += samples;
    frames = static_cast<std::int64_t>(buffer_.size()) / ch_;
  }
}

void AudioPath::send(Track& track, AVFrame* frame) {
  AVPacket* pkt = av_packet_alloc();
  auto drain = [&] {
    while (avcodec_receive_packet(track.codec, pkt) >= 0) {
      dispatch_(pkt, track.streamIndex);
      // The packet is reused, so a receiver that needs the data after it returns must hold its own
      // reference.
      av_packet_unref(pkt);
    }
  };
  int r = avcodec_send_frame(track.codec, frame);
  // The encoder takes no input until its finished packets are read, so the same frame is offered
  // again after draining.
  if (r == AVERROR(EAGAIN)) {
    drain();
    avcodec_send_frame(track.codec, frame);
  }
  drain();
  av_packet_free(&pkt);
}

void AudioPath::flush() {
  // A null frame tells the encoder that the input has ended, so this belongs after the final pump.
  for (auto& t : tracks_) send(t, nullptr);
}

}  // namespace brv::enc
