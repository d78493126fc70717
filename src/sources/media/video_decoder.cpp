#include "sources/media/video_decoder.h"

#include <QDebug>
#include <QString>
#include <algorithm>
#include <cstdio>
#include <map>
#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/cpu.h>
#include <libavutil/hwcontext.h>
#include <libavutil/pixdesc.h>
}

namespace brv {

namespace {

// The platform's hardware decoder on this system.
constexpr AVHWDeviceType kDeviceType = AV_HWDEVICE_TYPE_VAAPI;

AVPixelFormat pickHardwareFormat(AVCodecContext*, const AVPixelFormat* formats) {
  for (const AVPixelFormat* f = formats; *f != AV_PIX_FMT_NONE; ++f)
    if (*f == AV_PIX_FMT_VAAPI) return *f;
  return formats[0];
}

AVBufferRef* cachedDevice() { return sharedHardwareDevice(); }

// Packets kept past these bounds (a very long group of pictures) end the
// chance to decode it again until the next key picture.
constexpr std::size_t kKeptPackets = 600;
constexpr std::size_t kKeptBytes = std::size_t{64} << 20;
// Packets after a key picture past which the groups before it are let go:
// twice the queue of pictures a decode keeps ahead.
constexpr std::size_t kKeptAfterKey = 24;
// Time stamps of reduced pictures remembered at most.
constexpr std::size_t kReducedTimes = 64;

}  // namespace

bool h264Referenced(const std::uint8_t* data, std::size_t size, int lengthSize) {
  bool slice = false;
  const auto referenced = [&slice](std::uint8_t header) {
    const int type = header & 0x1f;
    if (type != 1 && type != 5) return false;
    slice = true;
    return (header & 0x60) != 0;
  };
  if (lengthSize > 0) {
    const auto length = static_cast<std::size_t>(lengthSize);
    for (std::size_t at = 0; at + length < size;) {
      std::size_t n = 0;
      for (std::size_t i = 0; i < length; ++i) n = n << 8 | data[at + i];
      at += length;
      if (n == 0 || n > size - at) break;
      if (referenced(data[at])) return true;
      at += n;
    }
  } else {
    for (std::size_t i = 0; i + 3 < size; ++i)
      if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) {
        if (referenced(data[i + 3])) return true;
        i += 2;
      }
  }
  // Without a slice found nothing is left out of the access unit.
  return !slice;
}

int decoderThreads(int processors, int decoders) {
  if (decoders <= 1) return 0;
  return std::max(1, processors / decoders);
}

std::atomic<int>& mediaDecodeThreads() {
  static std::atomic<int> running{0};
  return running;
}

bool h264Unsuitable(int profile, int pixelFormat) {
  switch (profile) {
    case FF_PROFILE_H264_HIGH_10:
    case FF_PROFILE_H264_HIGH_10_INTRA:
    case FF_PROFILE_H264_HIGH_422:
    case FF_PROFILE_H264_HIGH_422_INTRA:
    case FF_PROFILE_H264_HIGH_444_PREDICTIVE:
    case FF_PROFILE_H264_HIGH_444:
    case FF_PROFILE_H264_HIGH_444_INTRA:
    case FF_PROFILE_H264_CAVLC_444:
      return true;
    default:
      break;
  }
  const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(pixelFormat));
  return d && (d->comp[0].depth > 8 || d->log2_chroma_h == 0);
}

bool hardwareWanted(const AVCodecParameters* par, bool hwDecode, bool forcedSoftware) {
  if (!hwDecode || forcedSoftware) return false;
  switch (par->codec_id) {
    case AV_CODEC_ID_H264:
      return !h264Unsuitable(par->profile, par->format);
    case AV_CODEC_ID_HEVC:
    case AV_CODEC_ID_VP9:
    case AV_CODEC_ID_AV1:
      return true;
    case AV_CODEC_ID_PRORES:
      return !proresHardwareFailed().load();
    default:
      return false;
  }
}

std::atomic<bool>& proresHardwareFailed() {
  static std::atomic<bool> failed{false};
  return failed;
}

