/*
 * Drives an FFmpeg decoder for one stream, in hardware where the stream's parameters allow, and
 * turns its pictures into frames. open picks the device and the thread count; decodePacket sends a
 * packet, drains the pictures into the callback and then looks at the error count. Past two
 * counted errors it closes the hardware decoder, reopens in software and sends the same packet
 * again. The hardware device and the ProRes failure flag are shared by all decoders of the
 * process.
 */
#include "sources/media/video_decoder.h"

#include <QDebug>
#include <QString>
#include <algorithm>
#include <cmath>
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

// FFmpeg calls this with the formats it can output, ended by AV_PIX_FMT_NONE. Without VAAPI among
// them the first one offered is taken, so a decoder with a device attached can still give pictures
// in ordinary memory; describe reports that case.
AVPixelFormat pickHardwareFormat(AVCodecContext*, const AVPixelFormat* formats) {
  for (const AVPixelFormat* f = formats; *f != AV_PIX_FMT_NONE; ++f)
    if (*f == AV_PIX_FMT_VAAPI) return *f;
  return formats[0];
}

AVBufferRef* cachedDevice() { return sharedHardwareDevice(); }

}  // namespace

// With 8 processors and 2 decoders the share is 4, and a 3840x2160 stream at 30 fps asks for 2
// threads and gets 2. For one decoder alone the share is 0, so a stream that wants as many threads
// as there are processors, or more, returns 0.
int decoderThreads(int processors, int decoders, double pixelsPerSecond) {
  const int share = decoders <= 1 ? 0 : std::max(1, processors / decoders);
  // Written as a negation so that a NaN rate counts as unknown too.
  if (!(pixelsPerSecond > 0)) return share;
  const double wanted = std::ceil(pixelsPerSecond / kPixelsPerDecodeThread);
  const int most = share > 0 ? share : std::max(1, processors);
  // The comparison is made in double, so a huge rate never reaches the cast to int.
  return wanted >= most ? share : std::max(1, static_cast<int>(wanted));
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
  // An unknown pixel format has no descriptor and does not rule hardware out. For 4:2:0
  // log2_chroma_h is 1; for 4:2:2 and 4:4:4 it is 0.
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
  // Held while the device is made, so decoders opening together wait for one attempt instead of
  // each starting their own.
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
    // A null device is stored as well; that entry is what keeps a failed attempt from being
    // repeated.
    it = cache.emplace(kDeviceType, device).first;
  }
  // The cache keeps its own reference, and the caller must unref the one it gets.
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

// Both calls set their pointer to null, so closing twice does no harm. The error count, the
// software choice and the stored open arguments survive, which decodePacket relies on when it
// reopens.
void VideoDecoder::close() {
  avcodec_free_context(&ctx_);
  av_buffer_unref(&device_);
}

bool VideoDecoder::open(AVFormatContext* format, AVStream* stream, bool hwDecode, bool live) {
  close();
  // Kept for decodePacket, which opens again with the same arguments; format and stream are not
  // owned here and must outlive that use.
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
  const AVRational rate = av_guess_frame_rate(format, stream, nullptr);
  const double pixelsPerSecond =
      rate.num > 0 && rate.den > 0
          ? double(stream->codecpar->width) * stream->codecpar->height * av_q2d(rate)
          : 0.0;
  ctx_->thread_count = decoderThreads(av_cpu_count(), mediaDecodeThreads().load(), pixelsPerSecond);
  if (live) ctx_->flags |= AV_CODEC_FLAG_LOW_DELAY;
  if (hardwareWanted(stream->codecpar, hwDecode, forcedSoftware_)) {
    device_ = ops.device ? ops.device() : nullptr;
    if (device_ && ops.attachDevice) {
      // The codec context gets a reference of its own, released with the context; device_ stays as
      // the mark that hardware is in use.
      ctx_->hw_device_ctx = av_buffer_ref(device_);
      ctx_->get_format = &pickHardwareFormat;
    }
  }
  if (!device_) ctx_->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
  if (avcodec_open2(ctx_, codec, nullptr) < 0) {
    close();
    return false;
  }
  return true;
}

// EAGAIN and EOF are the normal ends of a drain, not failures. Errors of a software decoder are
// not counted.
void VideoDecoder::countError(int err) {
  if (device_ && err < 0 && err != AVERROR_EOF && err != AVERROR(EAGAIN)) ++hwErrors_;
}

// The picture is unreferenced as soon as onFrame returns, so a callback that keeps it must take
// its own reference.
void VideoDecoder::receive(const std::function<void(AVFrame*)>& onFrame) {
  if (!ctx_) return;
  AVFrame* frame = av_frame_alloc();
  int err = 0;
  while ((err = ops.receive(ctx_, frame)) >= 0) {
    onFrame(frame);
    av_frame_unref(frame);
  }
  av_frame_free(&frame);
  countError(err);
}

void VideoDecoder::decodePacket(const AVPacket* packet,
                                const std::function<void(AVFrame*)>& onFrame) {
  if (!ctx_) return;
  countError(ops.send(ctx_, packet));
  receive(onFrame);
  // The third error triggers the fall-back. One packet can add two, from send and from receive,
  // and toVideoFrame adds one for a failed download, while a download that works sets the count
  // back to 0.
  if (!device_ || hwErrors_ <= 2) return;
  std::fprintf(stderr, "[media] %s: the hardware decoder fails, decoding in software\n",
               address_.c_str());
  forcedSoftware_ = true;
  hwErrors_ = 0;
  // Must come before close, which frees the context read here.
  if (ctx_->codec_id == AV_CODEC_ID_PRORES) proresHardwareFailed() = true;
  close();
  // If reopening fails, ctx_ stays null and later packets are ignored.
  if (!format_ || !stream_ || !open(format_, stream_, hwDecode_, live_)) return;
  // The result needs no counting, as device_ is null by now.
  ops.send(ctx_, packet);
  receive(onFrame);
}

void VideoDecoder::flush() {
  // After a null packet has ended the stream, FFmpeg takes new packets only once the decoder is
  // flushed.
  if (ctx_) avcodec_flush_buffers(ctx_);
}

std::shared_ptr<const VideoFrame> VideoDecoder::toVideoFrame(AVFrame* frame, int scaleWidth,
                                                             int scaleHeight) {
  const AVFrame* source = frame;
  // Pictures with a frames context lie in the device's memory and are copied to download_ first.
  // That frame is reused between calls, so its old buffers are released before the transfer.
  if (frame->hw_frames_ctx) {
    if (!download_) download_ = av_frame_alloc();
    av_frame_unref(download_);
    // The transfer moves the pixels; timestamps and colour properties need the second call.
    if (av_hwframe_transfer_data(download_, frame, 0) < 0 ||
        av_frame_copy_props(download_, frame) < 0) {
      ++hwErrors_;
      return nullptr;
    }
    hwErrors_ = 0;
    source = download_;
  }
  return scaleWidth >= 1 ? conv_.scale(source, scaleWidth, scaleHeight) : conv_.convert(source);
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
  // For a hardware picture the format names the device surface; sw_format gives the real pixel
  // layout.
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
