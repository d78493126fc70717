// Pictures and sound through the whole receive path: encoded by FFmpeg,
// packetised into RTP, pushed into the receivers, decoded back.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QThread>
#include <cmath>
#include <mutex>

#include "engine/mix/audio_types.h"
#include "engine/sources/source.h"
#include "meetings/media/audio_receiver.h"
#include "meetings/media/packetizer.h"
#include "meetings/media/video_encoder.h"
#include "meetings/media/video_receiver.h"
#include "media_test_util.h"
#include "state/input_state.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
}

namespace brv::media {
namespace {

using test::Bytes;

// Polls until `done` or a generous deadline.
bool waitUntil(const std::function<bool()>& done, int ms = 60000) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    // Checks once more after the deadline, since the condition may have come true during the last
    // sleep.
    if (t.elapsed() > ms) return done();
    QThread::msleep(5);
  }
  return true;
}

// Encodes `count` solid pictures (Y 100, Cb 150, Cr 80) and returns each
// encoded frame's RTP packets.
std::vector<std::vector<Bytes>> encodeSolid(bool h264, int count, int pt, std::uint16_t firstSeq) {
  VideoEncoder enc;
  std::string error;
  EXPECT_TRUE(enc.open(h264, 320, 240, 30, 800, &error)) << error;
  std::vector<std::vector<Bytes>> out;
  // EXPECT does not leave the function, so a failed open has to be caught here before the frame is
  // used.
  if (!enc.ctx) return out;
  Vp8Packetizer vp8(77);
  RtpWriter writer(0xC0FFEE, pt, firstSeq);
  for (int i = 0; i < count; ++i) {
    // The encoder may still hold a reference to the previous picture's buffers; writing without
    // this call could change a picture already handed over.
    av_frame_make_writable(enc.frame);
    // Rows are filled one at a time because linesize may be larger than the visible width. The two
    // chroma planes are half as wide and half as high, 160x120.
    for (int y = 0; y < 240; ++y) std::memset(enc.frame->data[0] + y * enc.frame->linesize[0], 100, 320);
    for (int y = 0; y < 120; ++y) {
      std::memset(enc.frame->data[1] + y * enc.frame->linesize[1], 150, 160);
      std::memset(enc.frame->data[2] + y * enc.frame->linesize[2], 80, 160);
    }
    // 3000 ticks of the 90 kHz video clock are one picture at 30 fps.
    enc.frame->pts = i * 3000;
    // Only the first picture is forced to be a key picture; roundTrip() relies on the others
    // depending on it.
    enc.frame->pict_type = i == 0 ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
    EXPECT_EQ(avcodec_send_frame(enc.ctx, enc.frame), 0);
    // One picture in need not give one packet out, so the loop takes whatever is ready. The
    // encoder is not flushed at the end, so the result can hold fewer than count frames.
    while (avcodec_receive_packet(enc.ctx, enc.packet) == 0) {
      const Payloads payloads = h264 ? h264Payloads(enc.packet->data, enc.packet->size)
                                     : vp8.fragment(enc.packet->data, enc.packet->size);
      out.push_back(writer.packets(payloads, static_cast<std::uint32_t>(enc.packet->pts)));
      av_packet_unref(enc.packet);
    }
  }
  return out;
}

// Filled by the receiver's callback while the test thread reads it, so both sides take the mutex.
// Entry i of bindings belongs to entry i of frames.
struct Received {
  std::mutex mutex;
  std::vector<std::shared_ptr<const VideoFrame>> frames;
  std::vector<std::uint64_t> bindings;
  std::size_t count() {
    std::lock_guard lock(mutex);
    return frames.size();
  }
};

void expectSolid(const VideoFrame& f) {
  ASSERT_EQ(f.width, 320);
  ASSERT_EQ(f.height, 240);
  ASSERT_TRUE(f.format == PixFmt::I420 || f.format == PixFmt::PlanarYuv);
  // The middle pixel of each plane is compared: (160, 120) in luma, (80, 60) in the half-size
  // chroma planes. The tolerance of 4 allows for lossy coding.
  EXPECT_NEAR(f.data[0][120 * f.stride[0] + 160], 100, 4);
  EXPECT_NEAR(f.data[1][60 * f.stride[1] + 80], 150, 4);
  EXPECT_NEAR(f.data[2][60 * f.stride[2] + 80], 80, 4);
}

