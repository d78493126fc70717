// What a call's media costs, each beside a bare FFmpeg reference in the
// same run:
// - the return picture at 720p30: NV12 pictures handed one at a time to
//   the video sender the call uses (its encoder thread, H.264 to RTP
//   packets) against libx264 veryfast/zerolatency encoding the same NV12
//   pictures directly;
// - the guest's picture: a 1280x720 H.264 stream as RTP packets through
//   the video receiver the call uses (reorder buffer, depacketising,
//   decoding) against FFmpeg decoding the same bitstream from memory.
// Run by hand: ./build/bench/call_media_bench
#include <QCoreApplication>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "call/return_encoder.h"
#include "ffmpeg_decode.h"
#include "meetings/media/packetizer.h"
#include "meetings/media/video_encoder.h"
#include "meetings/media/video_receiver.h"
#include "meetings/media/video_sender.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
}

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<std::uint8_t>;

double msSince(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// A moving gradient in NV12.
Bytes picture(int w, int h, int i) {
  Bytes p(std::size_t(w) * h * 3 / 2);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) p[std::size_t(y) * w + x] = std::uint8_t(x / 4 + y / 4 + i * 3);
  for (std::size_t k = std::size_t(w) * h; k < p.size(); k += 2) {
    p[k] = std::uint8_t(118 + i % 20);
    p[k + 1] = std::uint8_t(138 - i % 20);
  }
  return p;
}

AVCodecContext* openX264(int w, int h, int fps, int kbps) {
  const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
  if (!codec) return nullptr;
  AVCodecContext* c = avcodec_alloc_context3(codec);
  c->width = w;
  c->height = h;
  c->time_base = {1, 90000};
  c->framerate = {fps, 1};
  c->gop_size = fps * 10;
  c->max_b_frames = 0;
  c->bit_rate = c->rc_max_rate = std::int64_t(kbps) * 1000;
  c->rc_buffer_size = std::max(kbps * 500, 64000);
  c->pix_fmt = AV_PIX_FMT_NV12;
  av_opt_set(c->priv_data, "preset", "veryfast", 0);
  av_opt_set(c->priv_data, "tune", "zerolatency", 0);
  av_opt_set(c->priv_data, "profile", "baseline", 0);
  // The threads the call's encoder runs with, so both sides get the same CPU
  // (zerolatency: sliced threads, no frames held back).
  c->thread_count = brv::media::encoderThreads(static_cast<unsigned>(QThread::idealThreadCount()));
  if (avcodec_open2(c, codec, nullptr) < 0) avcodec_free_context(&c);
  return c;
}

// libx264 on the same NV12 pictures; the encoded stream when `out` is set.
double x264Ms(const std::vector<Bytes>& pictures, int w, int h, std::vector<Bytes>* out) {
  AVCodecContext* c = openX264(w, h, 30, 1200);
  if (!c) return -1;
  AVFrame* f = av_frame_alloc();
  f->format = c->pix_fmt;
  f->width = w;
  f->height = h;
  av_frame_get_buffer(f, 0);
  AVPacket* pkt = av_packet_alloc();
  const auto t = Clock::now();
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    av_frame_make_writable(f);
    for (int y = 0; y < h; ++y) std::memcpy(f->data[0] + y * f->linesize[0], pictures[i].data() + y * w, w);
    for (int y = 0; y < h / 2; ++y)
      std::memcpy(f->data[1] + y * f->linesize[1], pictures[i].data() + std::size_t(w) * h + y * w, w);
    f->pts = std::int64_t(i) * 3000;
    avcodec_send_frame(c, f);
    while (avcodec_receive_packet(c, pkt) == 0) {
      if (out) out->emplace_back(pkt->data, pkt->data + pkt->size);
      av_packet_unref(pkt);
    }
  }
  const double ms = msSince(t);
  // The pictures the encoder's threads still hold, for the stream only.
  avcodec_send_frame(c, nullptr);
  while (avcodec_receive_packet(c, pkt) == 0) {
    if (out) out->emplace_back(pkt->data, pkt->data + pkt->size);
    av_packet_unref(pkt);
  }
  av_packet_free(&pkt);
  av_frame_free(&f);
  avcodec_free_context(&c);
  return ms;
}

// The call's video sender: each picture handed over once the one before
// came out as RTP (less the pictures the encoder holds back, which the
// first round learns). Returns milliseconds per picture encoded, since
// the sender keeps only the newest picture.
double senderMs(brv::media::VideoSender& sender, std::int64_t& lag, const std::vector<Bytes>& pictures, int w,
                int h, std::int64_t& timeUs) {
  const std::int64_t start = sender.stats().frames;
  const auto t = Clock::now();
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    brv::media::SendPicture p;
    p.data = pictures[i];
    p.width = w;
    p.height = h;
    p.timeUs = timeUs += 33333;
    sender.push(p);
    auto waited = Clock::now();
    while (sender.stats().frames - start < std::int64_t(i + 1) - lag) {
      if (msSince(waited) > 100) {
        ++lag;
        waited = Clock::now();
      }
      QThread::usleep(20);
    }
  }
  const double ms = msSince(t);
  const std::int64_t encoded = sender.stats().frames - start;
  return encoded > 0 ? ms / double(encoded) : -1;
}

