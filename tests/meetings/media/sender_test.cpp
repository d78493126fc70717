/*
 * Checks the loss-driven bitrate and the picture scaler with fixed numbers, then runs the video
 * and audio senders against receivers in the same process, with no network between. A sender's
 * callback hands each packet to the receiver and keeps it or its timestamp for the checks; the
 * video receiver's RTCP goes straight back into the sender. A mutex guards what the callbacks
 * store, and stop() comes before the final checks so that nothing is still being added.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QThread>
#include <mutex>

#include "meetings/media/audio_receiver.h"
#include "meetings/media/audio_sender.h"
#include "meetings/media/rate_control.h"
#include "meetings/media/rtp.h"
#include "meetings/media/video_receiver.h"
#include "meetings/media/video_sender.h"
#include "media_test_util.h"

namespace brv::media {
namespace {

using test::Bytes;

bool pollUntil(const std::function<bool()>& done, int ms = 60000) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    // On timeout the condition gets one last look, so work that finished during the final sleep
    // still counts.
    if (t.elapsed() > ms) return done();
    QThread::msleep(5);
  }
  return true;
}

TEST(MediaRate, LossLowersHoldsAndRaisesTheTarget) {
  RateControl r;
  int loss = -1;
  const std::int64_t s = 1'000'000;
  EXPECT_EQ(r.step(1500, true, 0, 0, 10 * s, &loss), 1500);
  // 41 twice within a second lowers once: max(1500 × 0.85, 750).
  EXPECT_EQ(r.step(1500, true, 11 * s, 41, 11 * s, &loss), 1275);
  EXPECT_EQ(loss, 41 * 100 / 256);
  EXPECT_EQ(r.step(1500, true, 11 * s + 500'000, 41, 11 * s + 500'000, &loss), 1275);
  // 1.6 s after the last cut a new one is allowed. A loss of 255 cuts no deeper than 41 did: 1275
  // × 0.85 = 1083.75, truncated to 1083.
  EXPECT_EQ(r.step(1500, true, 12 * s + 600'000, 255, 12 * s + 600'000, &loss), 1083);
  // Down to half of the maximum, not below.
  for (int i = 0; i < 10; ++i) r.step(1500, true, (14 + 2 * i) * s, 200, (14 + 2 * i) * s, &loss);
  EXPECT_EQ(r.target(), 750);
  // 13 holds the increase back; 12 does not.
  const std::int64_t t0 = 40 * s;
  r.step(1500, true, t0, 13, t0, &loss);
  EXPECT_EQ(r.step(1500, true, t0 + 3 * s, 13, t0 + 3 * s, &loss), 750);
  EXPECT_EQ(r.step(1500, true, t0 + 6 * s, 12, t0 + 6 * s, &loss), 750);
  // Only the last time argument moves on, by a second and a microsecond; that is enough to raise
  // 750 to 826.
  EXPECT_EQ(r.step(1500, true, t0 + 6 * s, 12, t0 + 7 * s + 1, &loss), 826);
  // A new maximum takes over at once.
  EXPECT_EQ(r.step(900, true, t0 + 6 * s, 12, t0 + 8 * s, &loss), 900);
}

TEST(MediaRate, DownscaleSizes) {
  int w = 0, h = 0;
  // 1920 × 1080 is 2073600 pixels, so a limit of 921600 scales each side by 2/3. The false results
  // below are for a picture that already fits exactly and for a limit of 0.
  ASSERT_TRUE(scaledSize(1920, 1080, 921600, &w, &h));
  EXPECT_EQ(w, 1280);
  EXPECT_EQ(h, 720);
  ASSERT_TRUE(scaledSize(1920, 1080, 100, &w, &h));
  EXPECT_EQ(w, 32);
  EXPECT_EQ(h, 32);
  EXPECT_FALSE(scaledSize(1280, 720, 921600, &w, &h));
  EXPECT_FALSE(scaledSize(1920, 1080, 0, &w, &h));
  // A flat picture stays flat.
  std::vector<std::uint8_t> src(64 * 32 * 3 / 2, 90), dst(32 * 16 * 3 / 2, 0);
  scaleNv12(src.data(), 64, 32, dst.data(), 32, 16);
  for (std::uint8_t v : dst) ASSERT_EQ(v, 90);
}

SendPicture solidNv12(int w, int h, std::int64_t t) {
  SendPicture p;
  p.width = w;
  p.height = h;
  p.timeUs = t;
  p.data.assign(std::size_t(w) * h, 100);
  for (int i = 0; i < w * h / 4; ++i) {
    p.data.push_back(150);
    p.data.push_back(80);
  }
  return p;
}

TEST(MediaSender, NewestPictureWinsAndTheStreamDecodes) {
  // Pushes before attach wait in the one slot: the older comes back.
  VideoSender sender;
  EXPECT_EQ(sender.ssrc & 1u, 1u);
  SendPicture a = solidNv12(320, 240, 1), b = solidNv12(320, 240, 2);
  sender.push(a);
  EXPECT_TRUE(a.data.empty());
  sender.push(b);
  EXPECT_EQ(b.timeUs, 1);

  std::mutex m;
  std::vector<Bytes> packets;
  VideoReceiver rx("back", [](const std::string&, std::uint64_t, std::shared_ptr<const VideoFrame>) {});
  CodecMap map;
  map.codecs[96] = "vp8";
  rx.feedMode(map, [&](const std::vector<std::uint8_t>& rtcp) { sender.rtcpIn(rtcp.data(), rtcp.size()); });
  rx.retarget(1, true);
  // The encoder thread feeds `rx`: it stops before `rx` goes, whatever
  // returns early.
  struct StopFirst {
    VideoSender& sender;
    ~StopFirst() { sender.stop(); }
  } stopFirst{sender};
  SendExt ext;
  ext.layersId = 5;
  ext.mid = "0";
  ext.midId = 4;
  sender.attach({[] { return true; },
                 [&](const std::vector<std::uint8_t>& p) {
                   std::lock_guard lock(m);
                   packets.push_back(p);
                   rx.push(p.data(), p.size());
                 },
                 {}},
                96, false, ext);
  std::int64_t t = 0;
  // Pictures keep coming because one still waiting in the slot is replaced by the next; the sleep
  // gives the encoder time to take it.
  ASSERT_TRUE(pollUntil([&] {
    SendPicture p = solidNv12(320, 240, t += 33'333);
    sender.push(p);
    QThread::msleep(20);
    return rx.stats().frames >= 5;
  }));
  const SendStats s = sender.stats();
  EXPECT_EQ(s.encoder, "libvpx VP8");
  EXPECT_EQ(s.width, 320);
  EXPECT_EQ(s.kbps, 1500);
  EXPECT_GT(s.frames, 0);
  sender.stop();
  sender.stop();
  // Locked only after stop(): the send callback takes m too, so a stop() waiting for the encoder
  // thread with m held would never return.
  std::lock_guard lock(m);
  ASSERT_FALSE(packets.empty());
  const auto p = parseRtp(packets.back().data(), packets.back().size());
  ASSERT_TRUE(p);
  EXPECT_EQ(p->ssrc, sender.ssrc);
  EXPECT_TRUE(packets.back()[0] & 0x10);
  EXPECT_EQ(test::be16(packets.back(), 12), 0xBEDE);
}

TEST(MediaSender, PliFromTheFarEndAsksForAKeyFrame) {
  VideoSender sender;
  // Version 2 with format 1, payload type 206, a length of 2 (words minus one), the sender SSRC 1,
  // then the media SSRC in big-endian order.
  Bytes pli{0x81, 206, 0, 2, 0, 0, 0, 1};
  for (int i = 3; i >= 0; --i) pli.push_back(static_cast<std::uint8_t>(sender.ssrc >> (8 * i)));
  sender.rtcpIn(pli.data(), pli.size());
  Bytes other = pli;
  // Changing the last byte addresses the request to another SSRC, so it must not be counted.
  other[11] ^= 0xFF;
  sender.rtcpIn(other.data(), other.size());
  EXPECT_EQ(sender.stats().plis, 1);
}

TEST(MediaSender, OpusPacketsCover20msAndDecodeBack) {
  AudioSender sender;
  EXPECT_EQ(sender.ssrc & 2u, 2u);
  // Before attach the queue is trimmed: 60000 floats then 10 more frames.
  const std::vector<float> lots(60000, 0.1f);
  sender.push(lots.data(), 30000);
  sender.push(lots.data(), 10);
  // 3840 floats are kept, two packets of 960 stereo frames, and the 10 new frames add 20.
  EXPECT_EQ(sender.queued(), 3860u);

  std::mutex m;
  std::vector<std::uint32_t> stamps;
  std::size_t heard = 0;
  AudioReceiver rx("back", [&](const std::string&, const float*, std::size_t n) { heard += n; });
  CodecMap map;
  map.codecs[111] = "opus";
  rx.feedMode(map);
  // Declared after rx, m and stamps, so it is destroyed before them even when a failed ASSERT_TRUE
  // returns early.
  struct StopFirst {
    AudioSender& sender;
    ~StopFirst() { sender.stop(); }
  } stopFirst{sender};
  sender.attach({[] { return true; },
                 [&](const std::vector<std::uint8_t>& p) {
                   std::lock_guard lock(m);
                   stamps.push_back(parseRtp(p.data(), p.size())->timestamp);
                   rx.decode(p.data(), p.size());
                 },
                 {}},
                111);
  const std::vector<float> tone(1920, 0.3f);
  ASSERT_TRUE(pollUntil([&] {
    sender.push(tone.data(), 960);
    QThread::msleep(10);
    std::lock_guard lock(m);
    return stamps.size() >= 6;
  }));
  sender.stop();
  std::lock_guard lock(m);
  // 20 ms at 48 kHz is 960 samples. The unsigned subtraction stays right when the timestamp wraps
  // past 2^32.
  for (std::size_t i = 1; i < stamps.size(); ++i) EXPECT_EQ(stamps[i] - stamps[i - 1], 960u);
  EXPECT_EQ(heard, 960u * stamps.size());
  EXPECT_EQ(sender.packets, static_cast<std::int64_t>(stamps.size()));
}

}  // namespace
}  // namespace brv::media
