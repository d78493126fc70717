// The bridge connection's own routing: packets by SSRC to the receivers
// behind the source maps, the client's RTCP through the pump, and which
// routes deliver pictures.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "../media/media_test_util.h"
#include "meetings/media/audio_receiver.h"
#include "meetings/media/video_receiver.h"
#include "meetings/jitsi/demux.h"
#include "meetings/jitsi/media_routes.h"

namespace brv::jitsi {
namespace {

using media::test::Bytes;
using media::test::rtpPacket;

// Payload 101 carries retransmissions of payload 100; the packets built below use these same
// numbers.
media::CodecMap videoMap() {
  media::CodecMap m;
  m.codecs[100] = "vp8";
  m.rtx[101] = 100;
  return m;
}

media::CodecMap audioMap() {
  media::CodecMap m;
  m.codecs[111] = "opus";
  return m;
}

// Wraps the bytes for the demux. The type matters: RTCP has to be passed as Control, while RTP
// keeps the default.
rtc::message_ptr msg(const Bytes& b, rtc::Message::Type t = rtc::Message::Binary) {
  return rtc::make_message(reinterpret_cast<const std::byte*>(b.data()), b.size(), t);
}

// An RTP packet carrying the transport-wide sequence number under id 5.
Bytes twccPacket(std::uint32_t ssrc, std::uint16_t seq) {
  // The payload is left empty so that the extension, appended next, directly follows the RTP
  // header. Setting 0x10 in the first byte announces it.
  Bytes p = rtpPacket(100, seq, 0, ssrc, {});
  p[0] |= 0x10;
  // A one-byte-header extension block of one 32-bit word. 0x51 means id 5 with two bytes of data,
  // then come the number and one byte of padding: for 258 the word is 51 01 02 00.
  const Bytes ext{0xBE, 0xDE, 0x00, 0x01, 0x51, std::uint8_t(seq >> 8), std::uint8_t(seq), 0x00};
  p.insert(p.end(), ext.begin(), ext.end());
  p.insert(p.end(), {0x10, 0x00, 0x00, 0x00});
  return p;
}

bool pollFor(const std::function<bool()>& done, int ms = 30000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done() && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // Asks once more after the deadline, so a condition that came true during the last sleep still
  // counts.
  return done();
}

TEST(JitsiDemux, RoutesBySsrcAndLeavesRtcpAndShortPackets) {
  auto routes = std::make_shared<MediaRoutes>(videoMap(), audioMap(), MediaSinks{});
  auto demux = std::make_shared<Demux>(routes, 0);
  std::vector<std::vector<std::uint8_t>> feedback;
  routes->mapVideo(1000, 1001, "ep", false, "ep-v0", [](const std::vector<std::uint8_t>&) {});
  routes->mapAudio(2000, "ep");
  // Also an audio route: retransmission SSRCs are looked up as video first.
  routes->mapAudio(1001, "other");
  EXPECT_EQ(routes->route(1001).mediaSsrc, 1000u);
  EXPECT_TRUE(routes->route(1001).video);

  // One byte short of the 12-byte RTP header, so no SSRC can be read in full.
  const Bytes shortOne(11, 0x80);
  const Bytes rtcp{0x80, 0xC9, 0x00, 0x01, 0, 0, 0, 1};
  // Of these six, the four RTP packets are taken out and counted, even the one with SSRC 3000 that
  // nobody mapped, which also counts as unrouted. The short packet and the RTCP stay for the
  // caller. The packet with SSRC 1001 is a retransmission whose payload starts with the original
  // sequence number, 2.
  rtc::message_vector batch{msg(rtpPacket(100, 1, 0, 1000, {})), msg(shortOne),
                            msg(rtpPacket(101, 7, 0, 1001, {0x00, 0x02, 0x10, 0, 0, 0})),
                            msg(rtcp, rtc::Message::Control), msg(rtpPacket(100, 1, 0, 3000, {1})),
                            msg(rtpPacket(111, 1, 0, 2000, {0xF8, 0xFF, 0xFE}))};
  // Noted before the call, because the batch is rewritten in place. The remaining messages must be
  // the same objects in the same order.
  const rtc::Message* shortPtr = batch[1].get();
  const rtc::Message* rtcpPtr = batch[3].get();
  demux->incoming(batch, {}, 1'000'000);
  ASSERT_EQ(batch.size(), 2u);
  EXPECT_EQ(batch[0].get(), shortPtr);
  EXPECT_EQ(batch[1].get(), rtcpPtr);
  EXPECT_EQ(demux->packets, 4u);
  EXPECT_EQ(demux->unrouted, 1u);
  const auto video = routes->route(1000).video;
  // Polled because the video receiver's count may lag behind the call. It reaches 2 through the
  // media packet and the retransmission, both for route 1000.
  EXPECT_TRUE(pollFor([&] { return video->stats().packets >= 2; })) << video->stats().packets;
  EXPECT_EQ(routes->route(2000).audio->packets, 1u);
  EXPECT_EQ(routes->route(1001).audio, nullptr);

  // Once detached a batch passes unchanged and uncounted.
  demux->detach();
  rtc::message_vector after{msg(rtpPacket(100, 2, 0, 1000, {}))};
  demux->incoming(after, {}, 2'000'000);
  EXPECT_EQ(after.size(), 1u);
  EXPECT_EQ(demux->packets, 4u);
}

TEST(JitsiDemux, FeedbackAtMostEveryFiftyMillisecondsThroughThePump) {
  auto routes = std::make_shared<MediaRoutes>(videoMap(), audioMap(), MediaSinks{});
  // The 5 is the extension id that twccPacket writes.
  auto demux = std::make_shared<Demux>(routes, 5);
  int sent = 0;
  const rtc::message_callback send = [&](rtc::message_ptr m) {
    if (m && m->type == rtc::Message::Control) ++sent;
  };
  std::uint16_t seq = 1;
  // The time is passed in as microseconds, so the spacing is tested without sleeping. The sequence
  // number runs on across batches.
  auto batchAt = [&](std::int64_t t) {
    rtc::message_vector b{msg(twccPacket(4000, seq++)), msg(twccPacket(4000, seq++))};
    demux->incoming(b, send, t);
  };
  batchAt(1'000'000);
  EXPECT_EQ(sent, 1);
  // Only 30 ms after the first feedback, so nothing is sent; the next batch comes 50.001 ms after
  // it and triggers the second.
  batchAt(1'030'000);
  EXPECT_EQ(sent, 1);
  batchAt(1'050'001);
  EXPECT_EQ(sent, 2);
  EXPECT_EQ(demux->twcc.feedbacks, 2u);
  // SSRC 4000 is not mapped, yet its six packets still led to feedback: arrival is recorded apart
  // from routing.
  EXPECT_EQ(demux->unrouted, 6u);

  // A full pump drops the newest packet; the queue goes with the next batch.
  for (int i = 0; i < 400; ++i) EXPECT_TRUE(demux->pump->queue({0x80, 0xCD, 0, 1}));
  EXPECT_FALSE(demux->pump->queue({0x80, 0xCD, 0, 1}));
  rtc::message_vector b;
  // An empty batch is enough to empty the pump. It comes 10 ms after the last feedback, so no new
  // one is added: 2 + 400 = 402.
  demux->incoming(b, send, 1'060'000);
  EXPECT_EQ(sent, 402);
  EXPECT_EQ(demux->pump->size(), 0u);
}

TEST(JitsiMediaRoutes, BindingsFollowEndpointsAndWishes) {
  auto routes = std::make_shared<MediaRoutes>(videoMap(), audioMap(), MediaSinks{});
  const media::RtcpSend none = [](const std::vector<std::uint8_t>&) {};
  routes->mapVideo(10, 11, "ep", false, "ep-v0", none);
  routes->mapVideo(20, 0, "ep", true, "ep-v1", none);
  routes->applyTargets({{"ep", 720}});
  EXPECT_TRUE(routes->videoRoute(10).active);
  EXPECT_FALSE(routes->videoRoute(20).active);
  const std::uint64_t b10 = routes->videoRoute(10).binding, b20 = routes->videoRoute(20).binding;
  EXPECT_NE(b10, 0u);
  EXPECT_NE(b20, 0u);
  EXPECT_NE(b10, b20);
  // Unchanged wishes touch nothing; a new source name keeps the binding.
  routes->applyTargets({{"ep", 720}});
  routes->mapVideo(10, 0, "ep", false, "ep-v9", none);
  EXPECT_EQ(routes->videoRoute(10).binding, b10);
  // The call above passed 0 as the retransmission SSRC, which leaves the known pairing with 11 in
  // place.
  EXPECT_EQ(routes->videoRoute(10).rtx, 11u);
  EXPECT_EQ(routes->route(11).mediaSsrc, 10u);
  // A new retransmission SSRC replaces the pairing.
  routes->mapVideo(10, 12, "ep", false, "ep-v0", none);
  EXPECT_EQ(routes->route(11).mediaSsrc, 0u);
  EXPECT_EQ(routes->route(12).mediaSsrc, 10u);
  // A new endpoint (or the source gone) binds the route again.
  routes->mapVideo(10, 0, "", false, "ep-v0", none);
  // An empty endpoint unbinds the route; the binding number 0 stands for none.
  EXPECT_EQ(routes->videoRoute(10).binding, 0u);
  routes->applyTargets({{"ep", 720}, {"ep#share", 1080}});
  EXPECT_FALSE(routes->videoRoute(10).active);
  // Binding again gives a number above both earlier ones, so work tagged with an old binding
  // cannot be mistaken for the new one.
  EXPECT_GT(routes->videoRoute(10).binding, b20);
  EXPECT_TRUE(routes->videoRoute(20).active);
  EXPECT_EQ(routes->shareSources(), (std::map<std::string, std::vector<std::string>>{{"ep", {"ep-v1"}}}));

  nlohmann::json stats;
  // The entries come in SSRC order here: 10 first, then the share with 20.
  routes->statsInto(stats);
  ASSERT_EQ(stats["video"].size(), 2u);
  EXPECT_EQ(stats["video"][0]["ssrc"], 10);
  EXPECT_EQ(stats["video"][1]["sharing"], true);
  EXPECT_EQ(stats["audio"].size(), 0u);
  routes->close();
  // Mapping after close adds no route.
  routes->mapVideo(30, 0, "ep", false, "", none);
  EXPECT_TRUE(routes->videoSsrcs().empty());
}

}  // namespace
}  // namespace brv::jitsi
