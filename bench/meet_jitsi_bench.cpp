// The Jitsi client's media paths, each beside the plainest way to do the
// same job, in one run:
// - routing a batch of RTP packets of 8 participants' streams by SSRC to
//   their receivers (the demux, with its counting and feedback bookkeeping)
//   against a loop that only reads each packet's SSRC and looks it up
//   (the routes' receivers drop the packets at once, so the demux's own
//   work is measured); "cpu_pct_at_3000pps" is the share of one core a
//   meeting of 3,000 packets/s costs;
// - handing a decoded 1080p I420 picture to the inputs (wrapped without a
//   copy and delivered) against converting it to NV12 with swscale.
#include <benchmark/benchmark.h>

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "engine/sources/video_frame.h"
#include "meetings/jitsi/demux.h"
#include "meetings/jitsi/media_routes.h"
#include "meetings/kit/delivery.h"
#include "sources/media/frame_conv.h"

namespace brv::jitsi {
namespace {

constexpr int kRoutes = 8;
constexpr int kBatch = 30;  // packets that arrive together, 10 ms at 3,000 packets/s

std::vector<std::uint8_t> packet(std::uint32_t ssrc, std::uint16_t seq) {
  // Payload type 111: no receiver here decodes it.
  std::vector<std::uint8_t> p{0x80, 111, std::uint8_t(seq >> 8), std::uint8_t(seq), 0, 0, 0, 0,
                              std::uint8_t(ssrc >> 24), std::uint8_t(ssrc >> 16), std::uint8_t(ssrc >> 8),
                              std::uint8_t(ssrc)};
  p.resize(1100, 0x55);
  return p;
}

void BM_Demux8Routes(benchmark::State& state) {
  media::CodecMap video;
  video.codecs[100] = "vp8";
  // Audio routes without payload types: their receivers count nothing.
  auto routes = std::make_shared<MediaRoutes>(video, media::CodecMap{}, MediaSinks{});
  for (int i = 0; i < kRoutes; ++i) routes->mapAudio(1000 + i, "ep" + std::to_string(i));
  routes->mapVideo(5000, 5001, "ep0", false, "ep0-v0", [](const std::vector<std::uint8_t>&) {});
  Demux demux(routes, 0);
  std::vector<std::vector<std::uint8_t>> packets;
  for (int i = 0; i < kBatch; ++i) packets.push_back(packet(1000 + i % kRoutes, std::uint16_t(i)));
  std::int64_t now = 1'000'000;
  for (auto _ : state) {
    rtc::message_vector batch;
    batch.reserve(kBatch);
    for (const auto& p : packets)
      batch.push_back(rtc::make_message(reinterpret_cast<const std::byte*>(p.data()), p.size()));
    demux.incoming(batch, {}, now += 10'000);
    benchmark::DoNotOptimize(batch);
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
  state.counters["cpu_pct_at_3000pps"] = benchmark::Counter(
      double(kBatch) / 300000.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  routes->close();
}
BENCHMARK(BM_Demux8Routes);

void BM_SsrcLoop(benchmark::State& state) {
  std::map<std::uint32_t, int> owners;
  for (int i = 0; i < kRoutes; ++i) owners[1000 + i] = i;
  std::vector<std::vector<std::uint8_t>> packets;
  for (int i = 0; i < kBatch; ++i) packets.push_back(packet(1000 + i % kRoutes, std::uint16_t(i)));
  std::vector<int> counts(kRoutes);
  for (auto _ : state) {
    // The same messages as the demux gets, so both pay for them.
    rtc::message_vector batch;
    batch.reserve(kBatch);
    for (const auto& p : packets)
      batch.push_back(rtc::make_message(reinterpret_cast<const std::byte*>(p.data()), p.size()));
    for (const rtc::message_ptr& m : batch) {
      const auto* d = reinterpret_cast<const std::uint8_t*>(m->data());
      const std::uint32_t ssrc = (std::uint32_t(d[8]) << 24) | (std::uint32_t(d[9]) << 16) | (d[10] << 8) | d[11];
      if (const auto it = owners.find(ssrc); it != owners.end()) ++counts[std::size_t(it->second)];
    }
    benchmark::DoNotOptimize(counts);
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
  state.counters["cpu_pct_at_3000pps"] = benchmark::Counter(
      double(kBatch) / 300000.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SsrcLoop);

AVFrame* picture1080() {
  AVFrame* f = av_frame_alloc();
  f->format = AV_PIX_FMT_YUV420P;
  f->width = 1920;
  f->height = 1080;
  av_frame_get_buffer(f, 64);
  std::memset(f->data[0], 81, std::size_t(f->linesize[0]) * 1080);
  std::memset(f->data[1], 90, std::size_t(f->linesize[1]) * 540);
  std::memset(f->data[2], 240, std::size_t(f->linesize[2]) * 540);
  return f;
}

void BM_I420ZeroCopyDelivery(benchmark::State& state) {
  AVFrame* f = picture1080();
  FrameConv conv;
  meet::Delivery delivery(QStringLiteral("Jitsi"));
  delivery.bind("in-1", "ep1", "", false);
  for (auto _ : state) {
    std::shared_ptr<const VideoFrame> frame = conv.convert(f);
    delivery.frame("ep1", frame);
    benchmark::DoNotOptimize(frame);
  }
  state.SetItemsProcessed(state.iterations());
  av_frame_free(&f);
}
BENCHMARK(BM_I420ZeroCopyDelivery);

void BM_SwscaleToNv12(benchmark::State& state) {
  AVFrame* f = picture1080();
  SwsContext* sws = sws_getContext(1920, 1080, AV_PIX_FMT_YUV420P, 1920, 1080, AV_PIX_FMT_NV12, SWS_BILINEAR,
                                   nullptr, nullptr, nullptr);
  std::vector<std::uint8_t> out(1920 * 1080 * 3 / 2);
  std::uint8_t* dst[2] = {out.data(), out.data() + 1920 * 1080};
  int dstStride[2] = {1920, 1920};
  for (auto _ : state) {
    sws_scale(sws, f->data, f->linesize, 0, 1080, dst, dstStride);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations());
  sws_freeContext(sws);
  av_frame_free(&f);
}
BENCHMARK(BM_SwscaleToNv12);

}  // namespace
}  // namespace brv::jitsi

BENCHMARK_MAIN();
