// The decode thread of a media source: the open loop, the decoding passes
// of files with their back-pressure and seeks, the reading of live streams
// with reconnection, and the audio tracks.
#include <malloc.h>

#include <QDebug>
#include <algorithm>
#include <chrono>
#include <deque>
#include <optional>
#include <thread>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
}

#include "app/remote_connect.h"
#include "app/thread_role.h"
#include "engine/mix/audio_types.h"
#include "sources/media/media_address.h"
#include "sources/media/media_source.h"
#include "sources/media/remote_media.h"
#include "sources/media/track_mixer.h"
#include "sources/media/video_decoder.h"

namespace brv {

namespace {

// Limits the compressed video that may pile up while packets are read only for the sound's sake;
// decodePass() stops such reading once it is reached.
constexpr std::int64_t kMaxPacketBytes = 384LL * 1024 * 1024;

std::string errorText(int err) {
  char text[256] = {};
  av_strerror(err, text, sizeof text);
  return text;
}

// FFmpeg polls this during blocking input and output; a non-zero answer aborts the call. The
// pointer is the source's quit_, so a stuck open or read ends when the source quits.
int interruptCallback(void* opaque) {
  return static_cast<std::atomic<bool>*>(opaque)->load() ? 1 : 0;
}

}  // namespace

// Does all demuxing and decoding for one source on one thread. run() alternates between opening
// and small steps, so a quit, a reopen or a seek is noticed between them. For files, video packets
// may wait in packets_ until the picture queue has room, while audio is decoded as it is read;
// live streams are decoded at once. gen_ is the source's generation as of the last open or seek
// and goes along with the queued output.
class MediaDecodeThread {
 public:
  explicit MediaDecodeThread(MediaSource& source) : s_(source) {
    packet_ = av_packet_alloc();
    held_ = av_frame_alloc();
  }
  ~MediaDecodeThread() {
    closeInput();
    av_packet_free(&packet_);
    av_frame_free(&held_);
  }

  void run() {
    bool first = true;
    while (!s_.quit_) {
      // The exchange stands first so that a reopen asked for before the first turn is used up by
      // the first open instead of causing a second one.
      bool openNow = s_.reopen_.exchange(false) || first;
      first = false;
      followMultiviewOnly();
      if (!openNow) {
        if (opened_) {
          if (s_.options_.live)
            readPacket();
          else
            decodePass();
          continue;
        }
        // Only a live source with an address tries again by itself; a file that failed waits for
        // reopen_. A reconnectMs of 3000 means 3,000,000 µs since the last attempt.
        if (s_.options_.live && !address().empty() &&
            s_.nowUs() - lastAttemptUs_ > std::int64_t{s_.options_.reconnectMs} * 1000) {
          openNow = true;
        } else {
          waitMs(100);
          continue;
        }
      }
      open();
    }
    closeInput();
  }

 private:
  // A file whose pictures only a multiview shows is decoded behind the
  // others, so that its cells give way first on a machine that cannot keep
  // up; nothing it shows changes.
  void followMultiviewOnly() {
    const bool only = s_.feed && s_.feed->multiviewOnly.load(std::memory_order_relaxed);
    // This runs on every turn, so the thread's role is set only when the flag changes.
    if (only == multiviewOnly_) return;
    multiviewOnly_ = only;
    setThreadRole(only ? ThreadRole::MultiviewDecoding : ThreadRole::Decoding, 0);
  }

  std::string address() {
    // The address is copied under the lock because it can be replaced while an open is using it.
    std::lock_guard lock(s_.mutex_);
    return s_.address_;
  }

  void waitMs(int ms) {
    std::unique_lock lock(s_.mutex_);
    // Checked under the lock, so that a request already made doesn't sit out the wait. Waking
    // early does no harm: the callers go back to run(), which looks at everything again.
    if (s_.quit_ || s_.reopen_) return;
    s_.wake_.wait_for(lock, std::chrono::milliseconds(ms));
  }

  void reportError(const std::string& text) {
    if (!s_.onInfo) return;
    SourceInfo info;
    info.error = text;
    s_.onInfo(info);
  }

  void failOpen(const std::string& text) {
    reportError(text);
    // opened_ is still false here, so after this pause run() idles or, for a live source, waits
    // for its reconnect time.
    waitMs(200);
  }

  // ---- opening ----------------------------------------------------------------