AVBufferRef* sharedHardwareDevice() {
  static std::mutex mutex;
  static std::map<AVHWDeviceType, AVBufferRef*> cache;
  std::lock_guard lock(mutex);
  auto it = cache.find(kDeviceType);
  if (it == cache.end()) {
    AVBufferRef* device = nullptr;
    const int err = av_hwdevice_ctx_create(&device, kDeviceType, nullptr, nullptr, 0);
    if (err < 0) {
      char text[256] = {};
      av_strerror(err, text, sizeof text);
      qInfo().noquote() << QStringLiteral("Hardware video decoding (%1) is not available: %2; decoding in software")
                               .arg(QString::fromUtf8(av_hwdevice_get_type_name(kDeviceType)),
                                    QString::fromUtf8(text));
      device = nullptr;
    }
    it = cache.emplace(kDeviceType, device).first;
  }
  return it->second ? av_buffer_ref(it->second) : nullptr;
}

VideoDecoder::Ops VideoDecoder::defaultOps() {
  return {&avcodec_send_packet, &avcodec_receive_frame, &cachedDevice, true};
}

VideoDecoder::VideoDecoder(std::string address) : ops(defaultOps()), address_(std::move(address)) {}

VideoDecoder::~VideoDecoder() {
  close();
  av_frame_free(&download_);
}

void VideoDecoder::close() {
  avcodec_free_context(&ctx_);
  av_buffer_unref(&device_);
  dropKept();
  reducedTimes_.clear();
  reducedOut_.clear();
}

void VideoDecoder::dropKept() {
  for (AVPacket* p : kept_) av_packet_free(&p);
  kept_.clear();
  keys_.clear();
  keptBytes_ = 0;
}

void VideoDecoder::keepPacket(const AVPacket* packet) {
  if (!ctx_ || ctx_->codec_id != AV_CODEC_ID_H264 || device_) return;
  if (packet->flags & AV_PKT_FLAG_KEY) keys_.push_back(kept_.size());
  if (keys_.empty()) return;  // no key picture yet to decode from
  const auto size = static_cast<std::size_t>(std::max(packet->size, 0));
  AVPacket* copy = kept_.size() < kKeptPackets && keptBytes_ + size <= kKeptBytes
                       ? av_packet_clone(packet)
                       : nullptr;
  if (!copy) {
    dropKept();
    return;
  }
  kept_.push_back(copy);
  keptBytes_ += size;
  // The oldest group goes once the newer ones hold more packets than the
  // queue and the decoder's delay can have pictures of.
  while (keys_.size() > 1 && kept_.size() - keys_[1] >= kKeptAfterKey) {
    const std::size_t drop = keys_[1];
    for (std::size_t i = 0; i < drop; ++i) {
      keptBytes_ -= static_cast<std::size_t>(std::max(kept_.front()->size, 0));
      av_packet_free(&kept_.front());
      kept_.pop_front();
    }
    keys_.pop_front();
    for (std::size_t& k : keys_) k -= drop;
  }
}

void VideoDecoder::setReduced(bool reduced) {
  // Frame threads hold pictures back for as many packets as they run: the
  // pictures decoded again from the last key would not all come out at
  // once. Decodes that share the processors out with many others run one
  // thread each, and those are the ones it pays for.
  reduced_ = reduced && ctx_ && ctx_->codec_id == AV_CODEC_ID_H264 && !device_ &&
             !(ctx_->active_thread_type & FF_THREAD_FRAME);
}

