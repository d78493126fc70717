// The engine's receivers and senders on brv_rtc tracks: two peer
// connections of this process on 127.0.0.1, VP8 and Opus from one to the
// other with the chains' feedback (PLI, NACK repair through the sender's
// packet store, as original packets or on the RTX stream), VP8, H.264 and
// Opus both ways, the codec helpers and the transport-wide feedback link.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <mutex>
#include <thread>

#include "../rtc/rtc_netns.h"
#include "../rtc/rtc_peers.h"
#include "meetings/media/audio_receiver.h"
#include "meetings/media/audio_sender.h"
#include "meetings/media/clock.h"
#include "meetings/media/track_attach.h"
#include "meetings/media/video_receiver.h"
#include "meetings/media/video_sender.h"
#include "media_test_util.h"
#include "meetings/rtc/track.h"

namespace brv::media {
namespace {

using rtc::Description;
using rtc::PeerConnection;
using rtc::test::pollFor;

// Drops every tenth RTP packet on its way out, as the network would: after
// the sender's packet store has kept it, before encryption (a packet lost
// after decryption would be refused as a replay when it is sent again).
class Dropper final : public rtc::MediaHandler {
 public:
  void outgoing(rtc::message_vector& messages, const rtc::message_callback&) override {
    for (auto& m : messages)
      if (m && m->type == rtc::Message::Binary && ++count % 10 == 0) {
        m.reset();
        ++dropped;
      }
  }
  std::atomic<int> count{0}, dropped{0};
};

SendPicture busyPicture(int n) {
  SendPicture p;
  p.width = 320;
  p.height = 240;
  p.data.resize(320 * 240 * 3 / 2);
  for (std::size_t i = 0; i < p.data.size(); ++i) p.data[i] = static_cast<std::uint8_t>((i * 7919 + n * 31) >> 3);
  // A solid middle to check the colour by.
  for (int y = 100; y < 140; ++y)
    for (int x = 140; x < 180; ++x) p.data[std::size_t(y) * 320 + x] = 200;
  return p;
}

// Sends VP8 and Opus from `a` to `b`, one video packet in ten lost on the
// way; with `rtx` the section negotiates retransmissions, which then come
// on their own stream, else the lost packets come again as they were.
void videoAndSoundWithRepairs(bool rtx) {
  PeerConnection a(rtc::test::loopbackConfig()), b(rtc::test::loopbackConfig());
  VideoSender videoOut;
  AudioSender audioOut;
  videoOut.maxKbps = 2000;

  Description::Media video("video", "0", Description::Direction::SendOnly);
  video.addVP8Codec(96);
  if (rtx) video.addRtxCodec(97, 96, 90000);
  announceSender(video, videoOut, "brivane", "stream", "video");
  EXPECT_EQ(video.ssrcGroups().size(), rtx ? 1u : 0u);
  Description::Media audio("audio", "1", Description::Direction::SendOnly);
  audio.addOpusCodec(111);
  audio.addSSRC(audioOut.ssrc, "brivane", "stream", "audio");
  auto videoTrack = a.addTrack(video);
  auto audioTrack = a.addTrack(audio);
  attachSender(videoTrack, videoOut, 96, false, "brivane");
  attachSender(audioTrack, audioOut, 111, "brivane");
  auto dropper = std::make_shared<Dropper>();
  videoTrack->chainMediaHandler(dropper);

  std::mutex mutex;
  std::shared_ptr<const VideoFrame> lastFrame;
  std::atomic<std::size_t> audioFrames{0};
  std::atomic<double> audioPeak{0};
  VideoReceiver videoIn("v", [&](const std::string&, std::uint64_t, std::shared_ptr<const VideoFrame> f) {
    std::lock_guard lock(mutex);
    lastFrame = std::move(f);
  });
  videoIn.retarget(1, true);
  AudioReceiver audioIn("a", [&](const std::string&, const float* s, std::size_t n) {
    audioFrames += n;
    for (std::size_t i = 0; i < 2 * n; ++i)
      if (std::fabs(s[i]) > audioPeak) audioPeak = std::fabs(s[i]);
  });
  std::vector<std::shared_ptr<rtc::Track>> remote;
  b.onTrack([&](std::shared_ptr<rtc::Track> t) {
    const CodecMap map = codecMapOf(t->description());
    if (t->description().type() == "video") {
      EXPECT_EQ(map.codecs.at(96), "vp8");
      attachReceiver(t, videoIn, map);
    } else {
      EXPECT_EQ(map.codecs.at(111), "opus");
      attachReceiver(t, audioIn, map);
    }
    remote.push_back(t);
  });
  rtc::test::connectPeers(a, b);
  ASSERT_TRUE(pollFor([&] { return videoTrack->isOpen() && audioTrack->isOpen(); }));

  std::atomic<bool> stop{false};
  std::thread pump([&] {
    std::vector<float> block(960);
    double phase = 0;
    for (int tick = 0; !stop; ++tick) {
      if (tick % 3 == 0) {
        SendPicture p = busyPicture(tick);
        p.timeUs = nowUs();
        videoOut.push(p);
      }
      for (std::size_t i = 0; i < 480; ++i) block[2 * i] = block[2 * i + 1] = float(0.5 * std::sin(phase += 0.0576));
      audioOut.push(block.data(), 480);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  });
  const bool flowed = pollFor(
      [&] { return videoIn.stats().frames >= 40 && videoIn.stats().nacks > 0 && audioFrames >= 48000; }, 90000);
  // A key-frame request walks the receiving chain and reaches the sender.
  const auto plisBefore = videoOut.stats().plis;
  videoIn.requestKeyframe(true);
  const bool pli = pollFor([&] { return videoOut.stats().plis > plisBefore; }, 30000);
  stop = true;
  pump.join();
  videoOut.stop();
  audioOut.stop();
  const auto s = videoIn.stats();
  EXPECT_TRUE(flowed) << s.frames << " frames, " << s.nacks << " nacks, " << audioFrames << " sound frames";
  EXPECT_TRUE(pli);
  EXPECT_GT(dropper->dropped, 0);
  EXPECT_LT(s.damaged * 4, s.frames) << "repairs missing: " << s.damaged << " of " << s.frames;
  if (rtx)
    EXPECT_GT(s.rtx, 0u) << "repairs came as the original packets";
  else
    EXPECT_EQ(s.rtx, 0u);
  EXPECT_GT(audioPeak, 0.3);
  {
    std::lock_guard lock(mutex);
    ASSERT_TRUE(lastFrame);
    EXPECT_EQ(lastFrame->width, 320);
    EXPECT_NEAR(lastFrame->data[0][120 * lastFrame->stride[0] + 160], 200, 12);
  }
  // Stopped receivers let go of their links; late packets find nothing.
  videoIn.stop();
  audioIn.stop();
  a.close();
  b.close();
}

TEST(MediaTracks, VideoAndSoundOverPeerConnectionsWithRepairs) {
  BRV_RTC_NETWORK_TEST();
  videoAndSoundWithRepairs(false);
}

TEST(MediaTracks, RepairsComeOnTheRtxStreamWhenNegotiated) {
  BRV_RTC_NETWORK_TEST();
  videoAndSoundWithRepairs(true);
}

// One end of a call: a VP8, an H.264 and an Opus stream out, the same
// three in; pictures are solid grey of the end's own luma per stream.
struct CallEnd {
  explicit CallEnd(std::uint8_t vp8Luma, std::uint8_t h264Luma) : luma{vp8Luma, h264Luma} {
    for (auto* r : {&vp8In, &h264In}) r->retarget(1, true);
  }
  VideoSender vp8Out, h264Out;
  AudioSender audioOut;
  std::mutex mutex;
  int centre[2] = {-1, -1};
  std::atomic<std::size_t> audioFrames{0};
  VideoReceiver vp8In{"vp8", [this](const std::string&, std::uint64_t, std::shared_ptr<const VideoFrame> f) {
                        seen(0, *f);
                      }};
  VideoReceiver h264In{"h264", [this](const std::string&, std::uint64_t, std::shared_ptr<const VideoFrame> f) {
                         seen(1, *f);
                       }};
  AudioReceiver audioIn{"audio", [this](const std::string&, const float*, std::size_t n) { audioFrames += n; }};
  const std::uint8_t luma[2];
  std::vector<std::shared_ptr<rtc::Track>> tracks;
  std::atomic<int> attached{0};

  void seen(int i, const VideoFrame& f) {
    std::lock_guard lock(mutex);
    centre[i] = f.data[0][(f.height / 2) * f.stride[0] + f.width / 2];
  }
  // Attaches both directions of one section (its SSRCs already in it).
  void attach(const std::shared_ptr<rtc::Track>& t) {
    const auto m = t->description();
    const CodecMap map = codecMapOf(m);
    if (m.mid() == "0") {
      attachReceiver(t, vp8In, map);
      attachSender(t, vp8Out, 96, false, "brivane");
    } else if (m.mid() == "1") {
      attachReceiver(t, h264In, map);
      attachSender(t, h264Out, 102, true, "brivane");
    } else {
      attachReceiver(t, audioIn, map);
      attachSender(t, audioOut, 111, "brivane");
    }
    tracks.push_back(t);
    ++attached;
  }
  void announce(Description::Media& m) {
    if (m.mid() == "0") announceSender(m, vp8Out, "brivane", "s", "vp8");
    if (m.mid() == "1") announceSender(m, h264Out, "brivane", "s", "h264");
    if (m.mid() == "2") m.addSSRC(audioOut.ssrc, "brivane", "s", "audio");
  }
  void pushOnce(std::vector<float>& block) {
    for (int i = 0; i < 2; ++i) {
      SendPicture p;
      p.width = 320;
      p.height = 240;
      p.data.assign(320 * 240, luma[i]);
      p.data.resize(320 * 240 * 3 / 2, 128);
      p.timeUs = nowUs();
      (i == 0 ? vp8Out : h264Out).push(p);
    }
    audioOut.push(block.data(), 480);
  }
  bool done() {
    std::lock_guard lock(mutex);
    return std::abs(centre[0] - expect[0]) <= 12 && std::abs(centre[1] - expect[1]) <= 12 && audioFrames >= 24000;
  }
  void stop() {
    for (auto* s : {&vp8Out, &h264Out}) s->stop();
    audioOut.stop();
    for (auto* r : {&vp8In, &h264In}) r->stop();
    audioIn.stop();
  }
  int expect[2] = {0, 0};  // the far end's lumas
};

TEST(MediaTracks, Vp8H264AndOpusBothWays) {
  BRV_RTC_NETWORK_TEST();
  PeerConnection a(rtc::test::loopbackConfig()), b(rtc::test::loopbackConfig());
  CallEnd atA(60, 100), atB(150, 200);
  atA.expect[0] = 150;
  atA.expect[1] = 200;
  atB.expect[0] = 60;
  atB.expect[1] = 100;
  Description::Media vp8("video", "0", Description::Direction::SendRecv);
  vp8.addVP8Codec(96);
  vp8.addRtxCodec(97, 96, 90000);
  Description::Media h264("video", "1", Description::Direction::SendRecv);
  h264.addH264Codec(102, kH264Fmtp);
  Description::Media opus("audio", "2", Description::Direction::SendRecv);
  opus.addOpusCodec(111);
  for (auto* m : {&vp8, &h264, &opus}) {
    atA.announce(*m);
    atA.attach(a.addTrack(*m));
  }
  b.onTrack([&](std::shared_ptr<rtc::Track> t) {
    auto m = t->description();
    atB.announce(m);
    t->setDescription(m);
    atB.attach(t);
  });
  rtc::test::connectPeers(a, b);
  ASSERT_TRUE(pollFor([&] { return atA.attached == 3 && atB.attached == 3; }));

  std::atomic<bool> stop{false};
  std::thread pump([&] {
    std::vector<float> block(960);
    double phase = 0;
    for (int tick = 0; !stop; ++tick) {
      for (std::size_t i = 0; i < 480; ++i) block[2 * i] = block[2 * i + 1] = float(0.5 * std::sin(phase += 0.0576));
      if (tick % 3 == 0) {
        atA.pushOnce(block);
        atB.pushOnce(block);
      } else {
        atA.audioOut.push(block.data(), 480);
        atB.audioOut.push(block.data(), 480);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  });
  const bool both = pollFor([&] { return atA.done() && atB.done(); }, 90000);
  stop = true;
  pump.join();
  atA.stop();
  atB.stop();
  for (CallEnd* end : {&atA, &atB}) {
    std::lock_guard lock(end->mutex);
    EXPECT_TRUE(both) << "centres " << end->centre[0] << ", " << end->centre[1] << "; " << end->audioFrames
                      << " sound frames";
  }
  EXPECT_EQ(atA.vp8In.stats().codec, "vp8");
  EXPECT_EQ(atA.h264In.stats().codec, "h264");
  EXPECT_EQ(atB.vp8In.stats().codec, "vp8");
  EXPECT_EQ(atB.h264In.stats().codec, "h264");
  a.close();
  b.close();
}

TEST(MediaTracks, KeepCodecAndCodecMap) {
  Description::Media m("video", "0", Description::Direction::SendRecv);
  m.addVP8Codec(96);
  m.addRtxCodec(97, 96, 90000);
  m.addH264Codec(102, "profile-level-id=42e01f;packetization-mode=0");
  m.addH264Codec(104, "profile-level-id=42e01f;packetization-mode=1");
  m.addRtxCodec(105, 104, 90000);
  struct Row {
    const char* codec;
    int first;
    std::vector<int> kept;
  };
  for (const Row& row : {Row{"VP8", 96, {96, 97}}, Row{"h264", 104, {104, 105}}, Row{"VP9", -1, {96, 97, 102, 104, 105}}}) {
    auto copy = m;
    EXPECT_EQ(keepCodec(copy, row.codec), row.first) << row.codec;
    EXPECT_EQ(copy.payloadTypes(), row.kept) << row.codec;
  }
  const CodecMap map = codecMapOf(m);
  EXPECT_EQ(map.codecs.size(), 3u);
  EXPECT_EQ(map.codecs.at(104), "h264");
  EXPECT_EQ(map.rtx.at(97), 96);
  EXPECT_EQ(map.rtx.at(105), 104);
}

// An RTP packet with a one-byte header extension holding the transport
// sequence number under id 5.
test::Bytes extensionPacket(std::uint16_t transportSeq) {
  test::Bytes p = test::rtpPacket(96, transportSeq, 0, 0xABCD, {});
  p[0] |= 0x10;
  p.insert(p.end(), {0xBE, 0xDE, 0x00, 0x01, 0x51, std::uint8_t(transportSeq >> 8), std::uint8_t(transportSeq), 0x00});
  p.insert(p.end(), 20, 0x11);
  return p;
}

TEST(MediaTracks, TwccLinkReportsEveryFiftyMilliseconds) {
  TwccLink link(5, 0x1234);
  std::vector<rtc::message_ptr> sent;
  const rtc::message_callback send = [&](rtc::message_ptr m) { sent.push_back(std::move(m)); };
  auto batch = [](std::initializer_list<test::Bytes> packets) {
    rtc::message_vector v;
    for (const auto& p : packets) v.push_back(rtc::make_message(reinterpret_cast<const std::byte*>(p.data()), p.size()));
    return v;
  };
  // time, packets, feedback packets sent by then
  struct Row {
    std::int64_t us;
    std::uint16_t first, count;
    std::size_t sentAfter;
  };
  for (const Row& row : {Row{1'000'000, 10, 3, 1}, Row{1'020'000, 13, 3, 1}, Row{1'049'000, 16, 1, 1},
                         Row{1'051'000, 17, 2, 2}, Row{1'200'000, 0, 0, 2}}) {
    rtc::message_vector v;
    for (std::uint16_t i = 0; i < row.count; ++i) {
      auto more = batch({extensionPacket(std::uint16_t(row.first + i))});
      v.insert(v.end(), more.begin(), more.end());
    }
    // Packets without the extension are passed on and not recorded.
    auto plain = batch({test::rtpPacket(96, 1, 0, 0xABCD, test::Bytes(20, 0))});
    v.insert(v.end(), plain.begin(), plain.end());
    const std::size_t size = v.size();
    link.incoming(v, send, row.us);
    EXPECT_EQ(v.size(), size);
    EXPECT_EQ(sent.size(), row.sentAfter) << row.us;
  }
  ASSERT_EQ(sent.size(), 2u);
  const auto* p = reinterpret_cast<const std::uint8_t*>(sent[1]->data());
  EXPECT_EQ(sent[1]->type, rtc::Message::Control);
  EXPECT_EQ(p[1], 205);
  EXPECT_EQ(p[0] & 0x1F, 15);
  EXPECT_EQ(test::be32(test::Bytes(p, p + 12), 4), 0x1234u);
  EXPECT_EQ(test::be32(test::Bytes(p, p + 12), 8), 0xABCDu);
  EXPECT_EQ((p[12] << 8) | p[13], 13);  // base: the first number not reported before
  EXPECT_EQ((p[14] << 8) | p[15], 6);   // 13..18
  EXPECT_EQ(link.sent, 2u);
}

}  // namespace
}  // namespace brv::media