  void open() {
    lastAttemptUs_ = s_.nowUs();
    // Read before the address: if the generation moves on during a slow open, onVideoFrame() sees
    // the difference and holds the pictures back instead of queueing them.
    gen_ = s_.generation_.load();
    closeInput();
    firstLogged_ = false;
    releaseHeld();
    target_ = kNoTime;
    passOffset_ = 0;
    lastVideoTime_ = lastAudioEnd_ = kNoTime;
    const std::string url = address();
    if (url.empty()) return failOpen("No media selected");
    if (auto error = localAddressError(url)) return failOpen(*error);
    // A remote caller's address is judged again at every open: a name may
    // lead elsewhere now, and the settings may have changed.
    const RemoteMediaRule* remote = s_.options_.remote ? &*s_.options_.remote : nullptr;
    if (remote)
      if (const QString refusal = remoteMediaRefusal(url, *remote); !refusal.isEmpty()) {
        qWarning("media: %s of a remote caller's input is refused: %s", maskedAddress(url).c_str(),
                 qPrintable(refusal));
        // The precise reason goes only to the log, with the address masked; the reported error
        // stays general.
        return failOpen("Unable to open: the address is one a remote caller may not open");
      }
    const bool srt = url.rfind("srt://", 0) == 0;
    // Without FFmpeg's SRT there is no other SRT connection in this program.
    if (srt && !s_.hasInputProtocol("srt")) return failOpen("SRT needs libsrt (not found)");

    AVDictionary* dict = nullptr;
    for (const auto& [key, value] : s_.options_.formatOptions)
      av_dict_set(&dict, key.c_str(), value.c_str(), 0);
    if (s_.options_.live) {
      // "nobuffer" cuts the delay of the first analysis. The timeout is in microseconds: after 5
      // seconds without data a read fails, which lets readPacket() start a reconnection.
      av_dict_set(&dict, "fflags", "nobuffer", 0);
      av_dict_set(&dict, "rw_timeout", "5000000", 0);
    }
    // av_dict_set() replaces an existing key, so setting this after the caller's formatOptions
    // keeps them from widening the list.
    av_dict_set(&dict, "protocol_whitelist",
                !remote               ? kMediaProtocolWhitelist
                : isLocalAddress(url) ? kRemoteMediaFileProtocols
                                      : kRemoteMediaProtocols,
                0);
    // Allocated by hand so that the interrupt callback is in place during the open itself, which
    // may block on the network.
    format_ = avformat_alloc_context();
    format_->interrupt_callback = {&interruptCallback, &s_.quit_};
    if (remote)
      checkEveryOpen(format_, remote, &dict);
    else
      boundEveryOpen(format_);
    const int err = avformat_open_input(&format_, url.c_str(), nullptr, &dict);
    // The open leaves the options it did not use in the dictionary, so it has to be freed on
    // success and on failure.
    av_dict_free(&dict);
    if (err < 0) {
      format_ = nullptr;  // freed by avformat_open_input
      return failOpen("Unable to open: " + errorText(err));
    }
    if (srt) {
      // A non-zero netStart_ is what switches sampleNetStats() on; -1 marks figures not measured
      // yet.
      s_.netStart_ = s_.nowUs();
      s_.netBytes_ = 0;
      s_.netMbps_ = s_.netLoss_ = s_.netRtt_ = -1;
      lastStatUs_ = 0;
      lastStatBytes_ = 0;
    }
    // Limits the stream analysis to 2 seconds (in microseconds), so that a live picture appears
    // sooner.
    if (s_.options_.live) format_->max_analyze_duration = 2000000;
    avformat_find_stream_info(format_, nullptr);
    chooseStreams();
    if (videoIndex_ >= 0) {
      video_ = std::make_unique<VideoDecoder>(maskedAddress(url));
      // A stream whose decoder can't be opened is dropped, so a file may still play with sound
      // alone or picture alone. The open fails only when neither is left.
      if (!video_->open(format_, format_->streams[videoIndex_], s_.options_.hwDecode,
                        s_.options_.live)) {
        video_.reset();
        videoIndex_ = -1;
      }
    }
    if (audioIndex_ >= 0 && !(audio_ = openAudioDecoder(format_->streams[audioIndex_])))
      audioIndex_ = -1;
    if (videoIndex_ < 0 && audioIndex_ < 0) {
      closeInput();
      return failOpen("No playable audio or video stream");
    }
    if (audio_) setUpAudio();
    s_.hasVideo = videoIndex_ >= 0;

    // FFmpeg gives the duration in microseconds: 5,000,000 becomes 5000 ms. An unknown duration is
    // a negative value and ends up as 0.
    const double durationMs = format_->duration >= 1 ? format_->duration / 1000.0 : 0.0;
    s_.duration_ = s_.options_.live ? 0.0 : durationMs;
    // Files need not start at time zero. mediaTime() subtracts this offset and the seeks add it
    // back, so the rest of the source counts from 0.
    startUs_ = format_->start_time != AV_NOPTS_VALUE ? format_->start_time : 0;

    SourceInfo info;
    if (!s_.options_.live) info.duration = durationMs;
    if (videoIndex_ >= 0) {
      AVStream* stream = format_->streams[videoIndex_];
      info.width = stream->codecpar->width;
      info.height = stream->codecpar->height;
      const AVRational rate = av_guess_frame_rate(format_, stream, nullptr);
      double fps = rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 0.0;
      if (fps > 0) {
        // 25 fps gives 40000 µs; the limits keep odd rates between 1 and 200 ms. Without a known
        // rate the previous interval stays, 40000 at first.
        intervalUs_ = std::clamp<std::int64_t>(static_cast<std::int64_t>(1000000 / fps), 1000, 200000);
        s_.setFrameInterval(intervalUs_);
      }
      const AVFieldOrder order = stream->codecpar->field_order;
      const bool interlaced = order != AV_FIELD_UNKNOWN && order != AV_FIELD_PROGRESSIVE;
      // Interlaced video is reported by its fields, 25 becoming 50, while a rate of 35 or more is
      // taken as it is. intervalUs_ was computed before this and remains the time of a whole
      // frame.
      if (interlaced && fps > 0 && fps < 35) fps *= 2;
      info.fps = fps;
      info.interlaced = interlaced;
    }
    info.hasAudio = audioIndex_ >= 0;
    info.clearError = true;
    if (audioIndex_ >= 0) info.audioChannels = s_.ringChannels();
    if (s_.onInfo) s_.onInfo(info);

    opened_ = true;
    s_.endOfMedia_ = false;
    // A file whose clock base is past zero continues from there. The seek is only requested here;
    // takeSeek() performs it in the next decodePass(), before a packet is read.
    if (!s_.options_.live && s_.clockBase_.load() > 0) {
      s_.seekTarget_ = s_.clockBase_.load();
      s_.seekPending_ = true;
    }
  }

