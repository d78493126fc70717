/*
 * Opens the decoder that turns a job's packets into frames, and keeps one swscale context so that
 * frames of equal size and format do not rebuild it.
 */
#include "ui/tools/media/decoder.h"

#include <algorithm>
#include <iterator>

namespace brv::media {

// A false return can leave `ctx` allocated; the destructor frees it.
bool Decoder::open(AVFormatContext* input, AVMediaType type) {
  const AVCodec* codec = nullptr;
  stream = av_find_best_stream(input, type, -1, -1, &codec, 0);
  if (stream < 0 || !codec) return false;
  ctx = avcodec_alloc_context3(codec);
  if (!ctx) return false;
  const AVStream* source = input->streams[stream];
  if (avcodec_parameters_to_context(ctx, source->codecpar) < 0) return false;
  // Zero lets FFmpeg pick the thread count.
  ctx->thread_count = 0;
  ctx->pkt_timebase = source->time_base;
  return avcodec_open2(ctx, codec, nullptr) >= 0;
}

SwsContext* ScalerCache::get(int srcW, int srcH, AVPixelFormat src, int dstW, int dstH,
                             AVPixelFormat dst, int flags) {
  const int key[7] = {srcW, srcH, int(src), dstW, dstH, int(dst), flags};
  // The null test makes a failed creation be tried again on the next call.
  if (sws_ && std::equal(std::begin(key), std::end(key), std::begin(key_))) return sws_;
  sws_freeContext(sws_);
  sws_ = sws_getContext(srcW, srcH, src, dstW, dstH, dst, flags, nullptr, nullptr, nullptr);
  std::copy(std::begin(key), std::end(key), std::begin(key_));
  return sws_;
}

}  // namespace brv::media
