/*
 * Wraps one libavcodec decoder together with a packet and a frame that are reused between calls.
 * open must succeed before decode does anything; decode then sends a picture's pieces one by one
 * and collects the output.
 */
#include "meetings/media/picture_decoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace brv::media {

PictureDecoder::PictureDecoder() : packet_(av_packet_alloc()), frame_(av_frame_alloc()) {}

PictureDecoder::~PictureDecoder() {
  close();
  av_packet_free(&packet_);
  av_frame_free(&frame_);
}

// Leaves ctx_ null, so closing twice does no harm and decode returns an empty result until the
// next open.
void PictureDecoder::close() { avcodec_free_context(&ctx_); }

bool PictureDecoder::open(const std::string& codec) {
  close();
  codec_ = codec;
  const AVCodecID id = codec == "vp9" ? AV_CODEC_ID_VP9 : codec == "vp8" ? AV_CODEC_ID_VP8 : AV_CODEC_ID_H264;
  const AVCodec* decoder = avcodec_find_decoder(id);
  if (!decoder) return false;
  ctx_ = avcodec_alloc_context3(decoder);
  if (!ctx_) return false;
  ctx_->flags |= AV_CODEC_FLAG_LOW_DELAY;
  ctx_->thread_count = 4;
  // Slice threads share the work within one picture; frame threads would delay output by several
  // pictures.
  ctx_->thread_type = FF_THREAD_SLICE;
  if (avcodec_open2(ctx_, decoder, nullptr) < 0) {
    close();
    return false;
  }
  return true;
}

void PictureDecoder::flush() {
  if (ctx_) avcodec_flush_buffers(ctx_);
}

PictureDecoder::Result PictureDecoder::decode(const std::vector<std::vector<std::uint8_t>>& pieces, bool key,
                                              std::int64_t ptsUs) {
  Result r;
  if (!ctx_ || !packet_ || !frame_) return r;
  for (const auto& piece : pieces) {
    av_packet_unref(packet_);
    if (av_new_packet(packet_, static_cast<int>(piece.size())) < 0) {
      r.sendFailed = true;
      break;
    }
    std::copy(piece.begin(), piece.end(), packet_->data);
    // Pieces of one picture share its time stamp and key flag.
    packet_->pts = ptsUs;
    if (key) packet_->flags |= AV_PKT_FLAG_KEY;
    const int sent = avcodec_send_packet(ctx_, packet_);
    if (sent < 0 && sent != AVERROR(EAGAIN)) {
      r.sendFailed = true;
      break;
    }
    while (avcodec_receive_frame(ctx_, frame_) == 0) {
      if (frame_->decode_error_flags) r.errorFlags = true;
      // Releases the picture from an earlier piece, so the last one decoded is returned, as with
      // VP9 layer frames.
      av_frame_free(&r.picture);
      r.picture = av_frame_clone(frame_);
      av_frame_unref(frame_);
    }
  }
  av_packet_unref(packet_);
  // After a failed send, a picture already decoded from earlier pieces is withheld.
  if (r.sendFailed) av_frame_free(&r.picture);
  return r;
}

}  // namespace brv::media