  void chooseStreams() {
    const MediaOptions& o = s_.options_;
    videoIndex_ = -1;
    audioIndex_ = -1;
    if (!o.audioOnly) {
      const int best = av_find_best_stream(format_, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
      // An attached picture is cover art, a single still, and would otherwise make a sound file
      // count as video.
      if (best >= 0 && !(format_->streams[best]->disposition & AV_DISPOSITION_ATTACHED_PIC))
        videoIndex_ = best;
    }
    if (o.noAudio) return;
    // audioTrack counts audio streams from 1: in a file with video, audio, audio, track 2 is
    // stream 2. A number beyond the last track leaves audioIndex_ at -1, and the best stream is
    // used instead.
    if (o.audioTrack >= 1) {
      int n = 0;
      for (unsigned i = 0; i < format_->nb_streams; ++i)
        if (format_->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO && ++n == o.audioTrack)
          audioIndex_ = static_cast<int>(i);
    }
    if (audioIndex_ < 0) {
      // The chosen video is passed as the related stream, so that sound from the same programme is
      // preferred; that is why the video is picked first.
      const int best = av_find_best_stream(format_, AVMEDIA_TYPE_AUDIO, -1, videoIndex_, nullptr, 0);
      audioIndex_ = best >= 0 ? best : -1;
    }
  }

  static AVCodecContext* openAudioDecoder(AVStream* stream) {
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec) return nullptr;
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    // The comma expression sets the packet time base after the parameters are copied and before
    // the decoder opens, since the decoder relies on it for its timestamps.
    if (!ctx || avcodec_parameters_to_context(ctx, stream->codecpar) < 0 ||
        (ctx->pkt_timebase = stream->time_base, avcodec_open2(ctx, codec, nullptr) < 0)) {
      avcodec_free_context(&ctx);
      return nullptr;
    }
    return ctx;
  }

