// Writer-thread cost of one file sink per packet: 100,000 H.264-labelled
// packets of 512 bytes (Annex B slices, a keyframe every 50) pushed into an MPEG-TS file in
// a temporary folder, timed from the first push until the sink has written
// them all. Prints the packets a second and the nanoseconds per packet of
// the best of five runs.
// Run by hand: ./build/bench/outputs_sink_write_bench [packets, default 100000]
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "outputs/enc/sink.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
}

namespace {

double runOnce(const std::string& path, int packets) {
  AVCodecParameters* params = avcodec_parameters_alloc();
  params->codec_type = AVMEDIA_TYPE_VIDEO;
  params->codec_id = AV_CODEC_ID_H264;
  params->width = 1280;
  params->height = 720;
  brv::enc::StreamDesc video;
  video.params = params;
  video.timeBase = AVRational{1, 25};
  video.isVideo = true;
  brv::enc::SinkSpec setup;
  setup.url = path;
  setup.format = "mpegts";
  setup.maxLatencySeconds = 0;
  setup.label = setup.target = path;
  double seconds = 0;
  {
    brv::enc::Sink sink(1, setup, {video}, 25, 1);
    sink.start();
    AVPacket* packet = av_packet_alloc();
    av_new_packet(packet, 512);
    std::fill(packet->data, packet->data + 512, std::uint8_t{0x5a});
    packet->data[0] = packet->data[1] = packet->data[2] = 0;
    packet->data[3] = 1;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < packets; ++i) {
      packet->pts = packet->dts = i;
      packet->flags = i % 50 == 0 ? AV_PKT_FLAG_KEY : 0;
      packet->data[4] = i % 50 == 0 ? 0x65 : 0x41;  // an IDR or a plain slice after its start code
      sink.push(packet, 0, 1, 25);
    }
    sink.finish();
    sink.join();
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const auto stats = sink.stats();
    if (stats.bytes < static_cast<std::int64_t>(packets) * 512)
      std::printf("only %lld bytes written\n", static_cast<long long>(stats.bytes));
    av_packet_free(&packet);
  }
  avcodec_parameters_free(&params);
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  av_log_set_level(AV_LOG_ERROR);
  const int packets = argc > 1 ? std::max(1000, std::atoi(argv[1])) : 100000;
  QTemporaryDir dir;
  double best = 1e9;
  for (int run = 0; run < 5; ++run)
    best = std::min(best, runOnce(dir.filePath("sink.ts").toStdString(), packets));
  std::printf("file sink: %d packets in %.3f s: %.0f packets a second, %.0f ns a packet\n", packets,
              best, packets / best, best * 1e9 / packets);
  return 0;
}
