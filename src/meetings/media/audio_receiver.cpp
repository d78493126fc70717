/*
 * Decodes Opus from RTP packets on the caller's thread and converts the result to the one sample
 * format the callback takes. A packet passes the payload type check, the decoder and the
 * resampler, all under `configMutex_`, which also guards the codec map, the track link and
 * teardown. The callback runs under that mutex too, so it must not call back into the receiver's
 * locking methods. A separate helper builds a callback that writes to a source's audio ring.
 */
#include "meetings/media/audio_receiver.h"

#include <vector>

#include "engine/mix/audio_types.h"
#include "engine/sources/source.h"
#include "meetings/media/rtp.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace brv::media {

struct AudioReceiver::OpusState {
  AVCodecContext* ctx = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  SwrContext* swr = nullptr;
  int format = -1, rate = 0, channels = 0;
  std::vector<float> buffer;

  ~OpusState() {
    swr_free(&swr);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&ctx);
  }

  // Any failure leaves `ctx` null, which decode() tests before using the decoder. The attempt is
  // made once per receiver, since `stateMade_` is set whatever the outcome.
  void open() {
    packet = av_packet_alloc();
    frame = av_frame_alloc();
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_OPUS);
    if (!codec || !packet || !frame) return;
    ctx = avcodec_alloc_context3(codec);
    if (!ctx) return;
    ctx->sample_rate = 48000;
    av_channel_layout_default(&ctx->ch_layout, 2);
    if (avcodec_open2(ctx, codec, nullptr) < 0) avcodec_free_context(&ctx);
  }

  // Keeps the converter while the decoded format, rate and channel count stay the same, and
  // rebuilds it when one changes. The three values are recorded only after swr_init succeeds, and
  // a failed build leaves `swr` null, so the next frame tries again.
  bool resampler() {
    if (swr && frame->format == format && frame->sample_rate == rate && frame->ch_layout.nb_channels == channels)
      return true;
    swr_free(&swr);
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    if (swr_alloc_set_opts2(&swr, &stereo, AV_SAMPLE_FMT_FLT, 48000, &frame->ch_layout,
                            static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0, nullptr) < 0 ||
        swr_init(swr) < 0) {
      swr_free(&swr);
      return false;
    }
    format = frame->format;
    rate = frame->sample_rate;
    channels = frame->ch_layout.nb_channels;
    return true;
  }
};

AudioReceiver::AudioReceiver(std::string id_, Callback callback)
    : id(std::move(id_)), callback_(std::move(callback)) {}

AudioReceiver::~AudioReceiver() { stop(); }

std::shared_ptr<RecvFeedback> AudioReceiver::attachTrack(TrackLink link, CodecMap map) {
  // The feedback handler takes its copy of the map here, before the map is moved into the member
  // below.
  auto feedback = std::make_shared<RecvFeedback>(map, false);
  TrackLink old;
  {
    std::lock_guard lock(configMutex_);
    old = std::move(link_);
    link_ = std::move(link);
    map_ = std::move(map);
  }
  // Called after the lock is released, so a reset that waits for a running decode() cannot
  // deadlock on `configMutex_`. Exceptions are swallowed because the new link is already in place.
  if (old.resetCallbacks) {
    try {
      old.resetCallbacks();
    } catch (...) {
    }
  }
  return feedback;
}

void AudioReceiver::feedMode(CodecMap map) {
  std::lock_guard lock(configMutex_);
  map_ = std::move(map);
}

void AudioReceiver::decode(const std::uint8_t* data, std::size_t len) {
  std::lock_guard lock(configMutex_);
  // The fixed RTP header is 12 bytes, so anything shorter cannot be parsed.
  if (!data || len <= 11 || stopped_) return;
  const auto rtp = parseRtp(data, len);
  if (!rtp || !map_.codecs.count(rtp->payloadType) || rtp->payloadSize == 0) return;
  ++packets;
  if (!stateMade_) {
    state_ = std::make_unique<OpusState>();
    state_->open();
    stateMade_ = true;
  }
  OpusState* s = state_.get();
  if (!s || !s->ctx) return;
  av_packet_unref(s->packet);
  // av_new_packet adds the zeroed padding that FFmpeg's decoders may read past the payload, which
  // the caller's buffer need not have.
  if (av_new_packet(s->packet, static_cast<int>(rtp->payloadSize)) < 0) return;
  std::copy(data + rtp->payloadOffset, data + rtp->payloadOffset + rtp->payloadSize, s->packet->data);
  const int sent = avcodec_send_packet(s->ctx, s->packet);
  av_packet_unref(s->packet);
  if (sent < 0) return;
  while (avcodec_receive_frame(s->ctx, s->frame) == 0) {
    if (s->resampler()) {
      // This is an upper bound that includes samples held in the converter. A 960-frame input at
      // 48 kHz needs room for at least 1,920 floats; `got` then gives the frames really written.
      // The buffer is reused, so the samples are valid only during the callback.
      const int estimate = swr_get_out_samples(s->swr, s->frame->nb_samples);
      if (estimate > 0) {
        s->buffer.resize(2 * std::size_t(estimate));
        auto* out = reinterpret_cast<std::uint8_t*>(s->buffer.data());
        const int got = swr_convert(s->swr, &out, estimate, const_cast<const std::uint8_t**>(s->frame->extended_data),
                                    s->frame->nb_samples);
        if (got > 0 && callback_) callback_(id, s->buffer.data(), std::size_t(got));
      }
    }
    av_frame_unref(s->frame);
  }
}

// The flag is raised first, so a decode() still waiting for the lock returns without touching the
// state. Taking the lock again at the end waits out a decode in progress before the decoder is
// freed. Repeated calls return at once.
void AudioReceiver::stop() {
  if (stopped_.exchange(true)) return;
  TrackLink link;
  {
    std::lock_guard lock(configMutex_);
    link = std::move(link_);
  }
  if (link.resetCallbacks) {
    try {
      link.resetCallbacks();
    } catch (...) {
    }
  }
  std::lock_guard lock(configMutex_);
  state_.reset();
}

AudioReceiver::Callback ringWriter(Source& source) {
  source.ensureAudioRing(2, 96000);
  return [&source](const std::string&, const float* samples, std::size_t frames) {
    // The shared pointer keeps this ring alive for the whole write, even if the source replaces it
    // meanwhile. A missing or non-stereo ring is requested again first, because the samples are
    // interleaved pairs.
    std::shared_ptr<AudioRing> ring = source.audioRing.load();
    if (!ring || ring->channels() != 2) {
      source.ensureAudioRing(2, 96000);
      ring = source.audioRing.load();
    }
    if (ring) ring->write(samples, frames);
  };
}

}  // namespace brv::media