double receiverMs(const std::vector<Bytes>& stream) {
  brv::media::RtpWriter writer(0x1234, 102, 1);
  std::vector<Bytes> packets;
  for (std::size_t i = 0; i < stream.size(); ++i)
    for (Bytes& p : writer.packets(brv::media::h264Payloads(stream[i].data(), stream[i].size()),
                                   std::uint32_t(i * 3000)))
      packets.push_back(std::move(p));
  brv::media::VideoReceiver rx("bench", [](const std::string&, std::uint64_t, std::shared_ptr<const brv::VideoFrame>) {});
  brv::media::CodecMap map;
  map.codecs[102] = "h264";
  rx.feedMode(map, [](const std::vector<std::uint8_t>&) {});
  rx.retarget(1, true);
  const auto t = Clock::now();
  std::size_t sent = 0;
  for (const Bytes& p : packets) {
    rx.push(p.data(), p.size());
    if (++sent % 1000 == 0)
      while (rx.stats().packets + 100 < sent) QThread::usleep(200);
  }
  while (rx.stats().frames < stream.size()) {
    if (msSince(t) > 120000) return -1;
    QThread::usleep(200);
  }
  const double ms = msSince(t);
  std::printf("  receiver: %zu RTP packets, %llu pictures, %llu damaged\n", packets.size(),
              static_cast<unsigned long long>(rx.stats().frames), static_cast<unsigned long long>(rx.stats().damaged));
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int count = 150;  // 5 s at 30 pictures a second
  std::vector<Bytes> big, small;
  for (int i = 0; i < count; ++i) {
    big.push_back(picture(1280, 720, i));
    small.push_back(picture(1280, 720, i + 7));
  }

  double bestSender = 1e9, bestX264 = 1e9;
  brv::media::VideoSender sender;
  sender.setPlan(brv::call::returnSenderPlan());
  sender.maxKbps = 1200;
  sender.fps = 30;
  std::atomic<std::size_t> rtp{0};
  brv::media::SendTrack track;
  track.isOpen = [] { return true; };
  track.sendRtp = [&](const std::vector<std::uint8_t>&) { ++rtp; };
  track.resetCallbacks = [] {};
  sender.attach(track, 102, true);
  std::int64_t lag = 0, timeUs = 0;
  for (int round = 0; round < 4; ++round) {
    bestX264 = std::min(bestX264, x264Ms(big, 1280, 720, nullptr));
    const double each = senderMs(sender, lag, big, 1280, 720, timeUs);
    if (round > 0 && each > 0) bestSender = std::min(bestSender, each * count);  // the first round learns the lag
  }
  const brv::media::SendStats stats = sender.stats();
  sender.stop();
  std::printf("  sender: %zu RTP packets, %lld pictures held back by the encoder\n", rtp.load(),
              static_cast<long long>(lag));
  std::printf("return picture 720p30 through the call's sender (%s, %dx%d): %.1f ms for %d pictures (%.2f ms per picture encoded)\n",
              stats.encoder.c_str(), stats.width, stats.height, bestSender, count, bestSender / count);
  std::printf("libx264 veryfast/zerolatency on the same NV12 pictures: %.1f ms (%.2f ms each)\n", bestX264,
              bestX264 / count);
  std::printf("ratio return encoding / libx264: %.2f (target <= 1.2)\n", bestSender / bestX264);

  std::vector<Bytes> stream;
  x264Ms(small, 1280, 720, &stream);
  if (stream.size() != std::size_t(count)) {
    std::fprintf(stderr, "the guest stream has %zu pictures\n", stream.size());
    return 1;
  }
  double bestRx = 1e9, bestDecode = 1e9;
  for (int round = 0; round < 3; ++round) {
    bestDecode = std::min(bestDecode, brv::bench::ffmpegDecodeMs(stream, AV_CODEC_ID_H264));
    bestRx = std::min(bestRx, receiverMs(stream));
  }
  std::printf("guest picture H.264 1280x720 through the call's receiver: %.1f ms for %d pictures (%.2f ms each)\n",
              bestRx, count, bestRx / count);
  std::printf("FFmpeg decoding the same bitstream from memory: %.1f ms (%.2f ms each)\n", bestDecode,
              bestDecode / count);
  std::printf("ratio guest decode / FFmpeg: %.2f (target <= 1.1)\n", bestRx / bestDecode);
  return 0;
}