// Three phases: the key picture arrives while the receiver is inactive and is lost, the following
// pictures arrive while it is active and cannot be decoded, and then the whole sequence is sent
// again as a sender would after a key frame request. Only the third phase may produce pictures.
void roundTrip(bool h264) {
  const int pt = h264 ? 102 : 96;
  const auto frames = encodeSolid(h264, 20, pt, 65500);  // crosses the wrap
  ASSERT_GE(frames.size(), 10u);
  // These are declared before the receiver because its callbacks capture them by reference;
  // destruction runs in reverse order, so they outlive it.
  Received got;
  std::vector<Bytes> rtcp;
  std::mutex rtcpMutex;
  VideoReceiver rx("cam", [&](const std::string& id, std::uint64_t binding, std::shared_ptr<const VideoFrame> f) {
    std::lock_guard lock(got.mutex);
    got.frames.push_back(std::move(f));
    got.bindings.push_back(binding);
  });
  CodecMap map;
  map.codecs[pt] = h264 ? "h264" : "vp8";
  rx.feedMode(map, [&](const std::vector<std::uint8_t>& p) {
    std::lock_guard lock(rtcpMutex);
    rtcp.push_back(p);
  });
  // Inactive: packets are taken in but nothing is decoded or forced.
  std::size_t sent = 0;
  // The first frame is the key picture. Spending it now leaves the next frames without their
  // reference.
  for (const auto& p : frames[0]) rx.push(p.data(), p.size()), ++sent;
  ASSERT_TRUE(waitUntil([&] { return rx.stats().packets == sent; }));
  EXPECT_EQ(rx.stats().frames, 0u);
  EXPECT_EQ(rx.stats().plis, 0u);

  // Active under binding 7: the next pictures wait for a key picture, which
  // is asked for.
  rx.retarget(7, true);
  for (std::size_t i = 1; i < frames.size(); ++i)
    for (const auto& p : frames[i]) rx.push(p.data(), p.size()), ++sent;
  // The request shows that the receiver noticed the missing key picture; by then no picture may
  // have been shown.
  ASSERT_TRUE(waitUntil([&] { return rx.stats().plis > 0; }));
  const std::size_t before = got.count();
  EXPECT_EQ(before, 0u);
  // The key picture again (a sender answering the PLI), then the rest.
  const Bytes& last = frames.back().back();
  // Numbering goes on from the last packet sent, read from bytes 2 and 3 of its header. Reusing
  // the old numbers would make the second pass look like late or duplicate packets. The cast wraps
  // 65536 to 0.
  RtpWriter again(0xC0FFEE, pt, static_cast<std::uint16_t>(test::be16(last, 2) + 1));
  for (std::size_t i = 0; i < frames.size(); ++i) {
    Payloads payloads;
    // Drops the 12-byte header and keeps the payload, which is then wrapped in a new one.
    for (const Bytes& p : frames[i]) payloads.emplace_back(p.begin() + 12, p.end());
    // Timestamps restart at 900000, well above the first pass, whose highest is 19 * 3000 = 57000.
    for (const Bytes& p : again.packets(payloads, 900000 + std::uint32_t(i) * 3000)) rx.push(p.data(), p.size());
  }
  ASSERT_TRUE(waitUntil([&] { return got.count() >= frames.size(); })) << got.count();
  {
    std::lock_guard lock(got.mutex);
    // Pictures must carry the binding given to retarget(), not an earlier one.
    for (std::uint64_t b : got.bindings) EXPECT_EQ(b, 7u);
    expectSolid(*got.frames.back());
  }
  const auto s = rx.stats();
  EXPECT_EQ(s.codec, h264 ? "h264" : "vp8");
  EXPECT_EQ(s.width, 320u);
  EXPECT_EQ(s.height, 240u);
  EXPECT_GE(s.shown, frames.size());
  // Stopping twice must be harmless.
  rx.stop();
  rx.stop();
  std::lock_guard lock(rtcpMutex);
  bool pli = false;
  for (const Bytes& p : rtcp) pli |= p.size() == 12 && p[1] == 206;
  EXPECT_TRUE(pli);
}

TEST(MediaRoundTrip, Vp8PicturesComeBackInTheirColour) { roundTrip(false); }
TEST(MediaRoundTrip, H264PicturesComeBackInTheirColour) { roundTrip(true); }

// Adds nothing to Source but a public constructor, enough to own the ring that the samples go to.
class RingSource : public Source {
 public:
  explicit RingSource(const InputState& in) : Source(in) {}
};