  // A resampler to interleaved float at 48 kHz; `channels` gets the output
  // channel count. Null when it cannot be made.
  static SwrContext* makeResampler(AVCodecContext* dec, bool stereo, int& channels) {
    AVChannelLayout in{};
    // Some files give a channel count without a layout, or no count at all; the default layout for
    // the count, or stereo, stands in, as the resampler needs a definite one.
    if (dec->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || dec->ch_layout.nb_channels < 1)
      av_channel_layout_default(&in, dec->ch_layout.nb_channels < 1 ? 2 : dec->ch_layout.nb_channels);
    else
      av_channel_layout_copy(&in, &dec->ch_layout);
    AVChannelLayout out{};
    // Mono and stereo come out as stereo. Larger layouts are kept unless they exceed the ring, in
    // which case they are mixed down to its limit.
    if (stereo || in.nb_channels < 3)
      out = AV_CHANNEL_LAYOUT_STEREO;
    else if (in.nb_channels > kMaxRingChannels)
      av_channel_layout_default(&out, kMaxRingChannels);
    else
      av_channel_layout_copy(&out, &in);
    SwrContext* swr = nullptr;
    if (swr_alloc_set_opts2(&swr, &out, AV_SAMPLE_FMT_FLT, kAudioRate, &in, dec->sample_fmt,
                            dec->sample_rate, 0, nullptr) < 0) {
      swr_free(&swr);
    } else {
      // A mono track plays at its own level on both sides, not 3 dB down.
      static const double kBothSides[2] = {1.0, 1.0};
      // The matrix has to be set before swr_init() to take effect.
      if (in.nb_channels == 1 && out.nb_channels == 2) swr_set_matrix(swr, kBothSides, 1);
      if (swr_init(swr) < 0) swr_free(&swr);
    }
    channels = out.nb_channels;
    av_channel_layout_uninit(&in);
    av_channel_layout_uninit(&out);
    return swr;
  }

  void setUpAudio() {
    int mainChannels = 2;
    const int inChannels = audio_->ch_layout.nb_channels < 1 ? 2 : audio_->ch_layout.nb_channels;
    swr_ = makeResampler(audio_, s_.fixedStereo || inChannels < 3, mainChannels);
    mainChannels = mainTrackChannels(inChannels, s_.fixedStereo);
    int ringChannels = mainChannels;
    std::vector<int> extraChannels;
    // Further tracks are carried only when no single track was asked for and the output isn't
    // fixed to stereo. They follow the main channels: a main track of 2 and two fitting extras of
    // 2 take ringChannels from 2 to 4 to 6.
    if (!s_.fixedStereo && s_.options_.audioTrack < 1) {
      for (unsigned i = 0; i < format_->nb_streams; ++i) {
        AVStream* stream = format_->streams[i];
        if (static_cast<int>(i) == audioIndex_ || stream->codecpar->codec_type != AVMEDIA_TYPE_AUDIO ||
            (stream->disposition & AV_DISPOSITION_ATTACHED_PIC))
          continue;
        AVCodecContext* dec = openAudioDecoder(stream);
        if (!dec) continue;
        const int channels = extraTrackChannels(dec->ch_layout.nb_channels);
        int made = 0;
        SwrContext* swr = extraTrackFits(channels, ringChannels)
                              ? makeResampler(dec, channels == 2, made)
                              : nullptr;
        // A track that doesn't fit or can't be resampled is passed over, and a later, smaller one
        // may still fit.
        if (!swr) {
          avcodec_free_context(&dec);
          continue;
        }
        // Both vectors grow together, because the position in extras_ is also the track number
        // given to the mixer.
        extras_.push_back({static_cast<int>(i), dec, swr, channels});
        extraChannels.push_back(channels);
        ringChannels += channels;
      }
    }
    mainChannels_ = mainChannels;
    mixer_.reset(mainChannels, extraChannels);
    s_.setRingChannels(ringChannels);
    if (!s_.fixedStereo) s_.ensureAudioRing(ringChannels, 96000);
  }

  // ---- closing ----------------------------------------------------------------

  void freePackets() {
    // Besides freeing the packets this clears draining_ and atEnd_, so a caller that wants atEnd_
    // set must do so afterwards.
    for (AVPacket* p : packets_) av_packet_free(&p);
    packets_.clear();
    packetBytes_ = 0;
    draining_ = false;
    atEnd_ = false;
  }

  // Leaves the pointers null and the indexes at -1, so it can run again on an input already
  // closed, as open() and the destructor do. The held picture isn't touched; open() releases it
  // separately.
  void closeInput() {
    freePackets();
    s_.netStart_ = 0;
    video_.reset();
    avcodec_free_context(&audio_);
    for (Extra& e : extras_) {
      avcodec_free_context(&e.decoder);
      swr_free(&e.resampler);
    }
    extras_.clear();
    mixer_.clear();
    if (format_) avformat_close_input(&format_);
    swr_free(&swr_);
    videoIndex_ = audioIndex_ = -1;
    opened_ = false;
  }

  void releaseHeld() {
    av_frame_unref(held_);
    heldValid_ = false;
  }

  // ---- decoding -----------------------------------------------------------------

