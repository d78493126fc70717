/*
 * Encodes a series of pictures into an AVI or MP4 file with FFmpeg. The first picture that is not
 * null makes write open the file and, except for DV, fixes the clip's size; later ones are scaled
 * to it. Each picture is converted, numbered and passed to encode, which moves finished packets
 * into the file. finish must come last, as it drains the encoder and writes the trailer. The first
 * error is kept in `error_`, stops further writes and is what finish returns.
 */
#include "sources/videodelay/clip_writer.h"

#include <algorithm>
#include <cmath>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace brv::videodelay {

namespace {

bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace

// Matches the start of the name, case-sensitively; a name that fits no prefix means H.264. The
// container, the size estimate and the encoder all follow from this choice.
ClipCodec clipCodec(const std::string& codecName) {
  if (startsWith(codecName, "MJPEG")) return ClipCodec::Mjpeg;
  if (startsWith(codecName, "YUV")) return ClipCodec::Yuv;
  if (startsWith(codecName, "DV")) return ClipCodec::Dv;
  return ClipCodec::H264;
}

bool clipIsAvi(const std::string& codecName) { return clipCodec(codecName) != ClipCodec::H264; }

// The length of one frame in seconds: 25 gives 1/25 and 29.97 gives 1001/30000. Other rates are
// rounded to whole numbers, so 23.976 gives 1/24, and the rate is at least 1.
Rational clipTimeBase(double fps) {
  if (std::abs(fps - 29.97) < 0.01) return {1001, 30000};
  if (std::abs(fps - 59.94) < 0.01) return {1001, 60000};
  const long rounded = std::lround(fps);
  return {1, static_cast<int>(std::max(rounded, 1L))};
}

std::uint64_t clipBytesAtMost(const std::string& codecName, int width, int height, double fps,
                              int frames) {
  // Widened before multiplying, so large pictures do not overflow an int; the minimums keep zero
  // or negative sizes and counts from wrapping round.
  const std::uint64_t pixels =
      std::uint64_t(std::max(width, 2)) * std::uint64_t(std::max(height, 2));
  const std::uint64_t count = std::uint64_t(std::max(frames, 1));
  const double rate = fps > 0 ? fps : 29.97;
  std::uint64_t frameBytes = 0;
  switch (clipCodec(codecName)) {
    case ClipCodec::Yuv:
      frameBytes = pixels * 2;
      break;
    case ClipCodec::Dv: {
      // DV50 frames: 720x576 at 25 fps, 720x480 at 29.97.
      const bool pal = std::abs(rate - 25) <= 1 || std::abs(rate - 50) <= 1;
      frameBytes = pal ? 288000 : 240000;
      break;
    }
    case ClipCodec::Mjpeg:
      frameBytes = pixels * 3 / 2;
      break;
    case ClipCodec::H264:
      // The encoder aims at ten bits a pixel each second.
      frameBytes = static_cast<std::uint64_t>(std::ceil(double(pixels) * 10 / 8 / rate)) * 2;
      break;
  }
  // Each frame's entry in the index and its chunk header, and the headers.
  return count * (frameBytes + 64) + 64 * 1024;
}

struct ClipWriter::Impl {
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  AVStream* stream = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  SwsContext* convert = nullptr;
  std::string encoder;
  bool fileOpen = false;
  bool headerWritten = false;
  std::int64_t written = 0;

