/*
 * Feeds hand-built RTP packets with chosen arrival times into TwccFeedback and compares the
 * feedback it builds with the expected bytes. Each packet() call offers one transport sequence
 * number; build() turns numbers not yet reported into one RTCP packet, returns false when there
 * are none, and moves the base on, so the results depend on the order of the calls.
 */
#include <gtest/gtest.h>

#include "meetings/media/twcc_feedback.h"
#include "media_test_util.h"

namespace brv::media {
namespace {

using test::Bytes;

// An RTP packet with a one-byte-header extension carrying transport
// sequence number `seq` under id 3.
Bytes twccPacket(std::uint16_t seq) {
  Bytes p = test::rtpPacket(96, 1, 0, 1, {});
  p[0] |= 0x10;
  // 0x31 is id 3 with a length field of 1, which means 2 bytes; the 0x00 pads the extension to a
  // full word.
  p.insert(p.end(), {0xBE, 0xDE, 0x00, 0x01, 0x31, static_cast<std::uint8_t>(seq >> 8),
                     static_cast<std::uint8_t>(seq), 0x00, 0xAA});
  return p;
}

TEST(MediaTwcc, TheExamplePacket) {
  TwccFeedback t;
  const std::pair<std::uint16_t, std::int64_t> arrivals[] = {{1, 1'000'000}, {2, 1'010'000}, {4, 1'100'000}};
  for (const auto& [seq, at] : arrivals) {
    const Bytes p = twccPacket(seq);
    t.packet(p.data(), p.size(), 3, at);
  }
  Bytes out;
  ASSERT_TRUE(t.build(out, 0x11111111, 0x22222222));
  // The reference time is 15 × 64 ms = 960 ms. The deltas, in units of 250 µs, are 0xA0 (40 ms),
  // 0x28 (10 ms) and 0x0168 (90 ms, too large for one byte). Number 3 has no delta, and two
  // padding bytes fill the last word, which sets the padding bit in 0xAF.
  EXPECT_EQ(out, (Bytes{0xAF, 0xCD, 0x00, 0x06, 0x11, 0x11, 0x11, 0x11, 0x22, 0x22, 0x22, 0x22, 0x00, 0x01,
                        0x00, 0x04, 0x00, 0x00, 0x0F, 0x00, 0xD4, 0x80, 0xA0, 0x28, 0x01, 0x68, 0x00, 0x02}));
  EXPECT_EQ(t.reported, 4u);
  EXPECT_EQ(t.lost, 1u);
  EXPECT_FALSE(t.build(out, 1, 2));

  // Reported numbers that arrive later are late.
  const Bytes again = twccPacket(2);
  t.packet(again.data(), again.size(), 3, 1'200'000);
  EXPECT_EQ(t.late, 1u);
}

TEST(MediaTwcc, ExtensionForms) {
  TwccFeedback t;
  auto twoByte = [](std::uint8_t len) {
    Bytes p = test::rtpPacket(96, 1, 0, 1, {});
    p[0] |= 0x10;
    p.insert(p.end(), {0x10, 0x00, 0x00, 0x01, 0x03, len, 0x00, 0x07});
    return p;
  };
  const Bytes good = twoByte(2), shortOne = twoByte(1);
  EXPECT_EQ(transportSequence(good.data(), good.size(), 3), std::optional<std::uint16_t>(7));
  EXPECT_FALSE(transportSequence(shortOne.data(), shortOne.size(), 3));
  Bytes broken = twccPacket(5);
  broken[15] = 0x09;  // the block claims 36 bytes
  EXPECT_FALSE(transportSequence(broken.data(), broken.size(), 3));
  Bytes plain = test::rtpPacket(96, 1, 0, 1, {1, 2, 3, 4});
  EXPECT_FALSE(transportSequence(plain.data(), plain.size(), 3));
}

TEST(MediaTwcc, WrapDeltasAndCounter) {
  TwccFeedback t;
  const std::pair<std::uint16_t, std::int64_t> arrivals[] = {
      {65534, 5'000'000}, {65535, 5'070'000}, {0, 5'069'800}};
  for (const auto& [seq, at] : arrivals) {
    const Bytes p = twccPacket(seq);
    t.packet(p.data(), p.size(), 3, at);
  }
  Bytes out;
  ASSERT_TRUE(t.build(out, 1, 2));
  EXPECT_EQ(test::be16(out, 12), 65534);
  EXPECT_EQ(test::be16(out, 14), 3);
  // 1, 2 (70 ms: delta 280 in two bytes), 1 (0.2 ms earlier: delta 0).
  EXPECT_EQ(test::be16(out, 20), 0xC000 | 1 << 12 | 2 << 10 | 1 << 8);
  // 5 s lies 8 ms after the reference time of 78 × 64 ms = 4992 ms, so the first delta is 8000 /
  // 250 = 32.
  const std::int64_t firstDelta = (5'000'000 - 5'000'000 / 64000 * 64000) / 250;
  EXPECT_EQ(out[22], firstDelta);
  EXPECT_EQ(test::be16(out, 23), 280);
  EXPECT_EQ(out[25], 0);

  // The first feedback carried counter 0, so the one for number i carries i, up to 255; the next
  // one wraps to 0.
  for (int i = 1; i < 256; ++i) {
    const Bytes p = twccPacket(static_cast<std::uint16_t>(i));
    t.packet(p.data(), p.size(), 3, 6'000'000 + i);
    ASSERT_TRUE(t.build(out, 1, 2));
  }
  EXPECT_EQ(out[19], 255);
  const Bytes p = twccPacket(300);
  t.packet(p.data(), p.size(), 3, 7'000'000);
  ASSERT_TRUE(t.build(out, 1, 2));
  EXPECT_EQ(out[19], 0);
}

TEST(MediaTwcc, ALongGapGivesAnEmptyPacketFirst) {
  TwccFeedback t;
  const Bytes first = twccPacket(100);
  t.packet(first.data(), first.size(), 3, 1'000'000);
  Bytes out;
  ASSERT_TRUE(t.build(out, 1, 2));
  const Bytes later = twccPacket(701);  // 600 numbers lost in between
  t.packet(later.data(), later.size(), 3, 1'100'000);
  // 500 statuses "not received", trimmed to none: a packet with status
  // count 0 and no chunks, and the base moves past them.
  ASSERT_TRUE(t.build(out, 1, 2));
  EXPECT_EQ(out, (Bytes{0x8F, 0xCD, 0x00, 0x04, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00,
                        0x00, 0x02, 0x00, 0x65, 0x00, 0x00, 0x00, 0x00, 0x11, 0x01}));
  EXPECT_EQ(t.feedbacks, 2u);
  EXPECT_EQ(t.lost, 0u);
  ASSERT_TRUE(t.build(out, 1, 2));
  // 601 to 701 are left: 100 lost numbers and the one that arrived.
  EXPECT_EQ(test::be16(out, 12), 601);
  EXPECT_EQ(test::be16(out, 14), 101);
}

}  // namespace
}  // namespace brv::media
