// The sink's muxer: opening the container and its output, writing packets
// with the start offset, and closing.
#include <algorithm>

#include "outputs/enc/clock.h"
#include "outputs/enc/faststart.h"
#include "outputs/enc/finish_in_place.h"
#include "outputs/enc/protocol_log.h"
#include "outputs/enc/sink.h"
#include "outputs/srt/srt_connection.h"
#include "outputs/srt/srt_ffmpeg.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/mem.h>
}

namespace brv::enc {

namespace {

AVDictionary* toDict(const std::map<std::string, std::string>& m) {
  AVDictionary* d = nullptr;
  for (const auto& [k, v] : m) av_dict_set(&d, k.c_str(), v.c_str(), 0);
  return d;
}

// An SRT destination written through FFmpeg's own protocol, whose failures
// are told in the words of the program's SRT connection.
bool ffmpegSrt(const SinkSpec& setup) { return !setup.useSrt && setup.url.rfind("srt://", 0) == 0; }

// Why FFmpeg's SRT failed on this thread, in the SRT library's words: what
// FFmpeg logged of it, else the library's own last error (FFmpeg's SRT calls
// the same library, whose last error belongs to the calling thread).
std::string srtReason() {
  const std::string logged = protocolLine("srt");
  return logged.empty() ? srt::threadError() : logged;
}

}  // namespace

bool Sink::open(std::string* error) {
  const AVOutputFormat* ofmt = av_guess_format(setup_.format.c_str(), nullptr, nullptr);
  if (!ofmt) {
    *error = "Unsupported container " + setup_.format;
    return false;
  }
  int r = avformat_alloc_output_context2(&fmt_, ofmt, nullptr, setup_.useSrt ? nullptr : setup_.url.c_str());
  if (r < 0 || !fmt_) {
    *error = "Unable to create " + setup_.format + " output: " + averr(r < 0 ? r : AVERROR(ENOMEM));
    return false;
  }
  fmt_->interrupt_callback.callback = &Sink::interruptCb;
  fmt_->interrupt_callback.opaque = this;
  for (const auto& desc : streams_) {
    AVStream* st = avformat_new_stream(fmt_, nullptr);
    if (!st) {
      *error = "Out of memory";
      return false;
    }
    avcodec_parameters_copy(st->codecpar, desc.params);
    AVCodecParameters* par = st->codecpar;
    if (par->codec_tag && ofmt->codec_tag) {
      const AVCodecID mapped = av_codec_get_id(ofmt->codec_tag, par->codec_tag);
      unsigned int own = 0;
      if (mapped != par->codec_id && av_codec_get_tag2(ofmt->codec_tag, par->codec_id, &own)) par->codec_tag = 0;
    }
    if ((setup_.format == "mp4" || setup_.format == "mov") && par->codec_id == AV_CODEC_ID_HEVC)
      par->codec_tag = MKTAG('h', 'v', 'c', '1');
    st->time_base = desc.timeBase;
    if (desc.isVideo) {
      st->avg_frame_rate = st->r_frame_rate = AVRational{fpsNum_, fpsDen_};
      if (!setup_.timecode.empty()) av_dict_set(&st->metadata, "timecode", setup_.timecode.c_str(), 0);
    }
  }
  if (!setup_.timecode.empty()) av_dict_set(&fmt_->metadata, "timecode", setup_.timecode.c_str(), 0);

  // Whatever the muxer opens by itself (HLS segments) keeps to the
  // protocols the destination allows.
  if (auto w = setup_.ioOptions.find("protocol_whitelist"); w != setup_.ioOptions.end())
    fmt_->protocol_whitelist = av_strdup(w->second.c_str());
  if (setup_.useSrt) {
    if (!openSrt(error)) return false;
  } else if (!(ofmt->flags & AVFMT_NOFILE)) {
    AVDictionary* io = toDict(setup_.ioOptions);
    clearProtocolLine();
    r = avio_open2(&fmt_->pb, setup_.url.c_str(), AVIO_FLAG_WRITE, &fmt_->interrupt_callback, &io);
    av_dict_free(&io);
    if (r < 0) {
      *error = ffmpegSrt(setup_) ? srt::openFailure(setup_.url, srtReason(), averr(r))
                                 : "Unable to open " + setup_.target + ": " + averr(r);
      return false;
    }
  }
  AVDictionary* mux = toDict(setup_.muxerOptions);
  r = avformat_write_header(fmt_, &mux);
  av_dict_free(&mux);
  if (r < 0) {
    *error = "Unable to start " + setup_.target + ": " + averr(r);
    return false;
  }
  headerWritten_ = true;
  return true;
}

bool Sink::openSrt(std::string* error) {
  srt_ = std::make_unique<srt::Connection>();
  const auto stop = [this] { return interrupted() || finishing_.load(); };
  if (!srt_->open(setup_.srt, stop, error, false)) return false;
  auto* buffer = static_cast<unsigned char*>(av_malloc(srt::kPayload));
  AVIOContext* io = buffer ? avio_alloc_context(buffer, srt::kPayload, 1, this, nullptr, &Sink::srtWrite, nullptr)
                           : nullptr;
  if (!io) {
    av_free(buffer);
    *error = "Out of memory";
    return false;
  }
  fmt_->pb = io;
  fmt_->flags |= AVFMT_FLAG_CUSTOM_IO;
  customIo_ = true;
  lastSrtPollUs_ = clockUs();
  return true;
}

int Sink::srtWrite(void* opaque, std::uint8_t* data, int size) {
  auto* self = static_cast<Sink*>(opaque);
  if (!self->srt_ || self->interrupted()) return AVERROR_EXIT;
  const std::int64_t now = clockUs();
  if (now - self->lastSrtPollUs_ > 1'000'000) {
    self->lastSrtPollUs_ = now;
    srt::Connection::Stats st;
    if (self->srt_->stats(&st)) {
      self->lossPct_ = st.lossPercent;
      self->rttMs_ = st.rttMs;
    }
  }
  return self->srt_->send(data, size) ? size : AVERROR(EIO);
}

void Sink::close(bool writeTrailer) {
  if (fmt_) {
    const bool finished = writeTrailer && headerWritten_ && av_write_trailer(fmt_) >= 0;
    if (customIo_) {
      if (fmt_->pb) {
        avio_flush(fmt_->pb);
        av_freep(&fmt_->pb->buffer);
        avio_context_free(&fmt_->pb);
      }
      customIo_ = false;
    } else if (!(fmt_->oformat->flags & AVFMT_NOFILE)) {
      avio_closep(&fmt_->pb);
    }
    avformat_free_context(fmt_);
    fmt_ = nullptr;
    std::string error;
    if (finished && setup_.indexFirstAtClose && !rewriteWithIndexFirst(setup_.url, &error) && onError)
      onError(error + " (the file is kept as it was recorded)", false);
    if (finished && setup_.finishInPlaceAtClose && !finishFragmentsInPlace(setup_.url, &error) && onError)
      onError(error + " (the file is kept as it was recorded, in fragments)", false);
  }
  srt_.reset();
  headerWritten_ = false;
  lossPct_ = -1;
  rttMs_ = -1;
  for (auto& item : pending_) freeItem(item);
  pending_.clear();
  started_ = false;
}

bool Sink::writeRaw(Item& item, std::string* error) {
  AVPacket* pkt = item.packet;
  const std::int64_t offset = av_rescale_q(startUs_, AVRational{1, 1000000}, item.timeBase);
  if (pkt->pts != AV_NOPTS_VALUE) pkt->pts -= offset;
  if (pkt->dts != AV_NOPTS_VALUE) pkt->dts -= offset;
  if (!isVideo(item.streamIndex) && pkt->pts != AV_NOPTS_VALUE && pkt->pts < 0) return true;
  pkt->stream_index = item.streamIndex;
  av_packet_rescale_ts(pkt, item.timeBase, fmt_->streams[item.streamIndex]->time_base);
  const int size = pkt->size;
  // A file's write is watched as a network one is: one held for the stall
  // time is time its destination took nothing.
  const std::int64_t start = clockUs();
  writeStart_ = start;
  if (setup_.network) writeDeadline_ = start + 10'000'000;
  clearProtocolLine();
  const int r = av_interleaved_write_frame(fmt_, pkt);
  const std::int64_t wd = writeDeadline_.load();
  const std::int64_t end = clockUs();
  const bool timedOut = wd >= 1 && end > wd;
  writeStart_ = 0;
  writeDeadline_ = 0;
  if (r >= 0) {
    std::lock_guard lock(mutex_);
    bytes_ += size;
    if (end - start >= kStalledUs)
      undeliveredUs_ += std::max<std::int64_t>(0, judgedEndUs(end) - start);
    return true;
  }
  {
    // Nothing went from the start of the write that failed.
    std::lock_guard lock(mutex_);
    undeliveredFrom(start);
  }
  // A failed SRT send says what the SRT library said, as the program's own
  // connection does.
  const std::string library = ffmpegSrt(setup_) ? srtReason() : std::string();
  *error = timedOut          ? "nothing could be sent for 10 s (connection lost)"
           : library.empty() ? averr(r)
                             : library;
  return false;
}

}  // namespace brv::enc