// Sends ten 20 ms tones through encoder, RTP and receiver. decode() is called directly and its
// results are read without waiting or locking.
TEST(MediaRoundTrip, OpusPacketsBecomeStereoSamplesInTheSourcesRing) {
  const AVCodec* codec = avcodec_find_encoder_by_name("libopus");
  if (!codec) GTEST_SKIP() << "no libopus encoder";
  AVCodecContext* enc = avcodec_alloc_context3(codec);
  enc->sample_rate = 48000;
  av_channel_layout_default(&enc->ch_layout, 2);
  enc->sample_fmt = AV_SAMPLE_FMT_FLT;
  enc->bit_rate = 96000;
  ASSERT_EQ(avcodec_open2(enc, codec, nullptr), 0);
  ASSERT_EQ(enc->frame_size, 960);
  AVFrame* frame = av_frame_alloc();
  // Format, sample count and channel layout must be set before av_frame_get_buffer(), which
  // derives the buffer size from them.
  frame->format = AV_SAMPLE_FMT_FLT;
  frame->nb_samples = 960;
  av_channel_layout_copy(&frame->ch_layout, &enc->ch_layout);
  frame->sample_rate = 48000;
  ASSERT_EQ(av_frame_get_buffer(frame, 0), 0);
  AVPacket* pkt = av_packet_alloc();

  InputState input;
  input.key = "guest";
  RingSource source(input);
  std::vector<std::size_t> callbacks;
  AudioReceiver::Callback toRing = ringWriter(source);
  // Wraps the ring writer to note the size of each delivery as well. The source is declared
  // earlier, so it outlives the receiver that writes to it.
  AudioReceiver rx("guest", [&](const std::string& id, const float* s, std::size_t n) {
    callbacks.push_back(n);
    toRing(id, s, n);
  });
  CodecMap map;
  map.codecs[111] = "opus";
  rx.feedMode(map);
  std::uint16_t seq = 1;
  for (int i = 0; i < 10; ++i) {
    av_frame_make_writable(frame);
    auto* d = reinterpret_cast<float*>(frame->data[0]);
    // Left and right are interleaved and equal. The phase uses i * 960 + k, so the 440 Hz tone
    // runs on across frame borders without clicks.
    for (int k = 0; k < 960; ++k) d[2 * k] = d[2 * k + 1] = 0.5f * std::sin(2 * M_PI * 440 * (i * 960 + k) / 48000.0);
    frame->pts = i * 960;
    ASSERT_EQ(avcodec_send_frame(enc, frame), 0);
    while (avcodec_receive_packet(enc, pkt) == 0) {
      // Opus runs on a 48 kHz RTP clock, so the encoder's sample position serves as the timestamp
      // unchanged.
      const Bytes p = test::rtpPacket(111, seq++, std::uint32_t(pkt->pts), 9, Bytes(pkt->data, pkt->data + pkt->size));
      rx.decode(p.data(), p.size());
      av_packet_unref(pkt);
    }
  }
  ASSERT_FALSE(callbacks.empty());
  for (std::size_t n : callbacks) EXPECT_EQ(n, 960u);
  const std::uint64_t accepted = rx.packets;
  // Another payload type, a header only: not counted.
  const Bytes pcmu = test::rtpPacket(0, seq++, 0, 9, {1, 2, 3});
  const Bytes empty = test::rtpPacket(111, seq++, 0, 9, {});
  rx.decode(pcmu.data(), pcmu.size());
  rx.decode(empty.data(), empty.size());
  EXPECT_EQ(rx.packets, accepted);
  std::shared_ptr<AudioRing> ring = source.audioRing.load();
  ASSERT_TRUE(ring);
  EXPECT_EQ(ring->channels(), 2);
  // The ring counts frames, not floats, so the read buffer below needs two floats for each.
  EXPECT_EQ(ring->queued(), 960u * callbacks.size());
  // The sound is there, not silence.
  std::vector<float> samples(2 * ring->queued());
  ring->read(samples.data(), ring->queued());
  float peak = 0;
  for (float v : samples) peak = std::max(peak, std::fabs(v));
  // The tone peaks at 0.5; the lower limit leaves room for coding loss and the codec's start.
  EXPECT_GT(peak, 0.3f);
  rx.stop();
  // Decoding after a stop, and a second stop, must do no harm.
  rx.decode(pcmu.data(), pcmu.size());
  rx.stop();
  av_packet_free(&pkt);
  av_frame_free(&frame);
  avcodec_free_context(&enc);
}

}  // namespace
}  // namespace brv::media
