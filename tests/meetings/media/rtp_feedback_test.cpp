/*
 * Checks the receiving side of RTP and RTCP: parsing, rebuilding of retransmitted packets, and the
 * feedback a receiver returns to the sender. The feedback tests hand in packets together with a
 * made-up time in microseconds, so intervals such as 60 ms or 400 ms are tested exactly and
 * without sleeping. Because feedback goes out only while a packet is being taken in, a test
 * advances by feeding the next packet at a later time. What comes out is collected and compared
 * byte by byte.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "meetings/media/recv_feedback.h"
#include "meetings/media/rtp.h"
#include "media_test_util.h"

namespace brv::media {
namespace {

using test::Bytes;
using test::rtpPacket;

TEST(MediaRtp, BadPacketsAreNotRtp) {
  struct Row {
    const char* what;
    Bytes bytes;
  };
  // Three CSRCs need 12 bytes after the header, 24 in all, but the packet has 15.
  Bytes csrcPast = rtpPacket(96, 1, 0, 5, {1, 2, 3});
  csrcPast[0] = 0x83;  // three CSRCs in a 15-byte packet
  // With the padding bit set, the last byte tells how many bytes to cut off.
  Bytes padPast = rtpPacket(96, 1, 0, 5, {1, 2, 200});
  padPast[0] |= 0x20;  // padding of 200 bytes
  // The extension length is in 32-bit words: 9 words are 36 bytes, and one byte follows.
  Bytes extPast = rtpPacket(96, 1, 0, 5, {0xBE, 0xDE, 0x00, 0x09, 1});
  extPast[0] |= 0x10;  // an extension of 36 bytes
  Bytes padZero = rtpPacket(96, 1, 0, 5, {1, 2, 0});
  padZero[0] |= 0x20;  // a padding count of 0 (it counts itself)
  Bytes version1 = rtpPacket(96, 1, 0, 5, {1});
  version1[0] = 0x40;
  const Row rows[] = {{"11 bytes", Bytes(11, 0x80)},
                      {"CSRC count past the end", csrcPast},
                      {"padding past the end", padPast},
                      {"padding count of 0", padZero},
                      {"extension past the end", extPast},
                      {"version 1", version1}};
  for (const Row& r : rows) EXPECT_FALSE(parseRtp(r.bytes.data(), r.bytes.size())) << r.what;

  // The last byte says 2, itself included, so three of the five bytes are payload.
  Bytes padded = rtpPacket(96, 7, 99, 5, {1, 2, 3, 0, 2});
  padded[0] |= 0x20;
  const auto p = parseRtp(padded.data(), padded.size());
  ASSERT_TRUE(p);
  EXPECT_EQ(p->payloadSize, 3u);
  EXPECT_EQ(p->seq, 7);
  EXPECT_EQ(p->timestamp, 99u);
}

TEST(MediaRtp, RetransmissionIsRebuiltIntoThePacketItRepairs) {
  const std::map<int, int> rtx{{97, 96}};
  // The first two payload bytes hold the lost packet's sequence number, 0x000C or 12. They are
  // removed, and the type goes from 97 back to 96 through the map; marker, timestamp and SSRC stay
  // as they came.
  Bytes r = rtpPacket(97, 500, 1234, 77, {0x00, 0x0C, 0xAA, 0xBB}, true);
  Bytes out;
  ASSERT_TRUE(repairRtx(r.data(), *parseRtp(r.data(), r.size()), rtx, out));
  const auto p = parseRtp(out.data(), out.size());
  ASSERT_TRUE(p);
  EXPECT_EQ(p->payloadType, 96);
  EXPECT_EQ(p->seq, 12);
  EXPECT_TRUE(p->marker);
  EXPECT_EQ(p->ssrc, 77u);
  EXPECT_EQ(Bytes(out.begin() + 12, out.end()), (Bytes{0xAA, 0xBB}));

  // One byte cannot hold the original number, so nothing is rebuilt. Exactly two bytes are enough
  // and give a packet with an empty payload.
  Bytes one = rtpPacket(97, 501, 1234, 77, {0x00});
  EXPECT_FALSE(repairRtx(one.data(), *parseRtp(one.data(), one.size()), rtx, out));
  Bytes two = rtpPacket(97, 502, 1234, 77, {0x00, 0x0D});
  ASSERT_TRUE(repairRtx(two.data(), *parseRtp(two.data(), two.size()), rtx, out));
  EXPECT_EQ(parseRtp(out.data(), out.size())->payloadSize, 0u);
}

TEST(MediaRtp, RtcpWalkStopsAtLengthsPastThePacket) {
  // The length field counts words less one: 1 means 8 bytes, 7 means 32. The second entry has only
  // 8 bytes left, so the walk ends without reporting it.
  Bytes compound{0x80, 200, 0x00, 0x01, 1, 2, 3, 4,   // 8 bytes
                 0x81, 201, 0x00, 0x07, 0, 0, 0, 0};  // claims 32 bytes
  int seen = 0;
  walkRtcp(compound.data(), compound.size(), [&](const std::uint8_t*, std::size_t n) {
    ++seen;
    EXPECT_EQ(n, 8u);
  });
  EXPECT_EQ(seen, 1);
}

struct Sent {
  std::vector<Bytes> packets;
  RtcpSend fn() {
    return [this](const std::vector<std::uint8_t>& p) { packets.push_back(p); };
  }
  // Looks at the first type in each packet, so a report with a bitrate message behind it counts as
  // 201.
  std::vector<Bytes> ofType(int type) const {
    std::vector<Bytes> out;
    for (const Bytes& p : packets)
      if (p[1] == type) out.push_back(p);
    return out;
  }
};

void feedMedia(RecvFeedback& fb, Sent& sent, std::uint16_t seq, std::int64_t now, int pt = 96,
               std::uint32_t ssrc = 0x1234) {
  const Bytes p = rtpPacket(pt, seq, 0, ssrc, {1, 2, 3});
  // The false flag marks media; RTCP messages carry true.
  const Message m{p.data(), p.size(), false};
  fb.incoming(&m, 1, sent.fn(), now);
}

CodecMap vp8Map() {
  CodecMap m;
  m.codecs[96] = "vp8";
  m.rtx[97] = 96;
  return m;
}

TEST(MediaRecvFeedback, HoleIsAskedForByNackAtMostThreeTimesWithin400ms) {
  RecvFeedback fb(vp8Map(), true);
  Sent sent;
  const std::int64_t t0 = 10'000'000;
  feedMedia(fb, sent, 10, t0);
  feedMedia(fb, sent, 11, t0 + 1000);
  // 12 and 13 are missing, and the request goes out with this same packet.
  feedMedia(fb, sent, 14, t0 + 2000);
  auto nacks = sent.ofType(205);
  ASSERT_EQ(nacks.size(), 1u);
  // Base number 12 with bit 0 of the mask for 13. The length field 3 stands for 16 bytes.
  EXPECT_EQ(nacks[0], (Bytes{0x81, 205, 0x00, 0x03, 0, 0, 0, 1, 0x00, 0x00, 0x12, 0x34, 0x00, 12, 0x00, 0x01}));
  EXPECT_EQ(fb.nacked, 2u);

  // Not again within 60 ms, again after it, three times in all.
  feedMedia(fb, sent, 15, t0 + 50000);
  EXPECT_EQ(sent.ofType(205).size(), 1u);
  feedMedia(fb, sent, 16, t0 + 70000);
  feedMedia(fb, sent, 17, t0 + 140000);
  feedMedia(fb, sent, 18, t0 + 210000);
  EXPECT_EQ(sent.ofType(205).size(), 3u);
  EXPECT_EQ(fb.missingCount(), 0u);
}

TEST(MediaRecvFeedback, HoleIsGivenUpAfter400msAndRepairedByRetransmission) {
  RecvFeedback fb(vp8Map(), true);
  Sent sent;
  feedMedia(fb, sent, 10, 1'000'000);
  feedMedia(fb, sent, 14, 1'000'100);  // 11, 12, 13 missing
  EXPECT_EQ(fb.missingCount(), 3u);
  // The retransmission has its own SSRC and sequence number; the 12 in its payload is what closes
  // the hole.
  const Bytes rtx = rtpPacket(97, 900, 0, 0x9999, {0x00, 12, 5});
  const Message m{rtx.data(), rtx.size(), false};
  fb.incoming(&m, 1, sent.fn(), 1'000'200);
  EXPECT_EQ(fb.missingCount(), 2u);
  feedMedia(fb, sent, 11, 1'000'300);  // late arrival
  EXPECT_EQ(fb.missingCount(), 1u);
  // One microsecond more than 400 ms after the hole was noticed, so 13, the last one missing, is
  // given up.
  feedMedia(fb, sent, 15, 1'000'100 + 400'001);
  EXPECT_EQ(fb.missingCount(), 0u);
}

TEST(MediaRecvFeedback, JumpsWrapsAndAudio) {
  {
    RecvFeedback fb(vp8Map(), true);
    Sent sent;
    feedMedia(fb, sent, 100, 1'000'000);
    // A jump of 200 is taken as a new position in the stream, not as 199 losses to ask for.
    feedMedia(fb, sent, 300, 1'000'100);
    EXPECT_TRUE(sent.ofType(205).empty());
    EXPECT_EQ(fb.missingCount(), 0u);
  }
  {
    RecvFeedback fb(vp8Map(), true);
    Sent sent;
    feedMedia(fb, sent, 65534, 1'000'000);
    feedMedia(fb, sent, 65535, 1'000'100);
    feedMedia(fb, sent, 0, 2'000'000);
    EXPECT_EQ(fb.missingCount(), 0u);
    const auto rr = sent.ofType(201);
    ASSERT_FALSE(rr.empty());
    const Bytes& last = rr.back();
    ASSERT_EQ(last.size(), 32u);
    // Offset 16 holds the highest number received, extended by the count of wraps: one wrap, then
    // sequence 0.
    EXPECT_EQ(test::be16(last, 16), 1);
    EXPECT_EQ(test::be16(last, 18), 0);
  }
  {
    CodecMap opus;
    opus.codecs[111] = "opus";
    RecvFeedback fb(opus, false);
    Sent sent;
    feedMedia(fb, sent, 1, 1'000'000, 111);
    // 2, 3 and 4 are missing, but with the second constructor argument false no request is sent;
    // receiver reports still are.
    feedMedia(fb, sent, 5, 2'100'000, 111);
    EXPECT_TRUE(sent.ofType(205).empty());
    EXPECT_FALSE(sent.ofType(201).empty());
  }
}

TEST(MediaRecvFeedback, ReceiverReportCountsLossAndCarriesRemb) {
  RecvFeedback fb(vp8Map(), true);
  Sent sent;
  feedMedia(fb, sent, 1, 1'000'000);  // the first report goes out here
  // A sender report of the stream: its NTP middle goes into the next report.
  Bytes sr{0x80, 200, 0x00, 0x06, 0x00, 0x00, 0x12, 0x34, 0x11, 0x22, 0xAB, 0xCD, 0xEF, 0x01, 0x55, 0x66,
           0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  const Message srm{sr.data(), sr.size(), true};
  fb.incoming(&srm, 1, sent.fn(), 1'500'000);
  // 4 and 5 are left out and become the two losses.
  for (std::uint16_t s : {2, 3, 6}) feedMedia(fb, sent, s, 1'600'000);
  EXPECT_TRUE(fb.requestBitrate(20'000'000));
  // Clears the earlier feedback so that the one report checked below is the one caused by packet
  // 7.
  sent.packets.clear();
  feedMedia(fb, sent, 7, 2'100'000);
  const auto rr = sent.ofType(201);
  ASSERT_EQ(rr.size(), 1u);
  const Bytes& r = rr[0];
  ASSERT_EQ(r.size(), 56u);
  EXPECT_EQ(test::be32(r, 8), 0x1234u);
  // Expected 7 since the first report's 1, received 4 of them: 2 lost.
  EXPECT_EQ(r[12], 2 * 256 / 6);
  EXPECT_EQ(test::be32(r, 12) & 0xFFFFFF, 2u);
  // The middle 32 bits of the sender report's 64-bit time 0x1122ABCDEF015566.
  EXPECT_EQ(test::be32(r, 24), 0xABCDEF01u);
  // The delay since the sender report, 2.1 s less 1.5 s, in units of 1/65536 s: 39321.
  EXPECT_EQ(test::be32(r, 28), std::uint32_t(600'000LL * 65536 / 1'000'000));
  EXPECT_EQ(r[32], 0x8F);
  EXPECT_EQ(r[33], 206);
  EXPECT_EQ(Bytes(r.begin() + 44, r.begin() + 48), (Bytes{'R', 'E', 'M', 'B'}));
  const std::uint32_t expMant = (std::uint32_t(r[49]) << 16) | (r[50] << 8) | r[51];
  // The mantissa has 18 bits, at most 262143. 20000000 >> 6 is 312500 and does not fit; >> 7 gives
  // 156250, hence exponent 7.
  EXPECT_EQ(expMant >> 18, 7u);
  EXPECT_EQ(expMant & 0x3FFFF, 20'000'000u >> 7);
  EXPECT_EQ(test::be32(r, 52), 0x1234u);
}

TEST(MediaRecvFeedback, PliNeedsAKnownStream) {
  RecvFeedback fb(vp8Map(), true);
  Sent sent;
  // Without a media packet there is no SSRC to name in the request, so it is refused and nothing
  // is sent.
  EXPECT_FALSE(fb.requestKeyframe(sent.fn()));
  EXPECT_TRUE(sent.packets.empty());
  feedMedia(fb, sent, 1, 1'000'000);
  sent.packets.clear();
  EXPECT_TRUE(fb.requestKeyframe(sent.fn()));
  ASSERT_EQ(sent.packets.size(), 1u);
  EXPECT_EQ(sent.packets[0], (Bytes{0x81, 206, 0x00, 0x02, 0, 0, 0, 1, 0x00, 0x00, 0x12, 0x34}));
}

// The switch is read once per process: the check runs in a fresh one.
TEST(MediaRecvFeedbackDeathTest, NoReceiverReportsWhenSwitchedOffButNacksStill) {
  // The threadsafe style starts the test program anew for the child, so the switch has not been
  // read yet when setenv() runs. The child's exit code carries the result: 0 for no report and
  // exactly one request, for the missing packet 2.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        setenv("BRV_RTC_NO_RR", "1", 1);
        RecvFeedback fb(vp8Map(), true);
        Sent sent;
        fb.requestBitrate(1'000'000);
        feedMedia(fb, sent, 1, 1'000'000);
        feedMedia(fb, sent, 3, 3'000'000);
        std::exit(sent.ofType(201).empty() && sent.ofType(205).size() == 1 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(MediaRecvFeedback, NackItemsSpanSixteenFollowers) {
  // Mask bit n stands for base + n + 1, so an item based at 100 reaches up to 116. 117 is 17 away
  // and needs an item of its own.
  const Bytes nack = buildNack(5, {100, 101, 116, 117, 118}, 120);
  // 100 with 101 (bit 0) and 116 (bit 15); 117 opens an item with 118 (bit 0).
  EXPECT_EQ(nack, (Bytes{0x81, 205, 0x00, 0x04, 0, 0, 0, 1, 0, 0, 0, 5, 0x00, 100, 0x80, 0x01, 0x00, 117, 0x00,
                         0x01}));
}

}  // namespace
}  // namespace brv::media
