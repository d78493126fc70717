/*
 * Decodes the video stream of a file, scales the pictures to NV12 and hands them to the recorder
 * with times computed from the frame count. Packets pass through the decoder one by one, and a
 * final flush brings out the pictures it still holds. The range is filled in only after waiting
 * for the recorder's writer.
 */
#include "show/replay/fly_import.h"

#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include "show/replay/camera_recorder.h"

namespace brv {

FlyImportResult importFlyVideo(const std::string& path, CameraRecorder& clips, int width,
                               int height, double start) {
  FlyImportResult result;
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) {
    result.error = "cannot open the rendered video";
    return result;
  }
  AVCodecContext* codec = nullptr;
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  SwsContext* sws = nullptr;
  int stream = -1;
  double period = 40;
  // Serves success and failure alike: the FFmpeg free functions accept null, so it works however
  // far the setup came.
  const auto finish = [&] {
    sws_freeContext(sws);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    avformat_close_input(&format);
  };
  if (avformat_find_stream_info(format, nullptr) < 0 ||
      (stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0)) < 0) {
    result.error = "the rendered video holds no pictures";
    finish();
    return result;
  }
  const AVStream* st = format->streams[stream];
  const AVCodec* decoder = avcodec_find_decoder(st->codecpar->codec_id);
  codec = decoder ? avcodec_alloc_context3(decoder) : nullptr;
  if (!codec || avcodec_parameters_to_context(codec, st->codecpar) < 0 ||
      avcodec_open2(codec, decoder, nullptr) < 0) {
    result.error = "cannot decode the rendered video";
    finish();
    return result;
  }
  const AVRational rate = st->avg_frame_rate.num > 0 ? st->avg_frame_rate : st->r_frame_rate;
  // A rate of 30000/1001 gives about 33.37 ms per picture; without a usable rate the preset 40 ms
  // stays.
  if (rate.num > 0 && rate.den > 0) period = 1000.0 * rate.den / rate.num;
  std::vector<std::uint8_t> pixels;
  const auto take = [&]() {
    while (avcodec_receive_frame(codec, frame) == 0) {
      sws = sws_getCachedContext(sws, frame->width, frame->height,
                                 static_cast<AVPixelFormat>(frame->format), width, height,
                                 AV_PIX_FMT_NV12, SWS_BILINEAR, nullptr, nullptr, nullptr);
      if (!sws) continue;
      // NV12 takes 3/2 bytes per pixel, 3110400 for 1920x1080. Sized anew each turn, since
      // pushWait may have taken the storage.
      pixels.assign(static_cast<std::size_t>(width) * height * 3 / 2, 0);
      uint8_t* dst[2] = {pixels.data(), pixels.data() + static_cast<std::size_t>(width) * height};
      int stride[2] = {width, width};
      sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst, stride);
      clips.pushWait(pixels, width, height, start + period * result.frames);
      ++result.frames;
    }
  };
  while (av_read_frame(format, packet) >= 0) {
    if (packet->stream_index == stream && avcodec_send_packet(codec, packet) >= 0) take();
    av_packet_unref(packet);
  }
  // A null packet starts draining; without it, pictures the decoder delays for reordering would be
  // lost.
  avcodec_send_packet(codec, nullptr);
  take();
  finish();
  if (result.frames == 0) {
    result.error = "the rendered video holds no pictures";
    return result;
  }
  clips.waitIdle();
  result.in = start;
  // One period past the last picture: 50 pictures at 40 ms put the last at start + 1960 and out at
  // start + 2000.
  result.out = start + period * result.frames;
  return result;
}

}  // namespace brv
