// A decoder on the best stream of one kind, and a cached pixel converter:
// what the image sequence and the ProRes job share.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

namespace brv::media {

struct Decoder {
  AVCodecContext* ctx = nullptr;
  int stream = -1;
  ~Decoder() { avcodec_free_context(&ctx); }
  // Opens the decoder of the best stream of `type`; false when there is
  // none, no decoder for it, or it does not open.
  bool open(AVFormatContext* input, AVMediaType type);
};

// A scaler kept while the source format and size stay the same.
class ScalerCache {
 public:
  ~ScalerCache() { sws_freeContext(sws_); }
  SwsContext* get(int srcW, int srcH, AVPixelFormat src, int dstW, int dstH, AVPixelFormat dst,
                  int flags);

 private:
  SwsContext* sws_ = nullptr;
  int key_[7] = {};
};

struct Frame {
  AVFrame* frame = av_frame_alloc();
  ~Frame() { av_frame_free(&frame); }
};

}  // namespace brv::media