  void decodePass() {
    // A pending seek comes first, so that no packet of the old position is decoded needlessly.
    // After it the pass takes one step, decoding, draining, waiting or reading, and returns to
    // run().
    takeSeek();
    if (s_.passCut_.exchange(false)) {
      // The rest of the pass is dropped and the file treated as ended; atEnd_ comes second because
      // freePackets() clears it.
      freePackets();
      atEnd_ = true;
    }
    s_.handOffAudio();
    bool audioFull = false;
    bool videoFull = false;
    {
      std::lock_guard lock(s_.mutex_);
      // The sound counts as full once its queued chunks span more than 1.5 seconds.
      audioFull = s_.audio_.size() > 1 && s_.audio_.back().timeUs - s_.audio_.front().timeUs > 1500000;
      videoFull = s_.video_.size() >= MediaSource::kQueueDepth;
    }
    // Packets already waiting go before new reads, which keeps the video in decoding order.
    if (!videoFull && !packets_.empty()) {
      AVPacket* p = packets_.front();
      packets_.pop_front();
      packetBytes_ -= p->size;
      decodeVideo(p);
      av_packet_free(&p);
      return;
    }
    // The file ended while packets were waiting, and the last of them has now been decoded. The
    // decoders are drained before loopAhead(), which needs the time of the very last picture or
    // sound.
    if (draining_ && packets_.empty()) {
      drainDecoders();
      if (s_.generation_ == gen_) s_.releaseHold();
      draining_ = false;
      if (!loopAhead()) atEnd_ = true;
      return;
    }
    // Sound may need reading while the picture queue is full. Video packets met on the way are
    // then stored, or the sound would run dry behind them.
    const bool audioNeeds = audio_ && !audioFull && packetBytes_ < kMaxPacketBytes;
    const bool videoNeeds = video_ && !videoFull;
    if (draining_ || atEnd_ || (!audioNeeds && !videoNeeds)) {
      if (atEnd_) {
        std::lock_guard lock(s_.mutex_);
        // The end is announced only once everything has been played. A single picture left in the
        // queue counts as played when it is the one last presented.
        const bool videoDone =
            s_.video_.empty() ||
            (s_.video_.size() == 1 && s_.video_.front().timeUs == s_.lastPresented_.load());
        if (s_.audio_.empty() && videoDone) s_.endOfMedia_ = true;
      }
      waitMs(5);
      return;
    }
    readPacket();
  }

  void takeSeek() {
    if (!s_.seekPending_) return;
    // During quick successive seeks the previous one may go on until it has decoded some picture,
    // for fewer than 600 packets; otherwise a steady stream of seeks would never show anything.
    const bool stillLooking = target_ != kNoTime && video_ && packetsRead_ < 600 && !heldValid_ && !atEnd_;
    if (stillLooking) return;
    // Cleared before the target is read, so a seek requested in between sets the flag again and
    // isn't lost.
    s_.seekPending_ = false;
    // The seek being given up still shows the nearest picture it reached.
    if (target_ != kNoTime && heldValid_)
      if (auto frame = video_->toVideoFrame(held_, s_.options_.scaleWidth, s_.options_.scaleHeight))
        s_.publish(std::move(frame));
    releaseHeld();
    gen_ = s_.generation_.load();
    std::int64_t target = s_.seekTarget_.load();
    if (target == kNoTime) target = 0;
    // Lands on a key frame at or before the target; onVideoFrame() then holds back the pictures up
    // to it. With stream -1 the time is in microseconds.
    av_seek_frame(format_, -1, target + startUs_, AVSEEK_FLAG_BACKWARD);
    if (video_) video_->flush();
    // A seek decodes every picture up to its target.
    skipUnreferenced(false);
    // Without the flush, sound from before the seek would still come out of the decoders.
    if (audio_) avcodec_flush_buffers(audio_);
    for (Extra& e : extras_) avcodec_flush_buffers(e.decoder);
    freePackets();
    mixer_.clear();
    s_.endOfMedia_ = false;
    {
      std::lock_guard lock(s_.mutex_);
      s_.video_.clear();
      s_.audio_.clear();
    }
    packetsRead_ = 0;
    s_.lastPresented_ = kNoTime;
    target_ = target;
    passOffset_ = 0;
    lastVideoTime_ = lastAudioEnd_ = kNoTime;
  }