bool VideoDecoder::redecodeFromKey(std::int64_t fromUs,
                                   const std::function<void(AVFrame*)>& onFrame) {
  if (!ctx_ || keys_.empty() || !format_ || !stream_) return false;
  // The newest key picture at or before `fromUs`, else the oldest kept.
  std::size_t start = keys_.front();
  for (const std::size_t k : keys_) {
    const AVPacket* key = kept_[k];
    if (key->pts == AV_NOPTS_VALUE ||
        av_rescale_q(key->pts, stream_->time_base, AV_TIME_BASE_Q) > fromUs)
      break;
    start = k;
  }
  std::deque<AVPacket*> packets;
  packets.swap(kept_);
  keys_.clear();
  keptBytes_ = 0;
  const bool wasReduced = reduced_;
  // The new decoder keeps the packets again as it is given them. It runs as
  // many threads as the one it replaces: frame threads, taken because fewer
  // decodes run now, would give the pictures of these packets only later.
  threadsOverride_ = ctx_->thread_count;
  const bool opened = open(format_, stream_, hwDecode_, live_);
  threadsOverride_ = -1;
  setReduced(opened && wasReduced);
  for (std::size_t i = 0; i < packets.size(); ++i) {
    if (opened && i >= start) decodePacket(packets[i], onFrame);
    av_packet_free(&packets[i]);
  }
  return opened;
}

bool VideoDecoder::open(AVFormatContext* format, AVStream* stream, bool hwDecode, bool live) {
  close();
  format_ = format, stream_ = stream, hwDecode_ = hwDecode, live_ = live;
  const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
  if (!codec) return false;
  ctx_ = avcodec_alloc_context3(codec);
  if (!ctx_ || avcodec_parameters_to_context(ctx_, stream->codecpar) < 0) {
    avcodec_free_context(&ctx_);
    return false;
  }
  ctx_->pkt_timebase = stream->time_base;
  // av_cpu_count counts the processors this process may run on.
  ctx_->thread_count = threadsOverride_ >= 0
                           ? threadsOverride_
                           : decoderThreads(av_cpu_count(), mediaDecodeThreads().load());
  if (live) ctx_->flags |= AV_CODEC_FLAG_LOW_DELAY;
  if (hardwareWanted(stream->codecpar, hwDecode, forcedSoftware_)) {
    device_ = ops.device ? ops.device() : nullptr;
    if (device_ && ops.attachDevice) {
      ctx_->hw_device_ctx = av_buffer_ref(device_);
      ctx_->get_format = &pickHardwareFormat;
    }
  }
  if (!device_) ctx_->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
  // avcC extradata names the size of the NAL length fields; without it
  // the stream has start codes.
  const AVCodecParameters* par = stream->codecpar;
  nalLengthSize_ =
      par->extradata_size >= 5 && par->extradata[0] == 1 ? (par->extradata[4] & 3) + 1 : 0;
  if (avcodec_open2(ctx_, codec, nullptr) < 0) {
    close();
    return false;
  }
  return true;
}

void VideoDecoder::countError(int err) {
  if (device_ && err < 0 && err != AVERROR_EOF && err != AVERROR(EAGAIN)) ++hwErrors_;
}

void VideoDecoder::receive(const std::function<void(AVFrame*)>& onFrame) {
  if (!ctx_) return;
  AVFrame* frame = av_frame_alloc();
  int err = 0;
  while ((err = ops.receive(ctx_, frame)) >= 0) {
    if (frame->pts != AV_NOPTS_VALUE && reducedTimes_.erase(frame->pts)) {
      reducedOut_.insert(frame->pts);
      if (reducedOut_.size() > kReducedTimes) reducedOut_.erase(reducedOut_.begin());
    }
    onFrame(frame);
    av_frame_unref(frame);
  }
  av_frame_free(&frame);
  countError(err);
}

