// What the meeting media engine's receive side costs, each beside a bare
// reference in the same run:
// - a 1080p30 VP8 stream through a video receiver (RTP intake, reorder
//   buffer, depacketising, decoding) against FFmpeg decoding the same
//   bitstream from memory with the same decoder settings;
// - transport-wide feedback recording 3,000 packets per second (and a
//   feedback packet every 50 ms) against a loop that only reads each
//   packet's header extension.
// Run by hand: ./build/bench/rtc_media_bench
#include <QCoreApplication>
#include <QThread>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "ffmpeg_decode.h"
#include "meetings/media/packetizer.h"
#include "meetings/media/twcc_feedback.h"
#include "meetings/media/video_encoder.h"
#include "meetings/media/video_receiver.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<std::uint8_t>;

double msSince(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// `count` pictures of a moving gradient, VP8 at 1080p30 and 4 Mbit/s.
std::vector<Bytes> encodeStream(int count) {
  brv::media::VideoEncoder enc;
  std::string error;
  // A failed open yields an empty stream, which main's size check turns into exit code 1.
  if (!enc.open(false, 1920, 1080, 30, 4000, &error)) {
    std::fprintf(stderr, "encoder: %s\n", error.c_str());
    return {};
  }
  std::vector<Bytes> out;
  for (int i = 0; i < count; ++i) {
    // The encoder may still hold a reference to the last picture's buffer; this gives the frame a
    // buffer of its own before the planes are overwritten.
    av_frame_make_writable(enc.frame);
    for (int y = 0; y < 1080; ++y) {
      std::uint8_t* row = enc.frame->data[0] + y * enc.frame->linesize[0];
      // The cast wraps at 256, so the gradient repeats: x=1919, y=1079, i=149 gives 479+269+447 =
      // 1195, stored as 171. Adding 3 per picture moves the pattern 12 pixels, so no two
      // neighbouring pictures are equal.
      for (int x = 0; x < 1920; ++x) row[x] = static_cast<std::uint8_t>(x / 4 + y / 4 + i * 3);
    }
    for (int p = 1; p < 3; ++p)
      for (int y = 0; y < 540; ++y)
        std::memset(enc.frame->data[p] + y * enc.frame->linesize[p], 128 + p * 10 + (i % 20), 960);
    // 3000 is 90,000 / 30, the same step receiverMs uses for the RTP timestamps.
    enc.frame->pts = i * 3000;
    enc.frame->pict_type = i == 0 ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
    avcodec_send_frame(enc.ctx, enc.frame);
    // One send may yield no packet or several, so packets are drained until the encoder wants
    // input. The bytes are copied out before the unref gives them up. The encoder is not flushed
    // after the last picture, so main's count only matches if it holds none back.
    while (avcodec_receive_packet(enc.ctx, enc.packet) == 0) {
      out.emplace_back(enc.packet->data, enc.packet->data + enc.packet->size);
      av_packet_unref(enc.packet);
    }
  }
  return out;
}

// Packetising is finished before the clock starts, so the time covers only the receiver, from the
// first push to the last picture counted.
double receiverMs(const std::vector<Bytes>& stream) {
  brv::media::Vp8Packetizer vp8(1);
  brv::media::RtpWriter writer(0x1234, 96, 1);
  std::vector<Bytes> packets;
  for (std::size_t i = 0; i < stream.size(); ++i)
    for (Bytes& p : writer.packets(vp8.fragment(stream[i].data(), stream[i].size()), std::uint32_t(i * 3000)))
      packets.push_back(std::move(p));
  brv::media::VideoReceiver rx("bench", [](const std::string&, std::uint64_t, std::shared_ptr<const brv::VideoFrame>) {});
  brv::media::CodecMap map;
  // The key has to equal the payload type given to RtpWriter above, since it is what ties the
  // packets to the VP8 decoder.
  map.codecs[96] = "vp8";
  rx.feedMode(map, [](const std::vector<std::uint8_t>&) {});
  rx.retarget(1, true);
  const auto t = Clock::now();
  // The stream in chunks of one second, so the bounded queue never drops.
  std::size_t sent = 0;
  for (const Bytes& p : packets) {
    rx.push(p.data(), p.size());
    // At sent = 3000 this waits until the receiver has counted at least 2900 packets, then lets
    // the next batch go.
    if (++sent % 3000 == 0)
      while (rx.stats().packets + 100 < sent) QThread::usleep(200);
  }
  // The pushes return before decoding is finished, so the picture count decides when the work is
  // done. Polling adds little more than one 200 us sleep to the result.
  while (rx.stats().frames < stream.size()) {
    if (msSince(t) > 120000) return -1;
    QThread::usleep(200);
  }
  const double ms = msSince(t);
  std::printf("  receiver: %zu RTP packets, %llu pictures, %llu damaged\n", packets.size(),
              static_cast<unsigned long long>(rx.stats().frames), static_cast<unsigned long long>(rx.stats().damaged));
  return ms;
}

// Builds a 12-byte RTP header, an 8-byte extension block and 1100 zero bytes of payload. The
// sequence number is written twice, in the RTP header and in the extension: 0x0102 puts 1 and 2 at
// bytes 2 and 3 and again at 17 and 18.
Bytes twccPacket(std::uint16_t seq) {
  Bytes p(12 + 8 + 1100, 0);
  p[0] = 0x90;
  p[1] = 96;
  p[2] = static_cast<std::uint8_t>(seq >> 8);
  p[3] = static_cast<std::uint8_t>(seq);
  p[12] = 0xBE;
  p[13] = 0xDE;
  p[15] = 1;
  // Extension id 3 in the high half, data length minus one in the low half, so two bytes follow.
  // The id must match the 3 passed to packet() and transportSequence().
  p[16] = 0x31;
  p[17] = static_cast<std::uint8_t>(seq >> 8);
  p[18] = static_cast<std::uint8_t>(seq);
  return p;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int pictures = 150;  // 5 s of 1080p30
  std::printf("Encoding %d VP8 pictures of 1920x1080...\n", pictures);
  const std::vector<Bytes> stream = encodeStream(pictures);
  if (stream.size() != std::size_t(pictures)) return 1;
  std::size_t bytes = 0;
  for (const Bytes& b : stream) bytes += b.size();
  std::printf("  %zu bytes (%.1f Mbit/s)\n", bytes, bytes * 8.0 / (pictures / 30.0) / 1e6);

  // The fastest round counts, as the one least disturbed by other load; both sides run in each
  // round to meet similar conditions.
  double best = 1e9, bestRx = 1e9;
  for (int round = 0; round < 3; ++round) {
    best = std::min(best, brv::bench::ffmpegDecodeMs(stream, AV_CODEC_ID_VP8));
    bestRx = std::min(bestRx, receiverMs(stream));
  }
  std::printf("VP8 1080p30 receive path: %.1f ms for %d pictures (%.2f ms each)\n", bestRx, pictures, bestRx / pictures);
  std::printf("FFmpeg decoding the same bitstream from memory: %.1f ms (%.2f ms each)\n", best, best / pictures);
  std::printf("ratio receive path / FFmpeg: %.2f (target <= 1.2)\n", bestRx / best);

  // 3,000 packets/s for 60 s, a feedback packet every 150 packets (50 ms).
  const int total = 180000;
  std::vector<Bytes> packets;
  packets.reserve(4096);
  for (int i = 0; i < 4096; ++i) packets.push_back(twccPacket(static_cast<std::uint16_t>(i)));
  double twccMs = 1e9, readMs = 1e9;
  for (int round = 0; round < 5; ++round) {
    brv::media::TwccFeedback twcc;
    Bytes out;
    std::size_t feedbackBytes = 0;
    auto t = Clock::now();
    for (int i = 0; i < total; ++i) {
      const Bytes& p = packets[i % 4096];
      Bytes q = p;  // a fresh sequence number per packet
      // Only the extension's number is rewritten. It wraps at 16 bits: i = 70000 is stored as
      // 4464, bytes 0x11 and 0x70. The reference loop makes the same copy, so that cost is in both
      // figures.
      q[17] = static_cast<std::uint8_t>(i >> 8);
      q[18] = static_cast<std::uint8_t>(i);
      // Arrival times are made up, 333 us apart, so 60 s of traffic runs without waiting; 150
      // packets span about 50 ms.
      twcc.packet(q.data(), q.size(), 3, 1'000'000 + std::int64_t(i) * 333);
      if (i % 150 == 149 && twcc.build(out, 1, 2)) feedbackBytes += out.size();
    }
    twccMs = std::min(twccMs, msSince(t));
    // The sum is printed as the check value, which keeps the reading loop from being optimised
    // away.
    unsigned sum = 0;
    t = Clock::now();
    for (int i = 0; i < total; ++i) {
      const Bytes& p = packets[i % 4096];
      Bytes q = p;
      q[17] = static_cast<std::uint8_t>(i >> 8);
      q[18] = static_cast<std::uint8_t>(i);
      if (auto s = brv::media::transportSequence(q.data(), q.size(), 3)) sum += *s;
    }
    readMs = std::min(readMs, msSince(t));
    if (round == 0)
      std::printf("TWCC: %llu feedback packets, %zu bytes, %llu statuses (check %u)\n",
                  static_cast<unsigned long long>(twcc.feedbacks.load()), feedbackBytes,
                  static_cast<unsigned long long>(twcc.reported.load()), sum & 1);
  }
  std::printf("TWCC recording 60 s at 3,000 packets/s: %.2f ms (%.0f ns per packet)\n", twccMs, twccMs * 1e6 / total);
  std::printf("header-reading loop over the same packets: %.2f ms (%.0f ns per packet)\n", readMs, readMs * 1e6 / total);
  std::printf("ratio TWCC / header reading: %.2f (target <= 3)\n", twccMs / readMs);
  return 0;
}