  // A looping file without marks goes on with its start while the end is
  // still queued: its times run on from the end of the last picture (or
  // sound), so the clock never stops at the seam. False: the file ends.
  bool loopAhead() {
    // Loops between marks and sources that turned loopRestarts_ off, such as lists, aren't
    // continued here.
    if (!s_.loop_ || !s_.loopRestarts_ || s_.markIn_.load() > 0 || s_.markOut_.load() > 0) return false;
    if (s_.generation_ != gen_ || target_ != kNoTime) return false;
    // With the last picture at 9,960,000 µs and an interval of 40,000, the next pass starts at
    // 10,000,000.
    const std::int64_t end = video_ ? (lastVideoTime_ == kNoTime ? kNoTime : lastVideoTime_ + intervalUs_)
                                    : lastAudioEnd_;
    // Nothing came from this pass: looping again would spin.
    if (end == kNoTime || end <= passOffset_) return false;
    if (!s_.beginPass(end, gen_)) return false;
    av_seek_frame(format_, -1, startUs_, AVSEEK_FLAG_BACKWARD);
    if (video_) video_->flush();
    if (audio_) avcodec_flush_buffers(audio_);
    for (Extra& e : extras_) avcodec_flush_buffers(e.decoder);
    mixer_.clear();
    // Assigned, not added: end already contains the offset of the pass before. A second pass of 10
    // seconds thus ends at 20,000,000.
    passOffset_ = end;
    lastVideoTime_ = lastAudioEnd_ = kNoTime;
    packetsRead_ = 0;
    return true;
  }

  void readPacket() {
    const int err = av_read_frame(format_, packet_);
    if (err == AVERROR(EAGAIN)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      return;
    }
    if (err < 0) {
      // Only files store packets. Their end is put off until decodePass() has used them up, so
      // that the last pictures aren't lost.
      if (!packets_.empty()) {
        draining_ = true;
        return;
      }
      drainDecoders();
      if (s_.options_.live) {
        reportError("Stream disconnected, reconnecting\u2026");
        closeInput();
        // The reconnect time counts from the loss of the stream, not from the open that preceded
        // it.
        lastAttemptUs_ = s_.nowUs();
        return;
      }
      // The seek went past the last picture, so no frame reached the target. The last one held is
      // shown instead, at its own time if it has one.
      if (target_ != kNoTime && heldValid_) {
        if (auto frame = video_->toVideoFrame(held_, s_.options_.scaleWidth, s_.options_.scaleHeight))
          s_.queuePicture(std::move(frame), heldTime_ != kNoTime ? heldTime_ : target_, gen_);
        releaseHeld();
        target_ = kNoTime;
      }
      if (s_.generation_ == gen_) s_.releaseHold();
      if (!loopAhead()) atEnd_ = true;
      return;
    }
    const int index = packet_->stream_index;
    if (index == videoIndex_ && video_) {
      bool videoFull = false;
      {
        std::lock_guard lock(s_.mutex_);
        videoFull = s_.video_.size() >= MediaSource::kQueueDepth;
      }
      // A file's packet is decoded directly only when none is waiting, or it would overtake the
      // stored ones. A live stream can't be held back, so its packets never wait.
      if (s_.options_.live || (packets_.empty() && !videoFull)) {
        decodeVideo(packet_);
      } else {
        // The clone keeps its own reference to the data, because packet_ is released below.
        packets_.push_back(av_packet_clone(packet_));
        packetBytes_ += packet_->size;
      }
    } else if (index == audioIndex_ && audio_) {
      if (avcodec_send_packet(audio_, packet_) >= 0) receiveAudio(audio_, -1);
    } else {
      // Packets of streams that weren't chosen match no entry and are simply released.
      for (std::size_t i = 0; i < extras_.size(); ++i)
        if (extras_[i].index == index && avcodec_send_packet(extras_[i].decoder, packet_) >= 0)
          receiveAudio(extras_[i].decoder, static_cast<int>(i));
    }
    ++packetsRead_;
    av_packet_unref(packet_);
    sampleNetStats();
  }

  void sampleNetStats() {
    if (s_.netStart_.load() == 0 || !format_ || !format_->pb) return;
    const std::int64_t now = s_.nowUs();
    // Measures about once a second. The first call only stores a starting point, since a rate
    // needs two readings.
    if (lastStatUs_ != 0 && now - lastStatUs_ < 1000000) return;
    const std::int64_t bytes = format_->pb->bytes_read;
    // Bytes over microseconds become megabits per second: 1,250,000 bytes in 1,000,000 µs give 10.
    if (lastStatUs_ != 0)
      s_.netMbps_ = static_cast<double>(bytes - lastStatBytes_) * 8.0 /
                    (static_cast<double>(now - lastStatUs_) / 1e6) / 1e6;
    s_.netBytes_ = bytes;
    lastStatUs_ = now;
    lastStatBytes_ = bytes;
  }