void VideoDecoder::decodePacket(const AVPacket* packet,
                                const std::function<void(AVFrame*)>& onFrame) {
  if (!ctx_) return;
  if (packet && ctx_->codec_id == AV_CODEC_ID_H264 && !device_) {
    keepPacket(packet);
    // The filter is left out only where the packet is known to be a picture
    // nothing refers to, with a time stamp that names it when it comes out.
    const bool leaveOut =
        reduced_ && packet->pts != AV_NOPTS_VALUE &&
        !h264Referenced(packet->data, static_cast<std::size_t>(std::max(packet->size, 0)),
                        nalLengthSize_);
    ctx_->skip_loop_filter = leaveOut ? AVDISCARD_NONREF : AVDISCARD_DEFAULT;
    if (leaveOut) {
      reducedTimes_.insert(packet->pts);
      if (reducedTimes_.size() > kReducedTimes) reducedTimes_.erase(reducedTimes_.begin());
    }
  }
  countError(ops.send(ctx_, packet));
  receive(onFrame);
  if (!device_ || hwErrors_ <= 2) return;
  std::fprintf(stderr, "[media] %s: the hardware decoder fails, decoding in software\n",
               address_.c_str());
  forcedSoftware_ = true;
  hwErrors_ = 0;
  if (ctx_->codec_id == AV_CODEC_ID_PRORES) proresHardwareFailed() = true;
  close();
  if (!format_ || !stream_ || !open(format_, stream_, hwDecode_, live_)) return;
  ops.send(ctx_, packet);
  receive(onFrame);
}

void VideoDecoder::flush() {
  if (ctx_) avcodec_flush_buffers(ctx_);
  dropKept();
  reducedTimes_.clear();
  reducedOut_.clear();
}

std::shared_ptr<const VideoFrame> VideoDecoder::toVideoFrame(AVFrame* frame, int scaleWidth,
                                                             int scaleHeight) {
  const AVFrame* source = frame;
  if (frame->hw_frames_ctx) {
    if (!download_) download_ = av_frame_alloc();
    av_frame_unref(download_);
    if (av_hwframe_transfer_data(download_, frame, 0) < 0 ||
        av_frame_copy_props(download_, frame) < 0) {
      ++hwErrors_;
      return nullptr;
    }
    hwErrors_ = 0;
    source = download_;
  }
  auto out = scaleWidth >= 1 ? conv_.scale(source, scaleWidth, scaleHeight) : conv_.convert(source);
  // A new frame, not yet handed to anyone.
  if (out && frame->pts != AV_NOPTS_VALUE && reducedOut_.count(frame->pts))
    std::const_pointer_cast<VideoFrame>(out)->reducedDecode = true;
  return out;
}

std::string VideoDecoder::describe(const AVFrame* frame) const {
  QString name = QString::fromStdString(address_).replace('\\', '/');
  name = name.mid(name.lastIndexOf('/') + 1);
  const AVRational rate = format_ && stream_ ? av_guess_frame_rate(format_, stream_, nullptr)
                                             : AVRational{0, 1};
  const double fps = rate.den > 0 ? av_q2d(rate) : 0.0;
  const double mbps = format_ && format_->bit_rate > 0 ? format_->bit_rate / 1e6 : 0.0;
  QString text = QString::fromUtf8(ctx_ ? ctx_->codec->name : "?");
  if (ctx_) {
    if (const char* profile = avcodec_profile_name(ctx_->codec_id, ctx_->profile))
      text += ' ' + QString::fromUtf8(profile);
  }
  int pixfmt = frame->format;
  if (frame->hw_frames_ctx)
    pixfmt = reinterpret_cast<AVHWFramesContext*>(frame->hw_frames_ctx->data)->sw_format;
  const char* fmtName = av_get_pix_fmt_name(static_cast<AVPixelFormat>(pixfmt));
  text += ' ' + QString::fromUtf8(fmtName ? fmtName : "?") + ", ";
  if (frame->hw_frames_ctx) {
    text += QStringLiteral("hardware (%1)").arg(av_hwdevice_get_type_name(kDeviceType));
  } else {
    text += QStringLiteral("software (%1 threads%2)")
                .arg(ctx_ ? ctx_->thread_count : 0)
                .arg(device_ ? ", no hardware decoder for this format" : "");
  }
  qInfo().noquote() << QStringLiteral("Video %1: %2x%3 %4 fps %5 Mbit/s, %6")
                           .arg(name)
                           .arg(frame->width)
                           .arg(frame->height)
                           .arg(fps, 0, 'f', 2)
                           .arg(mbps, 0, 'f', 1)
                           .arg(text);
  return text.toStdString();
}

}  // namespace brv
