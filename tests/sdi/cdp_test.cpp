// Caption distribution packets: layout, round trip and damaged packets.
#include <gtest/gtest.h>

#include "sdi/codec/cdp.h"

using namespace brv::sdi;

namespace {

// Makes a hand-written packet consistent: the length goes into byte 2 and the last byte is chosen
// so that all bytes sum to 0 modulo 256. The caller must leave that last byte spare, because it is
// overwritten.
std::vector<uint8_t> withChecksum(std::vector<uint8_t> p) {
  p[2] = static_cast<uint8_t>(p.size());
  p.back() = 0;
  unsigned sum = 0;
  for (uint8_t b : p) sum += b;
  // The outer remainder turns 256 into 0 when the sum is already a multiple of 256.
  p.back() = static_cast<uint8_t>((256 - sum % 256) % 256);
  return p;
}

}  // namespace

TEST(SdiCdp, BuildsTheEmptyAndTimecodedLayouts) {
  const std::vector<uint8_t> empty = buildCdp({}, 4, 0x1234, nullptr);
  // Seven header bytes, two for an empty caption section and four of footer. The rate code is the
  // high half of 0x4F, the low five bits of 0xE0 are the count of triples, and the sequence number
  // appears in header and footer alike.
  ASSERT_EQ(empty.size(), 13u);
  EXPECT_EQ(std::vector<uint8_t>(empty.begin(), empty.end() - 1),
            (std::vector<uint8_t>{0x96, 0x69, 0x0D, 0x4F, 0x41, 0x12, 0x34, 0x72, 0xE0, 0x74, 0x12,
                                  0x34}));
  Timecode tc = Timecode::parse("10:20:30;15");
  const std::vector<uint8_t> timed = buildCdp({}, 4, 1, &tc);
  // The timecode sets flag 0x80 on top of 0x41 and adds five bytes, 13 + 5 = 18.
  EXPECT_EQ(timed[4], 0xC1);
  EXPECT_EQ(timed[2], 18);
  // The digits are BCD below fixed high bits: 0xC0 with 10 hours is 0xD0, 0x80 with 20 minutes is
  // 0xA0. In the last byte 0x80 marks drop frame, so 15 frames give 0x95.
  EXPECT_EQ(std::vector<uint8_t>(timed.begin() + 7, timed.begin() + 12),
            (std::vector<uint8_t>{0x71, 0xD0, 0xA0, 0x30, 0x95}));
  std::vector<CcTriple> twenty(20, CcTriple{0xFA, 0, 0});
  // 18 bytes plus 20 triples of three.
  EXPECT_EQ(buildCdp(twenty, 4, 0, &tc).size(), 78u);
  Timecode invalid;
  EXPECT_EQ(buildCdp({}, 4, 0, &invalid).size(), 13u);
}

TEST(SdiCdp, ServiceActiveFlagFollowsValidDtvccTriples) {
  struct Case {
    // Bit 0x04 of the marker means valid and the low two bits give the type, 2 and 3 being DTVCC.
    // 0xFA has type 2 but is not valid, so it does not count.
    uint8_t marker;
    bool active;
  } cases[] = {{0xFC, false}, {0xFD, false}, {0xFE, true}, {0xFF, true}, {0xFA, false}};
  for (const Case& c : cases)
    EXPECT_EQ((buildCdp({{c.marker, 1, 2}}, 4, 0, nullptr)[4] & 0x02) != 0, c.active)
        << int(c.marker);
}

TEST(SdiCdp, RoundTripsAndReportsDamage) {
  Timecode tc = Timecode::parse("01:02:03:04");
  const std::vector<CcTriple> cc = {{0xFC, 0x94, 0x2C}, {0xFF, 0x02, 0x21}, {0xFE, 0x41, 0x00}};
  const std::vector<uint8_t> bytes = buildCdp(cc, 7, 65535, &tc);
  const CdpInfo info = parseCdp(bytes);
  EXPECT_TRUE(info.valid);
  EXPECT_EQ(info.error, "");
  EXPECT_EQ(info.rateCode, 7);
  EXPECT_NEAR(info.fps, 59.94, 0.01);
  EXPECT_EQ(info.sequence, 65535);
  ASSERT_TRUE(info.hasTimecode);
  EXPECT_EQ(info.timecode.str(), "01:02:03:04");
  EXPECT_EQ(info.cc, cc);

  EXPECT_EQ(parseCdp({0x96, 0x69, 0, 0, 0, 0}).error, "not a CDP");
  EXPECT_FALSE(parseCdp({0x96, 0x6A, 0x0D, 0x4F, 0x41, 0, 0, 0x72, 0xE0, 0x74, 0, 0, 0}).valid);

  std::vector<uint8_t> damaged = bytes;
  // Seven header bytes, five of timecode and two of section start put the first triple at 14. Only
  // the checksum can notice this change, and the captions are still handed over next to the error.
  damaged[14] ^= 0x01;  // inside the first triple
  const CdpInfo bad = parseCdp(damaged);
  EXPECT_TRUE(bad.valid);
  EXPECT_EQ(bad.error, "checksum");
  EXPECT_EQ(bad.cc.size(), 3u);

  // Unknown and future sections.
  EXPECT_EQ(parseCdp(withChecksum({0x96, 0x69, 0, 0x4F, 0x41, 0, 0, 0x70, 0x74, 0, 0, 0})).error,
            "unknown section 70");
  // 0x75 to 0xEF are future sections of the standard, skipped by length.
  EXPECT_EQ(parseCdp(withChecksum({0x96, 0x69, 0, 0x4F, 0x41, 0, 0, 0xF0, 0x74, 0, 0, 0})).error,
            "unknown section F0");
  EXPECT_EQ(parseCdp(withChecksum({0x96, 0x69, 0, 0x4F, 0x41, 0, 0, 0x80, 0, 0x74, 0, 0, 0})).error,
            "");
  // The future section has length 3, so its three nines must be stepped over exactly for the
  // caption section behind it to be found.
  const CdpInfo future = parseCdp(withChecksum(
      {0x96, 0x69, 0, 0x4F, 0x41, 0, 0, 0x75, 3, 9, 9, 9, 0x72, 0xE1, 0xFC, 0x80, 0x80, 0x74, 0, 0, 0}));
  EXPECT_EQ(future.error, "");
  EXPECT_EQ(future.cc.size(), 1u);

  // A length past the data: sections read to the end, no checksum test.
  std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + 20);
  // The length byte still says 27. The 20 bytes left hold the timecode and two whole triples, 14 +
  // 2 * 3.
  const CdpInfo shortInfo = parseCdp(cut);
  EXPECT_EQ(shortInfo.error, "");
  EXPECT_TRUE(shortInfo.hasTimecode);
  EXPECT_EQ(shortInfo.cc.size(), 2u);
}

TEST(SdiCdp, RateCodesAndCounts) {
  // Rounded rates have to match too, as 29.97 stands for 30000/1001. A rate without a code gives
  // 0.
  EXPECT_EQ(cdpRateCode(29.97), 4);
  EXPECT_EQ(cdpRateCode(23.98), 1);
  EXPECT_EQ(cdpRateCode(25), 3);
  EXPECT_EQ(cdpRateCode(48), 0);
  // The counts follow 600 triples a second: 24 at 25 frames, 10 at 60. Codes out of range get the
  // 20 of code 4.
  EXPECT_EQ(cdpCcCount(0), 20);
  EXPECT_EQ(cdpCcCount(9), 20);
  EXPECT_EQ(cdpCcCount(3), 24);
  EXPECT_EQ(cdpCcCount(8), 10);
}