  void drainDecoders() {
    if (video_) {
      // A null packet makes a decoder hand out the pictures it still holds back. It then accepts
      // nothing more until flushed, which another pass or a seek needs.
      video_->decodePacket(nullptr, [this](AVFrame* f) { onVideoFrame(f); });
      video_->flush();
    }
    if (audio_ && avcodec_send_packet(audio_, nullptr) >= 0) {
      receiveAudio(audio_, -1);
      avcodec_flush_buffers(audio_);
    }
    for (std::size_t i = 0; i < extras_.size(); ++i)
      if (avcodec_send_packet(extras_[i].decoder, nullptr) >= 0) {
        receiveAudio(extras_[i].decoder, static_cast<int>(i));
        avcodec_flush_buffers(extras_[i].decoder);
      }
  }

  void decodeVideo(const AVPacket* packet) {
    video_->decodePacket(packet, [this](AVFrame* f) { onVideoFrame(f); });
    if (!video_->isOpen()) video_.reset();  // no software decoder after a fall-back
  }

  std::int64_t mediaTime(const AVFrame* frame, int streamIndex) const {
    std::int64_t ts = frame->best_effort_timestamp;
    if (ts == AV_NOPTS_VALUE) ts = frame->pts;
    if (ts == AV_NOPTS_VALUE) return kNoTime;
    // Example: 270000 in a 1/90000 time base is 3,000,000 µs; with a start of 1,000,000 and a pass
    // offset of 10,000,000 the result is 12,000,000.
    return av_rescale_q(ts, format_->streams[streamIndex]->time_base, AV_TIME_BASE_Q) - startUs_ + passOffset_;
  }

  void onVideoFrame(AVFrame* frame) {
    if (!firstLogged_) {
      firstLogged_ = true;
      std::string text = video_->describe(frame);
      std::lock_guard lock(s_.mutex_);
      s_.decoderText_ = std::move(text);
    }
    const MediaOptions& o = s_.options_;
    // Live pictures carry no media time: they are shown at once, or queued by arrival when the
    // input asks for it and has no clock source.
    if (o.live) {
      auto converted = video_->toVideoFrame(frame, o.scaleWidth, o.scaleHeight);
      if (!converted) return;
      if (!o.queued || s_.clockSource) {
        s_.publish(std::move(converted));
      } else {
        s_.measureArrival();
        s_.queueLive(std::move(converted));
      }
      return;
    }
    const std::int64_t time = mediaTime(frame, videoIndex_);
    // Half an interval of tolerance absorbs rounding. At 25 fps and a target of 1,000,000, a
    // picture at 980,000 is accepted, one at 960,000 only held. Holding takes a reference and
    // avoids converting pictures nobody will see.
    if (s_.generation_ != gen_ ||
        (target_ != kNoTime && time != kNoTime && time + intervalUs_ / 2 < target_)) {
      av_frame_unref(held_);
      av_frame_ref(held_, frame);
      heldTime_ = time;
      heldValid_ = true;
      return;
    }
    const bool passed = s_.passOver(time, gen_);
    // Behind the clock, the pictures no other picture refers to are not
    // decoded at all until the decoder has caught up.
    skipUnreferenced(s_.decodingBehind());
    if (passed) {
      // Pictures passed over still move the end of the pass, so loopAhead() places the seam
      // correctly.
      if (time != kNoTime) lastVideoTime_ = std::max(lastVideoTime_, time);
      return;
    }
    auto converted = video_->toVideoFrame(frame, o.scaleWidth, o.scaleHeight);
    if (!converted) return;
    s_.queuePicture(std::move(converted), time, gen_);
    if (time != kNoTime) lastVideoTime_ = std::max(lastVideoTime_, time);
    // The seek counts as done only now, with its picture queued, so the one held for it is no
    // longer needed.
    target_ = kNoTime;
    releaseHeld();
  }

  // Pictures that no other refers to can be left out without damaging those that follow.
  void skipUnreferenced(bool skip) {
    if (AVCodecContext* ctx = video_ ? video_->context() : nullptr)
      ctx->skip_frame = skip ? AVDISCARD_NONREF : AVDISCARD_DEFAULT;
  }

  // extra is -1 for the main track, otherwise a position in extras_. One packet may yield several
  // frames or none, hence the loop.
  void receiveAudio(AVCodecContext* decoder, int extra) {
    AVFrame* frame = av_frame_alloc();
    while (avcodec_receive_frame(decoder, frame) >= 0) {
      onAudioFrame(frame, extra);
      av_frame_unref(frame);
    }
    av_frame_free(&frame);
  }

