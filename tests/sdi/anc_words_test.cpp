// ST 291 words: ours read by bitstream's helpers, and damaged packets
// refused by our reader.
#include <gtest/gtest.h>

extern "C" {
#include <bitstream/smpte/291.h>
}

#include "sdi/codec/anc_words.h"

using namespace brv::sdi;

TEST(SdiAncWords, BitstreamAcceptsOurWords) {
  // 255 is the largest count the eight bits of the data count word can hold, so the case of 300
  // must come out cut to 255, with a checksum that matches the shortened packet.
  for (size_t n : {0u, 1u, 8u, 255u, 300u}) {
    Anc a{0x61, 0x01, 12, 0, std::vector<uint8_t>(n)};
    for (size_t i = 0; i < n; ++i) a.data[i] = static_cast<uint8_t>(i * 7);
    std::vector<uint16_t> w = ancWords(a);
    EXPECT_EQ(w[0], S291_ADF1);
    EXPECT_EQ(s291_get_did(w.data()), 0x61);
    EXPECT_EQ(s291_get_sdid(w.data()), 0x01);
    EXPECT_EQ(s291_get_dc(w.data()), std::min<size_t>(n, 255));
    EXPECT_TRUE(s291_check_cs(w.data())) << n;
    // Words 0 to 2 are the data flag and the last is the checksum, which has no parity bit of this
    // kind. DID, SDID, count and data between them must carry the parity bits that bitstream works
    // out from their low eight bits.
    for (size_t i = 3; i < w.size() - 1; ++i)
      EXPECT_EQ(w[i], (w[i] & 0xFF) | s291_parity(static_cast<uint8_t>(w[i] & 0xFF))) << i;
    const AncWordsRead back = readAncWords(w, 12, 0);
    ASSERT_EQ(back.packets.size(), 1u);
    EXPECT_EQ(back.packets[0].data.size(), std::min<size_t>(n, 255));
  }
}

// Each case damages one thing, and one counter alone may rise, so the order of the reader's checks
// matters: the count has to be tested before the checksum can be located.
TEST(SdiAncWords, DamagedPacketsAreRefusedAndCounted) {
  const Anc a{0x41, 0x07, 9, 0, {1, 2, 3, 4}};
  const std::vector<uint16_t> good = ancWords(a);
  struct Case {
    const char* what;
    std::vector<uint16_t> words;
    uint64_t parity, count, checksum;
    size_t kept;
  };
  std::vector<uint16_t> badCs = good;
  badCs.back() ^= 0x001;
  std::vector<uint16_t> badData = good;
  // Index 7 is the second data word, after three flag words, DID, SDID and count. The flip upsets
  // that word's parity too, but the packet is expected under the checksum counter only.
  badData[7] ^= 0x004;
  std::vector<uint16_t> pastEnd = good;
  // 0x40 has a single bit set, so even parity needs bit 8, giving 0x140. The word is well formed
  // and just its value is too large: 64 data words are announced and four are there.
  pastEnd[5] = static_cast<uint16_t>(0x40 | 0x100);  // 64 words, parity right
  std::vector<uint16_t> badParity = good;
  badParity[3] ^= 0x100;
  // Three packets back to back: the reader has to go on after each one, and a bad packet costs
  // only itself.
  std::vector<uint16_t> twoThenBad = good;
  twoThenBad.insert(twoThenBad.end(), good.begin(), good.end());
  twoThenBad.insert(twoThenBad.end(), badCs.begin(), badCs.end());
  const Case cases[] = {{"good", good, 0, 0, 0, 1},
                        {"wrong checksum", badCs, 0, 0, 1, 0},
                        {"changed data word", badData, 0, 0, 1, 0},
                        {"data count past the packet", pastEnd, 0, 1, 0, 0},
                        {"DID parity", badParity, 1, 0, 0, 0},
                        {"two good, one bad", twoThenBad, 0, 0, 1, 2}};
  for (const Case& c : cases) {
    const AncWordsRead r = readAncWords(c.words, 9, 0);
    EXPECT_EQ(r.badParity, c.parity) << c.what;
    EXPECT_EQ(r.badCount, c.count) << c.what;
    EXPECT_EQ(r.badChecksum, c.checksum) << c.what;
    EXPECT_EQ(r.packets.size(), c.kept) << c.what;
  }
}
