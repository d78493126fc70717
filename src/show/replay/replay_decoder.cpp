/*
 * Turns one JPEG or ProRes packet at a time into a picture, using libavcodec and, for pixel
 * formats that are not passed through, libswscale. decode() first calls open(), which keeps the
 * codec context while kind and profile stay the same, then sends one packet and takes one frame.
 * Context, packet, frame and scaler live on between calls until reset(), which the destructor also
 * runs.
 */
#include "show/replay/replay_decoder.h"

#include <algorithm>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

namespace brv {

ReplayDecoder::~ReplayDecoder() { reset(); }

void ReplayDecoder::reset() {
  if (context_) avcodec_free_context(&context_);
  if (packet_) av_packet_free(&packet_);
  if (picture_) av_frame_free(&picture_);
  if (scaler_) sws_freeContext(scaler_);
  scaler_ = nullptr;
  kind_ = -1;
  profile_ = -1;
}

bool ReplayDecoder::open(bool proRes, int profile) {
  if (context_ && kind_ == (proRes ? 1 : 0) && profile_ == profile) return true;
  if (context_) avcodec_free_context(&context_);
  const AVCodec* codec = avcodec_find_decoder(proRes ? AV_CODEC_ID_PRORES : AV_CODEC_ID_MJPEG);
  if (!codec) return false;
  context_ = avcodec_alloc_context3(codec);
  if (proRes) {
    static const char* tags[] = {"apco", "apcs", "apcn", "apch", "ap4h", "ap4x"};
    const char* tag = tags[std::clamp(profile, 0, 5)];
    context_->codec_tag = MKTAG(tag[0], tag[1], tag[2], tag[3]);
  }
  context_->thread_count = 0;
  // Slice threads share out the work within one frame. Frame threads would hold pictures back for
  // later packets, while decode() expects the picture right after its packet.
  context_->thread_type = FF_THREAD_SLICE;
  if (avcodec_open2(context_, codec, nullptr) != 0) {
    avcodec_free_context(&context_);
    return false;
  }
  kind_ = proRes ? 1 : 0;
  profile_ = profile;
  return true;
}

bool ReplayDecoder::decode(bool proRes, int profile, const std::uint8_t* data, std::size_t size,
                           AVFrame* out) {
  if (!data || size == 0 || !open(proRes, profile)) return false;
  if (!packet_) packet_ = av_packet_alloc();
  if (!picture_) picture_ = av_frame_alloc();
  av_packet_unref(packet_);
  // av_new_packet adds the zeroed padding behind the data that libavcodec may read into; the
  // caller's buffer need not have it.
  if (av_new_packet(packet_, static_cast<int>(size)) < 0) return false;
  std::copy(data, data + size, packet_->data);
  packet_->flags |= AV_PKT_FLAG_KEY;
  const bool sent = avcodec_send_packet(context_, packet_) == 0;
  av_packet_unref(packet_);
  if (!sent || avcodec_receive_frame(context_, picture_) != 0) return false;
  av_frame_unref(out);
  const auto format = static_cast<AVPixelFormat>(picture_->format);
  if (format == AV_PIX_FMT_NV12 || format == AV_PIX_FMT_YUV420P ||
      format == AV_PIX_FMT_YUVJ420P) {
    // Hands over the buffers without copying pixels and leaves picture_ blank for the next call.
    av_frame_move_ref(out, picture_);
    return true;
  }
  scaler_ = sws_getCachedContext(scaler_, picture_->width, picture_->height, format,
                                 picture_->width, picture_->height, AV_PIX_FMT_NV12, SWS_BILINEAR,
                                 nullptr, nullptr, nullptr);
  // av_frame_get_buffer works out its planes from format, width and height, so these come first.
  out->format = AV_PIX_FMT_NV12;
  out->width = picture_->width;
  out->height = picture_->height;
  const bool ok = scaler_ && av_frame_get_buffer(out, 32) == 0 &&
                  sws_scale(scaler_, picture_->data, picture_->linesize, 0, picture_->height,
                            out->data, out->linesize) > 0;
  out->pts = picture_->pts;
  av_frame_unref(picture_);
  return ok;
}

}  // namespace brv