  void onAudioFrame(AVFrame* frame, int extra) {
    SwrContext* swr = extra < 0 ? swr_ : extras_[static_cast<std::size_t>(extra)].resampler;
    if (!swr) return;
    const int channels = extra < 0 ? mainChannels_ : extras_[static_cast<std::size_t>(extra)].channels;
    // An upper bound that includes samples the resampler still holds; the vector is cut to the
    // real count n afterwards.
    const int capacity = swr_get_out_samples(swr, frame->nb_samples);
    if (capacity <= 0) return;
    std::vector<float> samples(static_cast<std::size_t>(capacity) * static_cast<std::size_t>(channels));
    auto* out = reinterpret_cast<uint8_t*>(samples.data());
    const int n = swr_convert(swr, &out, capacity, const_cast<const uint8_t**>(frame->extended_data),
                              frame->nb_samples);
    if (n <= 0) return;
    samples.resize(static_cast<std::size_t>(n) * static_cast<std::size_t>(channels));
    const std::int64_t time = s_.options_.live ? kNoTime : mediaTime(frame, extra < 0 ? audioIndex_ : extras_[static_cast<std::size_t>(extra)].index);
    // Multiplied in 64 bits before dividing: 1024 samples at 48 kHz last 21,333 µs. Only the main
    // track moves this end.
    if (extra < 0 && time != kNoTime) lastAudioEnd_ = std::max(lastAudioEnd_, time + std::int64_t{n} * 1000000 / kAudioRate);
    if (!mixer_.hasExtraTracks()) {
      s_.queueAudioChunk(std::move(samples), time, gen_);
      return;
    }
    // Only the main track brings a time, so the mixed chunk is timed by it. mix() may have nothing
    // to give yet.
    if (extra < 0)
      mixer_.addMain(samples.data(), n, time);
    else
      mixer_.addExtra(extra, samples.data(), n);
    std::vector<float> chunk;
    std::int64_t chunkTime = kNoTime;
    if (mixer_.mix(chunk, chunkTime)) s_.queueAudioChunk(std::move(chunk), chunkTime, gen_);
  }


  // The pointers are owned but have no destructor to free them; closeInput() does so before
  // clearing the vector.
  struct Extra {
    int index = -1;
    AVCodecContext* decoder = nullptr;
    SwrContext* resampler = nullptr;
    int channels = 2;
  };

  MediaSource& s_;
  AVPacket* packet_ = nullptr;
  AVFrame* held_ = nullptr;
  bool heldValid_ = false;
  std::int64_t heldTime_ = kNoTime;
  std::int64_t intervalUs_ = 40000;
  // Holds cloned video packets only, owned by this object; packetBytes_ must change with every
  // push and pop.
  std::deque<AVPacket*> packets_;
  std::int64_t packetBytes_ = 0;
  // draining_ means the file has been read to its end but packets still wait; atEnd_ means that
  // nothing more will be decoded until a seek or a reopen.
  bool draining_ = false;
  bool atEnd_ = false;
  int packetsRead_ = 0;
  bool opened_ = false;
  bool firstLogged_ = false;
  bool multiviewOnly_ = false;  // the thread runs behind the other decodes
  AVFormatContext* format_ = nullptr;
  std::unique_ptr<VideoDecoder> video_;
  AVCodecContext* audio_ = nullptr;
  int videoIndex_ = -1;
  int audioIndex_ = -1;
  SwrContext* swr_ = nullptr;
  int mainChannels_ = 2;
  std::vector<Extra> extras_;
  TrackMixer mixer_;
  std::int64_t target_ = kNoTime;  // the seek being performed, until its picture is queued
  std::int64_t startUs_ = 0;
  // Added to the file's times from the second pass of a loop on.
  std::int64_t passOffset_ = 0;
  std::int64_t lastVideoTime_ = kNoTime;
  std::int64_t lastAudioEnd_ = kNoTime;
  std::int64_t lastAttemptUs_ = 0;
  std::int64_t gen_ = 0;
  std::int64_t lastStatUs_ = 0;
  std::int64_t lastStatBytes_ = 0;
};

void MediaSource::threadMain() {
  // Every connection the demuxer makes for a remote caller's input goes to
  // an address the rule approved in the lookup that gave it.
  std::optional<RemoteConnectScope> connections;
  if (options_.remote) connections.emplace(options_.remote->addresses);
  {
    // The inner block destroys the decoder while connections is still in place and before the heap
    // is trimmed, so that what closeInput() frees is included.
    MediaDecodeThread thread(*this);
    thread.run();
  }
  // What the demuxer held (a long playlist's entries, packets) goes back to
  // the system with the input, not only to this thread's heap.
  malloc_trim(0);
}

}  // namespace brv
