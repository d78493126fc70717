// The bare FFmpeg reference of the media benchmarks: one encoded picture
// per packet decoded from memory with the settings of our receivers' video
// decoder (four slice threads, low delay).
#pragma once

#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

namespace brv::bench {

// Milliseconds for the whole stream, or -1 when not every packet gave a
// picture.
inline double ffmpegDecodeMs(const std::vector<std::vector<std::uint8_t>>& stream, AVCodecID codecId) {
  const AVCodec* codec = avcodec_find_decoder(codecId);
  AVCodecContext* ctx = avcodec_alloc_context3(codec);
  ctx->flags |= AV_CODEC_FLAG_LOW_DELAY;
  ctx->thread_count = 4;
  ctx->thread_type = FF_THREAD_SLICE;
  avcodec_open2(ctx, codec, nullptr);
  AVPacket* pkt = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  int pictures = 0;
  const auto t = std::chrono::steady_clock::now();
  for (const auto& b : stream) {
    av_new_packet(pkt, static_cast<int>(b.size()));
    std::memcpy(pkt->data, b.data(), b.size());
    avcodec_send_packet(ctx, pkt);
    av_packet_unref(pkt);
    while (avcodec_receive_frame(ctx, frame) == 0) {
      ++pictures;
      av_frame_unref(frame);
    }
  }
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
  av_frame_free(&frame);
  av_packet_free(&pkt);
  avcodec_free_context(&ctx);
  return pictures == int(stream.size()) ? ms : -1;
}

}  // namespace brv::bench
