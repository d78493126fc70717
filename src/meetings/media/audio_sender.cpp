/*
 * Turns queued stereo samples into Opus packets and sends them over whichever track is attached.
 * push() fills the queue, and the thread started by the first attach() takes one encoder frame at
 * a time, encodes it and writes RTP. The queue and the link have separate mutexes, so encoding and
 * sending hold up neither push() nor a track change. stop() is final: a later attach() starts no
 * thread.
 */
#include "meetings/media/audio_sender.h"

#include <QDebug>
#include <algorithm>
#include <cmath>
#include <vector>

#include "meetings/media/clock.h"
#include "meetings/media/encoder_options.h"
#include "meetings/media/packetizer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/frame.h>
}

namespace brv::media {

struct AudioSender::Link {
  SendTrack track;
  std::unique_ptr<RtpWriter> writer;
};

// Setting a bit keeps the identifier from being zero: a random 0 becomes 2.
AudioSender::AudioSender() : ssrc(random32() | 2u) {}

AudioSender::~AudioSender() { stop(); }

void AudioSender::attach(SendTrack track, int payloadType) {
  auto link = std::make_shared<Link>();
  link->track = std::move(track);
  // Each link gets its own writer with a random first sequence number, while the SSRC stays the
  // same for the sender's lifetime.
  link->writer = std::make_unique<RtpWriter>(ssrc, payloadType, static_cast<std::uint16_t>(random32()), false);
  std::shared_ptr<Link> old;
  {
    std::lock_guard lock(trackMutex_);
    old = std::move(link_);
    link_ = std::move(link);
  }
  if (old && old->track.resetCallbacks) {
    try {
      old->track.resetCallbacks();
    } catch (...) {
    }
  }
  // Later attaches only swap the link; the running thread picks it up with its next frame.
  if (!thread_.joinable() && !stop_) thread_ = std::thread([this] { loop(); });
}

void AudioSender::push(const float* samples, std::size_t frames) {
  {
    std::lock_guard lock(queueMutex_);
    // The limits count floats, two per frame. The check comes before the insert: at 48,002 queued,
    // the newest 3,840 stay and the new samples are added to them.
    if (queue_.size() > 48000) queue_.erase(queue_.begin(), queue_.end() - 3840);
    queue_.insert(queue_.end(), samples, samples + 2 * frames);
  }
  queueCv_.notify_one();
}

std::size_t AudioSender::queued() {
  std::lock_guard lock(queueMutex_);
  return queue_.size();
}

// The thread is joined before the track's callbacks are reset, so no send is in progress by then.
// `sendRtp` must not call this, since it runs on the very thread being joined.
void AudioSender::stop() {
  if (stop_.exchange(true)) return;
  queueCv_.notify_all();
  if (thread_.joinable()) thread_.join();
  std::shared_ptr<Link> link;
  {
    std::lock_guard lock(trackMutex_);
    link = std::move(link_);
  }
  if (link && link->track.resetCallbacks) {
    try {
      link->track.resetCallbacks();
    } catch (...) {
    }
  }
}

void AudioSender::loop() {
  const char* kNoEncoder = "Media: no Opus encoder — the meeting does not hear Brivane";
  const AVCodec* codec = avcodec_find_encoder_by_name("libopus");
  const bool lib = codec != nullptr;
  if (!codec) codec = avcodec_find_encoder(AV_CODEC_ID_OPUS);
  if (!codec) {
    qWarning().noquote() << kNoEncoder;
    return;
  }
  AVCodecContext* ctx = avcodec_alloc_context3(codec);
  if (!ctx) return;
  ctx->sample_rate = 48000;
  av_channel_layout_default(&ctx->ch_layout, 2);
  ctx->bit_rate = 96000;
  // FFmpeg 5.1 lists the formats in sample_fmts.
  AVSampleFormat fmt = AV_SAMPLE_FMT_FLT;
  // Interleaved float is preferred because it matches the queue, then planar float, then 16-bit. A
  // list with only FLTP selects FLTP; a null list keeps FLT.
  if (const AVSampleFormat* f = codec->sample_fmts) {
    bool flt = false, fltp = false;
    for (; *f != AV_SAMPLE_FMT_NONE; ++f) {
      flt |= *f == AV_SAMPLE_FMT_FLT;
      fltp |= *f == AV_SAMPLE_FMT_FLTP;
    }
    fmt = flt ? AV_SAMPLE_FMT_FLT : fltp ? AV_SAMPLE_FMT_FLTP : AV_SAMPLE_FMT_S16;
  }
  ctx->sample_fmt = fmt;
  AVDictionary* dict = nullptr;
  if (lib) applyEncoderOptions(ctx, &dict, {{"application", "audio"}, {"frame_duration", "20"}});
  else ctx->strict_std_compliance = -2;
  const int rc = avcodec_open2(ctx, codec, &dict);
  // avcodec_open2 leaves the options it did not use in the dictionary, so it is freed on success
  // and failure alike.
  av_dict_free(&dict);
  if (rc < 0) {
    avcodec_free_context(&ctx);
    qWarning().noquote() << kNoEncoder;
    return;
  }
  // An encoder without a fixed frame size gets 960 samples per channel, which is 20 ms at 48 kHz.
  const int f = ctx->frame_size < 1 ? 960 : ctx->frame_size;
  AVFrame* frame = av_frame_alloc();
  AVPacket* packet = av_packet_alloc();
  std::vector<float> work(2 * std::size_t(f));
  if (frame) {
    frame->format = fmt;
    frame->nb_samples = f;
    frame->sample_rate = 48000;
    av_channel_layout_copy(&frame->ch_layout, &ctx->ch_layout);
  }
  if (!frame || !packet || av_frame_get_buffer(frame, 0) < 0) {
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&ctx);
    return;
  }
  const std::uint32_t rtpBase = random32();
  std::int64_t pts = 0;
  while (true) {
    {
      std::unique_lock lock(queueMutex_);
      // stop() sets its flag without holding this mutex, so its wake-up can fall between the check
      // and the sleep. The 100 ms limit bounds the delay in that case.
      queueCv_.wait_for(lock, std::chrono::milliseconds(100),
                        [&] { return stop_.load() || queue_.size() >= work.size(); });
      if (stop_) break;
      if (queue_.size() < work.size()) continue;
      std::copy(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(work.size()), work.begin());
      queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(work.size()));
    }
    // The local reference keeps the link alive through the send, even if attach() replaces it
    // meanwhile.
    std::shared_ptr<Link> link;
    {
      std::lock_guard lock(trackMutex_);
      link = link_;
    }
    // The encoder may still hold a reference to the previous frame's buffer; in that case this
    // gives the frame a new one.
    if (av_frame_make_writable(frame) < 0) break;
    // Samples are taken from the queue even while muted, so switching `sending` back on does not
    // play old sound.
    if (!sending) std::fill(work.begin(), work.end(), 0.0f);
    if (fmt == AV_SAMPLE_FMT_FLT) {
      std::copy(work.begin(), work.end(), reinterpret_cast<float*>(frame->data[0]));
    } else if (fmt == AV_SAMPLE_FMT_FLTP) {
      auto* l = reinterpret_cast<float*>(frame->data[0]);
      auto* r = reinterpret_cast<float*>(frame->data[1]);
      for (int i = 0; i < f; ++i) {
        l[i] = work[2 * i];
        r[i] = work[2 * i + 1];
      }
    } else {
      auto* s = reinterpret_cast<std::int16_t*>(frame->data[0]);
      // Clamping keeps loud input within 16 bits: 1.5 becomes 32767 instead of overflowing.
      for (std::size_t i = 0; i < work.size(); ++i)
        s[i] = static_cast<std::int16_t>(std::lround(std::clamp(work[i], -1.0f, 1.0f) * 32767.0f));
    }
    frame->pts = pts;
    if (avcodec_send_frame(ctx, frame) >= 0) {
      while (avcodec_receive_packet(ctx, packet) == 0) {
        if (link && (!link->track.isOpen || link->track.isOpen()) && link->track.sendRtp) {
          const Payloads payload{std::vector<std::uint8_t>(packet->data, packet->data + packet->size)};
          try {
            // Timestamps advance by samples per channel: with 960-sample frames they run base,
            // base + 960, base + 1920, wrapping at 32 bits as RTP allows.
            for (const auto& p : link->writer->packets(payload, rtpBase + static_cast<std::uint32_t>(pts)))
              link->track.sendRtp(p);
            ++packets;
          } catch (...) {
          }
        }
        av_packet_unref(packet);
      }
    }
    // Advances even when encoding fails or no track is open, so the timestamps keep pace with the
    // samples consumed.
    pts += f;
  }
  // A null frame makes the encoder give up what it has buffered; these last packets are discarded.
  avcodec_send_frame(ctx, nullptr);
  while (avcodec_receive_packet(ctx, packet) == 0) av_packet_unref(packet);
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&ctx);
}

}  // namespace brv::media