  // Works after an open that stopped at any step, since the FFmpeg free functions used here accept
  // null. The file is closed before the format context that holds its handle is freed; the stream
  // belongs to that context and is freed with it.
  ~Impl() {
    sws_freeContext(convert);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    if (format) {
      if (fileOpen) avio_closep(&format->pb);
      avformat_free_context(format);
    }
  }
};

ClipWriter::ClipWriter(QString path, std::string codecName, double fps)
    : path_(std::move(path)), codecName_(std::move(codecName)), fps_(fps > 0 ? fps : 29.97) {}

ClipWriter::~ClipWriter() = default;

// True once the header is written, and false again after finish has released everything.
bool ClipWriter::opened() const { return impl_ && impl_->headerWritten; }
std::string ClipWriter::encoderName() const { return impl_ ? impl_->encoder : std::string(); }
int ClipWriter::width() const { return impl_ && impl_->codec ? impl_->codec->width : 0; }
int ClipWriter::height() const { return impl_ && impl_->codec ? impl_->codec->height : 0; }

// On failure `impl_` stays allocated and `error_` is set, which is what makes later writes return
// early. finish then still knows from `headerWritten` whether a trailer is due.
bool ClipWriter::open(const QImage& first) {
  impl_ = std::make_unique<Impl>();
  Impl& d = *impl_;
  const ClipCodec kind = clipCodec(codecName_);
  int w = first.width(), h = first.height();
  double rate = fps_;
  if (kind == ClipCodec::Dv) {
    // The same test as in clipBytesAtMost, so the estimate and the file agree on the frame size:
    // rates of 24 to 26 and 49 to 51 take 576 lines.
    const bool pal = std::abs(fps_ - 25) <= 1 || std::abs(fps_ - 50) <= 1;
    w = 720;
    h = pal ? 576 : 480;
    rate = pal ? 25 : 30000.0 / 1001;
  }
  // Formats with halved chroma need even sides: 1921 becomes 1920, and a side of 1 becomes 0 and
  // is refused below.
  w &= ~1;
  h &= ~1;
  if (w <= 0 || h <= 0) {
    error_ = "Unable to create " + path_;
    return false;
  }
  const QByteArray file = path_.toUtf8();
  if (avformat_alloc_output_context2(&d.format, nullptr, clipIsAvi(codecName_) ? "avi" : "mp4",
                                     file.constData()) < 0 ||
      !d.format) {
    error_ = "Unable to create " + path_;
    return false;
  }

  std::vector<const char*> names;
  AVPixelFormat pixels = AV_PIX_FMT_YUV420P;
  switch (kind) {
    case ClipCodec::Mjpeg:
      names = {"mjpeg"};
      pixels = AV_PIX_FMT_YUVJ420P;
      break;
    case ClipCodec::Yuv:
      names = {"rawvideo"};
      pixels = AV_PIX_FMT_UYVY422;
      break;
    case ClipCodec::Dv:
      names = {"dvvideo"};
      pixels = AV_PIX_FMT_YUV422P;
      break;
    case ClipCodec::H264:
      // The platform's own encoders first (one that exists but finds no
      // device fails to open and the next is tried), software H.264, then
      // MPEG-4.
      names = {"h264_videotoolbox", "h264_nvenc", "h264_amf", "libx264",
               "h264_mf",           "h264_qsv",   "mpeg4"};
      break;
  }
  const Rational base = clipTimeBase(rate);
  // The first encoder that opens is kept. One that is absent from the FFmpeg build or fails to
  // open is passed over, and its context is freed before the next is tried.
  for (const char* name : names) {
    const AVCodec* encoder = avcodec_find_encoder_by_name(name);
    if (!encoder) continue;
    AVCodecContext* c = avcodec_alloc_context3(encoder);
    if (!c) continue;
    c->width = w;
    c->height = h;
    c->pix_fmt = pixels;
    // One tick is one frame, which lets write use a plain frame count as the timestamp.
    c->time_base = AVRational{base.num, base.den};
    c->framerate = AVRational{base.den, base.num};
    c->bit_rate = std::int64_t(w) * h * 10;
    // At most about a second between keyframes: 29.97 gives 30 frames.
    c->gop_size = static_cast<int>(std::lround(rate));
    if (kind == ClipCodec::Mjpeg) {
      // With this flag the encoder works to the fixed quality set below instead of the bit rate.
      c->flags |= AV_CODEC_FLAG_QSCALE;
      c->global_quality = 3 * FF_QP2LAMBDA;
    }
    // MP4 keeps the codec's setup data in the file header instead of in the packets, and the
    // encoder has to know this before it is opened.
    if (d.format->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* options = nullptr;
    if (std::string(name) == "libx264") av_dict_set(&options, "preset", "veryfast", 0);
    const int r = avcodec_open2(c, encoder, &options);
    // avcodec_open2 leaves options it did not use in the dictionary, so it is freed whether or not
    // opening worked.
    av_dict_free(&options);
    if (r < 0) {
      avcodec_free_context(&c);
      continue;
    }
    d.codec = c;
    d.encoder = name;
    break;
  }
  if (!d.codec) {
    error_ = "No H.264 / MPEG-4 encoder available";
    return false;
  }
  d.stream = avformat_new_stream(d.format, nullptr);
  // Copied after the encoder is opened, because opening it fills in the setup data that the header
  // needs.
  if (!d.stream || avcodec_parameters_from_context(d.stream->codecpar, d.codec) < 0) {
    error_ = "Unable to create " + path_;
    return false;
  }
  // Only a request: writing the header may change the stream's time base, which is why encode
  // rescales each packet.
  d.stream->time_base = d.codec->time_base;
  if (!(d.format->oformat->flags & AVFMT_NOFILE)) {
    if (avio_open(&d.format->pb, file.constData(), AVIO_FLAG_WRITE) < 0) {
      error_ = "Unable to write " + path_;
      return false;
    }
    d.fileOpen = true;
  }
  if (avformat_write_header(d.format, nullptr) < 0) {
    error_ = "Unable to write the MP4 header";
    return false;
  }
  // From here on finish writes a trailer, even when one of the steps below fails.
  d.headerWritten = true;
  d.frame = av_frame_alloc();
  d.packet = av_packet_alloc();
  if (!d.frame || !d.packet) {
    error_ = "Unable to write " + path_;
    return false;
  }
  d.frame->format = pixels;
  d.frame->width = w;
  d.frame->height = h;
  if (av_frame_get_buffer(d.frame, 0) < 0) {
    error_ = "Unable to write " + path_;
    return false;
  }
  // Both sizes are the same, so this converts the pixel format only; write does the scaling
  // beforehand.
  d.convert = sws_getContext(w, h, AV_PIX_FMT_RGBA, w, h, pixels, SWS_BILINEAR, nullptr, nullptr,
                             nullptr);
  if (!d.convert) {
    error_ = "Unable to write " + path_;
    return false;
  }
  return true;
}

// Sends one frame, or null to start draining, and then takes out the packets that are ready. An
// encoder may hold frames back, so a call can succeed without writing a packet. After a flush the
// encoder accepts no more frames, so only finish asks for one.
bool ClipWriter::encode(bool flush) {
  Impl& d = *impl_;
  if (avcodec_send_frame(d.codec, flush ? nullptr : d.frame) < 0) return false;
  while (true) {
    const int r = avcodec_receive_packet(d.codec, d.packet);
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
    if (r < 0) return false;
    // Every frame lasts one tick of the codec's time base; without a
    // duration the container gives the last frame none and players drop it.
    if (d.packet->duration <= 0) d.packet->duration = 1;
    // From frames to the container's ticks: with a stream time base of 1/12800, frame 3 at 25 fps
    // becomes 1536.
    av_packet_rescale_ts(d.packet, d.codec->time_base, d.stream->time_base);
    d.packet->stream_index = d.stream->index;
    // This takes over the packet's data and leaves the packet blank, so the same one serves the
    // next round.
    if (av_interleaved_write_frame(d.format, d.packet) < 0) return false;
  }
}

bool ClipWriter::write(const QImage& image) {
  if (!error_.isEmpty()) return false;
  // A null picture is skipped and counts as success; it neither opens the file nor takes a frame
  // number.
  if (image.isNull()) return true;
  if (!impl_ && !open(image)) return false;
  Impl& d = *impl_;
  QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
  const int w = d.codec->width, h = d.codec->height;
  if (rgba.width() != w || rgba.height() != h)
    rgba = rgba.scaled(w, h, Qt::IgnoreAspectRatio, Qt::FastTransformation);
  // The encoder may still hold the previous picture's buffer; this gives the frame a new one in
  // that case, so that queued pictures are not overwritten.
  if (av_frame_make_writable(d.frame) < 0) {
    error_ = "Unable to write " + path_;
    return false;
  }
  const std::uint8_t* planes[1] = {rgba.constBits()};
  const int strides[1] = {static_cast<int>(rgba.bytesPerLine())};
  sws_scale(d.convert, planes, strides, 0, h, d.frame->data, d.frame->linesize);
  d.frame->pts = d.written++;
  if (!encode(false)) {
    error_ = "Unable to write " + path_;
    return false;
  }
  return true;
}

QString ClipWriter::finish() {
  if (impl_ && impl_->headerWritten) {
    // After an earlier error the encoder is not drained, but the trailer is still written to
    // complete the file as far as it got.
    if (error_.isEmpty() && !encode(true)) error_ = "Unable to write " + path_;
    av_write_trailer(impl_->format);
  } else if (error_.isEmpty()) {
    error_ = "The Video Delay buffer is empty";
  }
  // Closes the file, so it has to follow the trailer.
  impl_.reset();
  return error_;
}

}  // namespace brv::videodelay
