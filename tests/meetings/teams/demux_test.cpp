// The demultiplexer of a leg: RTP to the receiver that owns its SSRC,
// RTCP passed on, feedback paced, the pump's queue bounded.
#include <gtest/gtest.h>

#include "meetings/media/video_receiver.h"
#include "probe.h"
#include "meetings/rtc/message.h"
#include "test_support.h"

namespace brv::teams {
namespace {

// The header is written only when its 12 bytes fit, so a shorter message stays zero-filled and
// carries no SSRC. Sequence number and SSRC go in big-endian: 1000 lands in bytes 8 to 11 as 00 00
// 03 E8. The timestamp stays 0.
rtc::message_ptr rtp(std::uint32_t ssrc, std::uint16_t seq, size_t size = 40) {
  std::vector<std::byte> b(size, std::byte{0});
  if (size >= 12) {
    b[0] = std::byte{0x80};
    b[1] = std::byte{102};
    b[2] = std::byte(seq >> 8);
    b[3] = std::byte(seq);
    for (int i = 0; i < 4; ++i) b[8 + i] = std::byte(ssrc >> (24 - 8 * i));
  }
  return rtc::make_message(b.data(), b.size(), rtc::Message::Binary);
}

TEST(TeamsDemux, RoutesBySsrcAndPassesTheRest) {
  Teams teams({});
  TeamsProbe p{teams};
  auto slot = TeamsProbe::slot("1", false, 100);
  slot.ssrc = 1000;
  slot.rtxSsrc = 1001;
  slot.receiver = std::make_shared<media::VideoReceiver>("1", nullptr);
  media::CodecMap map;
  map.codecs[102] = "h264";
  map.rtx[103] = 102;
  // rtp() writes payload type 102 into its packets, the one for 1001 included, so the match on
  // rtxSsrc rests on the SSRC and not on the payload type.
  slot.receiver->feedMode(map, nullptr);
  p.slots().push_back(slot);
  auto demux = std::make_shared<Teams::Demux>(&teams);

  rtc::message_vector batch = {rtc::make_message(8, rtc::Message::Control),
                               rtp(1000, 1),
                               rtp(1001, 2),
                               rtp(1000, 3),
                               rtp(4242, 4),
                               rtp(1000, 5, 11)};
  // Sequence numbers 1, 2 and 3 reach the receiver. 4242 belongs to no slot, yet it is taken out
  // of the batch and counted, hence 4 packets and 1 unmatched.
  demux->incomingAt(batch, 1000000);
  ASSERT_EQ(batch.size(), 2u);  // the RTCP message and the 11-byte one stay
  EXPECT_EQ(batch[0]->type, rtc::Message::Control);
  EXPECT_EQ(batch[1]->size(), 11u);
  EXPECT_EQ(demux->packets, 4u);
  EXPECT_EQ(demux->unmatched, 1u);
  // `slot` is a copy of the entry in p.slots(), but both share one receiver, whose counter is
  // polled because it may lag behind incomingAt.
  EXPECT_TRUE(brv::test::waitFor([&] { return slot.receiver->stats().packets >= 3; }));

  // With no transport-wide extension no feedback is queued.
  EXPECT_EQ(demux->pump->queued(), 0u);
  // A detached demux passes everything and counts nothing.
  demux->detach();
  // The null entry is dropped even when detached, so three entries leave two.
  rtc::message_vector after = {rtp(1000, 6), nullptr, rtp(1000, 7)};
  demux->incomingAt(after, 2000000);
  EXPECT_EQ(after.size(), 2u);
  EXPECT_EQ(demux->packets, 4u);
  slot.receiver->stop();
  p.slots().clear();
}

TEST(TeamsDemux, PumpQueueIsBounded) {
  RtcpPump pump;
  for (int i = 0; i < 401; ++i) pump.queue({0x80, 0xC9, 0, 1, 0, 0, 0, 1});
  EXPECT_EQ(pump.queued(), 400u);
  std::vector<rtc::message_ptr> sent;
  // A bitrate of 0 adds no message of its own: exactly the 400 queued ones go out.
  EXPECT_TRUE(pump.requestBitrate(0, [&](rtc::message_ptr m) { sent.push_back(m); }));
  EXPECT_EQ(sent.size(), 400u);
  EXPECT_EQ(sent[0]->type, rtc::Message::Control);
  EXPECT_EQ(pump.queued(), 0u);
}

TEST(TeamsDemux, StatsBeforeAnyMeetingLeg) {
  Teams teams({});
  const auto stats = teams.statsJson();
  EXPECT_EQ(stats["state"], "idle");
  EXPECT_TRUE(stats["slots"].empty());
  // Before a leg exists these keys are left out, not set to null or zero.
  for (const char* absent : {"send", "audioPackets", "sendAudioPackets", "packets", "unknown"})
    EXPECT_FALSE(stats.contains(absent)) << absent;
}

}  // namespace
}  // namespace brv::teams
