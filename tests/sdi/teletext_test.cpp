// Teletext: the Hamming codes against libzvbi's, OP-47 packets, the page
// decoder, the subtitle encoder's packets, and our pages read back by
// libzvbi's own teletext decoder.
#include <gtest/gtest.h>

#include <libzvbi.h>

#include "sdi/codec/hamming.h"
#include "sdi/codec/sdp.h"
#include "sdi/codec/teletext_decoder.h"
#include "sdi/codec/teletext_encoder.h"

using namespace brv::sdi;

namespace {

// Builds a 45-byte packet: two run-in bytes, the framing code, two Hamming 8/4 address bytes and
// 40 data bytes. The address holds three magazine bits, then the row from its lowest bit up, so
// magazine 8 goes out as 0 and row 22 as nibbles 0 and 11. Data past 40 bytes is cut. Unused bytes
// stay 0x20, a blank that already has odd parity.
TeletextPacket ttxPacket(int magazine, int row, const std::vector<uint8_t>& data) {
  TeletextPacket p;
  p.fill(0x20);
  p[0] = p[1] = 0x55;
  p[2] = 0x27;
  p[3] = ham84((magazine & 7) | ((row & 1) << 3));
  p[4] = ham84(row >> 1);
  for (size_t i = 0; i < data.size() && i < 40; ++i) p[5 + i] = data[i];
  return p;
}

// A header: page units and tens, C4 (erase), C6 (subtitle), national option bits.
TeletextPacket ttxHeader(int magazine, int tens, int units, bool erase, bool subtitle,
                         int c11to14 = 0) {
  // Row 0 marks a header. The data lands at packet byte 5, so units are byte 5, tens byte 6, C4 is
  // the top bit of byte 8, C6 that of byte 10, and C11 to C14 fill byte 12. Tests below index
  // these bytes directly.
  return ttxPacket(magazine, 0,
                   {ham84(units), ham84(tens), ham84(0), ham84(erase ? 8 : 0), ham84(0),
                    ham84(subtitle ? 8 : 0), ham84(0), ham84(c11to14)});
}

// Display characters carry odd parity, unlike the Hamming-coded address and header fields.
TeletextPacket ttxRow(int magazine, int row, const std::string& text) {
  std::vector<uint8_t> data;
  for (char c : text) data.push_back(oddParity(static_cast<uint8_t>(c)));
  return ttxPacket(magazine, row, data);
}

// The text of a page as libzvbi's decoder and formatter see it.
std::string zvbiPage(const std::vector<TeletextPacket>& packets, int page) {
  // The decoder is owned here and must be deleted on the way out, after the fetched page has been
  // released.
  vbi_decoder* vbi = vbi_decoder_new();
  // libzvbi decodes teletext only while someone listens for its pages.
  vbi_event_handler_register(vbi, VBI_EVENT_TTX_PAGE, [](vbi_event*, void*) {}, nullptr);
  double t = 0;
  for (const TeletextPacket& p : packets) {
    vbi_sliced sliced{};
    sliced.id = VBI_SLICED_TELETEXT_B;
    sliced.line = 7;
    // libzvbi's sliced teletext starts after the run-in and framing code, so the 42 bytes begin at
    // packet byte 3.
    for (int i = 0; i < 42; ++i) sliced.data[i] = p[3 + static_cast<size_t>(i)];
    vbi_decode(vbi, &sliced, 1, t);
    // One packet per 25 fps frame. libzvbi takes timestamps that stray from the frame period as
    // dropped frames and resynchronises, which would lose the page.
    t += 0.04;
  }
  vbi_page pg{};
  std::string text;
  // libzvbi writes page numbers as hex digits, so page 888 is passed as 0x888. The page needs its
  // unref only when the fetch succeeds.
  if (vbi_fetch_vt_page(vbi, &pg, page, VBI_ANY_SUBNO, VBI_WST_LEVEL_1p5, 25, TRUE)) {
    char buf[4096];
    // The region starts at row 1 and is 24 rows high, which leaves the header row out of the text.
    // The return value is the length in bytes.
    const int n = vbi_print_page_region(&pg, buf, sizeof buf, "UTF-8", TRUE, FALSE, 0, 1, 40, 24);
    if (n > 0) text.assign(buf, static_cast<size_t>(n));
    vbi_unref_page(&pg);
  }
  vbi_decoder_delete(vbi);
  return text;
}

// Sends the shown page three times, then closes it so that a decoder takes it as complete.
std::vector<TeletextPacket> pageStream(TeletextEncoder& enc) {
  std::vector<TeletextPacket> all;
  for (int i = 0; i < 3; ++i)
    for (const TeletextPacket& p : enc.page(i == 0)) all.push_back(p);
  // A header of another page in the magazine completes the page.
  TeletextEncoder other;
  // The closing page must differ from the encoder's own but share its magazine. Both choices are
  // in magazine 8, so the encoder passed in must carry an 8xx page.
  other.pageNumber = enc.pageNumber == 801 ? 802 : 801;
  all.push_back(other.header(false));
  return all;
}

}  // namespace

TEST(SdiHamming, Ham84MatchesLibzvbiForEveryByte) {
  for (int v = 0; v < 16; ++v) EXPECT_EQ(ham84(v), vbi_ham8(static_cast<unsigned>(v))) << v;
  for (int b = 0; b < 256; ++b) EXPECT_EQ(unham84(static_cast<uint8_t>(b)), vbi_unham8(static_cast<unsigned>(b))) << b;
  // 0x15 is the code for 0. 0x14 differs from it in one bit and is corrected; 0x16 differs in two
  // and is refused with -1.
  EXPECT_EQ(unham84(0x15), 0);
  EXPECT_EQ(unham84(0x14), 0);
  EXPECT_EQ(unham84(0x16), -1);
  // 0x41 has two bits set, so the top bit is added to make three; 0x43 already has three and stays
  // as it is.
  EXPECT_EQ(oddParity(0x41), 0xC1);
  EXPECT_EQ(oddParity(0x43), 0x43);
}

// Every 18-bit value, intact and with each one of its 24 bits inverted,
// decodes as libzvbi decodes it; two inverted bits are refused.
TEST(SdiHamming, Ham2418MatchesLibzvbiWithEverySingleBitError) {
  int mismatches = 0;
  // The cap on mismatches ends the run early, so a broken codec does not report a failure for each
  // of the 262,144 values.
  for (uint32_t v = 0; v < (1u << 18) && mismatches < 5; ++v) {
    const uint32_t word = ham2418(v);
    // The 24-bit word is sent lowest byte first, the order in which libzvbi writes it.
    uint8_t ours[3] = {static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8),
                       static_cast<uint8_t>(word >> 16)};
    uint8_t theirs[3];
    vbi_ham24p(theirs, v);
    if (std::memcmp(ours, theirs, 3) != 0 || unham2418(ours) != static_cast<int32_t>(v)) {
      ++mismatches;
      ADD_FAILURE() << "value " << v;
      continue;
    }
    for (int bit = 0; bit < 24; ++bit) {
      uint8_t bad[3] = {ours[0], ours[1], ours[2]};
      bad[bit / 8] ^= static_cast<uint8_t>(1 << (bit % 8));
      const int32_t a = unham2418(bad);
      if (a != static_cast<int32_t>(v) || a != vbi_unham24p(bad)) {
        ++mismatches;
        ADD_FAILURE() << "value " << v << " bit " << bit << ": " << a << " vs " << vbi_unham24p(bad);
      }
    }
    // A sample of values gets a double error. The two flips are in different bytes, so they can't
    // cancel out, and as 97 is odd, v % 8 still reaches every bit of the last byte.
    if (v % 97 == 0) {
      uint8_t two[3] = {ours[0], ours[1], ours[2]};
      two[0] ^= 0x01;
      two[2] ^= static_cast<uint8_t>(1 << (v % 8));
      if (unham2418(two) != -1 || vbi_unham24p(two) >= 0) {
        ++mismatches;
        ADD_FAILURE() << "double error accepted for " << v;
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
  // 0x1200 is 0x24 shifted left by 7, the Cyrillic designation the encoder sends in X/28/0; the
  // same three bytes return in the character set test.
  const uint32_t w = ham2418(0x1200);
  EXPECT_EQ(w, 0x822003u);  // bytes 03 20 82
  EXPECT_EQ(ham2418(0), 0x00808Bu);
}

TEST(SdiSdp, BuildsParsesAndReportsShortPackets) {
  // With no packets the SDP is 13 bytes, as its length byte 0x0D says: a 4-byte head, five empty
  // descriptors, then 0x74, the sequence number and a checksum. The comparison leaves out the
  // checksum.
  const std::vector<uint8_t> empty = buildSdp({}, 0x0102);
  EXPECT_EQ(std::vector<uint8_t>(empty.begin(), empty.end() - 1),
            (std::vector<uint8_t>{0x51, 0x15, 0x0D, 0x02, 0, 0, 0, 0, 0, 0x74, 0x01, 0x02}));
  std::vector<TeletextPacket> six;
  for (int i = 0; i < 6; ++i) six.push_back(ttxRow(8, i + 1, "row"));
  const std::vector<uint8_t> five = buildSdp(six, 7);
  // An SDP holds at most five packets, so the sixth is left out: 4 + 5 + 5 * 45 + 4 is 238 bytes.
  EXPECT_EQ(five.size(), 238u);
  EXPECT_EQ(std::vector<uint8_t>(five.begin() + 4, five.begin() + 9),
            (std::vector<uint8_t>{0x87, 0x88, 0x89, 0x8A, 0x8B}));
  unsigned sum = 0;
  for (uint8_t b : five) sum += b;
  // The checksum byte brings the sum of all bytes to 0 modulo 256.
  EXPECT_EQ(sum % 256, 0u);

  const SdpInfo info = parseSdp(five);
  EXPECT_TRUE(info.valid);
  EXPECT_EQ(info.error, "");
  EXPECT_EQ(info.sequence, 7);
  EXPECT_EQ(info.lines, std::vector<TeletextPacket>(six.begin(), six.begin() + 5));
  EXPECT_EQ(info.descriptors, (std::vector<uint8_t>{0x87, 0x88, 0x89, 0x8A, 0x8B}));

  std::vector<uint8_t> format3 = five;
  format3[3] = 3;
  EXPECT_FALSE(parseSdp(format3).valid);
  EXPECT_EQ(parseSdp(format3).error, "format 03");
  // The cut falls 20 bytes into the fifth packet. The four whole ones are still delivered and
  // valid stays true, so a caller must read error to learn that data is missing.
  const SdpInfo cut = parseSdp(std::vector<uint8_t>(five.begin(), five.begin() + 9 + 45 * 4 + 20));
  EXPECT_TRUE(cut.valid);
  EXPECT_EQ(cut.error, "short");
  EXPECT_EQ(cut.lines.size(), 4u);
  EXPECT_EQ(parseSdp({0x51, 0x15}).error, "not an SDP");
}

TEST(SdiTeletextDecoder, PagesSubtitlesErasureAndCharacterSets) {
  TeletextDecoder d;
  EXPECT_TRUE(d.pages().empty());
  EXPECT_EQ(d.pageText(0), "");
  // Magazine 0 stands for 8, so tens 8 and units 8 make this page 888.
  d.feed(ttxHeader(0, 8, 8, false, true));
  d.feed(ttxRow(0, 22, "  Hello  "));
  EXPECT_EQ(d.pageText(888), "Hello");
  d.feed(ttxHeader(1, 0, 0, false, false));
  d.feed(ttxRow(1, 1, "index"));
  EXPECT_EQ(d.pageText(0), "Hello");  // the subtitle page wins over the later page 100
  EXPECT_EQ(d.pages(), (std::vector<int>{100, 888}));

  d.feed(ttxHeader(0, 8, 8, false, true));
  EXPECT_EQ(d.pageText(888), "Hello");  // no C4: rows stay
  d.feed(ttxHeader(0, 8, 8, true, true));
  EXPECT_EQ(d.pageText(888), "");

  // A hex page number stops collecting rows for the magazine.
  TeletextPacket hexPage = ttxHeader(0, 8, 8, false, true);
  // Byte 6 is the tens digit; 0x0F makes it non-decimal.
  hexPage[6] = ham84(0x0F);
  d.feed(hexPage);
  d.feed(ttxRow(0, 5, "lost"));
  EXPECT_EQ(d.pageText(888), "");
  // Magazine 8 is kept at index 0, and -1 means that no page is being received.
  EXPECT_EQ(d.currentPage[0], -1);

  // An uncorrectable MRAG byte drops the packet.
  TeletextPacket broken = ttxRow(1, 2, "gone");
  // Byte 4 is the second address byte, and 0x16 is two bit errors away from a code. The packet
  // must not even be counted.
  broken[4] = 0x16;
  const double before = d.packetCount;
  d.feed(broken);
  EXPECT_EQ(d.packetCount, before);

  // National option 1 (C14) is German, 4 (C12) English.
  TeletextDecoder g;
  // The nibble has C11 as its lowest bit, while the option number takes C12 as its highest. So 8
  // sets C14, option 1, and 2 sets C12, option 4. The same code "[" then reads as Ä or as a left
  // arrow.
  g.feed(ttxHeader(2, 0, 1, false, false, 8));
  g.feed(ttxRow(2, 1, "["));
  EXPECT_EQ(g.pageText(201), "\xC3\x84");
  g.feed(ttxHeader(2, 0, 1, false, false, 2));
  g.feed(ttxRow(2, 1, "["));
  EXPECT_EQ(g.pageText(201), "\xE2\x86\x90");

  // X/28/0 with 0x24 designates Cyrillic until the next header.
  TeletextEncoder cyr;
  cyr.pageNumber = 300;
  cyr.show({"\xD0\x9C\xD0\xB8\xD1\x80"});  // Мир
  TeletextDecoder c;
  for (const TeletextPacket& p : cyr.page(true)) c.feed(p);
  EXPECT_EQ(c.pageText(300), "\xD0\x9C\xD0\xB8\xD1\x80");
  c.feed(cyr.header(false));
  c.feed(ttxRow(3, 5, "Mir"));
  // The new header has reset magazine 3 to no designation, so Cyrillic doesn't carry over to a
  // page sent without X/28/0.
  EXPECT_EQ(c.designation[3], -1);
}

TEST(SdiTeletextEncoder, PacketsOfTheWorkedExample) {
  TeletextEncoder enc;
  enc.show({"Hello"});
  // One text line makes a header and a row, and show queues the page twice.
  ASSERT_EQ(enc.queue.size(), 4u);
  const TeletextPacket head = enc.queue[0];
  EXPECT_EQ(std::vector<uint8_t>(head.begin(), head.begin() + 13),
            (std::vector<uint8_t>{0x55, 0x55, 0x27, 0x15, 0x15, 0xD0, 0xD0, 0x15, 0xD0, 0x15, 0xD0,
                                  0x5E, 0x15}));
  EXPECT_EQ(std::vector<uint8_t>(head.begin() + 13, head.end()), std::vector<uint8_t>(32, 0x20));
  const TeletextPacket row = enc.queue[1];
  EXPECT_EQ(row[3], 0x15);
  // Row 22 is even, so its low bit adds nothing to byte 3, and byte 4 carries 22 / 2 = 11.
  EXPECT_EQ(row[4], 0x9B);
  // The text is centred together with its control codes: double height, two box starts, five
  // letters and two box ends are 10 bytes, which leaves 15 blanks on either side.
  std::vector<uint8_t> data(15, 0x20);
  for (uint8_t b : {0x0D, 0x0B, 0x0B, 0xC8, 0xE5, 0xEC, 0xEC, 0xEF, 0x8A, 0x8A}) data.push_back(b);
  data.resize(40, 0x20);
  EXPECT_EQ(std::vector<uint8_t>(row.begin() + 5, row.end()), data);
  EXPECT_EQ(enc.queue[2], head);

  // Rows: 35 + 5 without blanks, a break at the blank at 12, the last three of four lines.
  enc.show({std::string(40, 'x')});
  EXPECT_EQ(enc.rows.size(), 2u);
  // Five control codes leave 35 of the 40 columns for text.
  EXPECT_EQ(enc.rows[0].size(), 35u);
  enc.show({"abcdefghijkl " + std::string(30, 'y')});
  EXPECT_EQ(enc.rows[0], U"abcdefghijkl");
  enc.show({"1", "2", "3", "4"});
  ASSERT_EQ(enc.rows.size(), 3u);
  EXPECT_EQ(enc.rows[0], U"2");
  const std::vector<TeletextPacket> page = enc.page(false);
  // Puts the row number together again from the two address bytes. Double-height lines take two
  // rows each, so three lines start at rows 18, 20 and 22.
  EXPECT_EQ(unham84(page[1][4]) * 2 + (unham84(page[1][3]) >> 3), 18);
  EXPECT_EQ(unham84(page[3][4]) * 2 + (unham84(page[3][3]) >> 3), 22);

  enc.queue.clear();
  // Showing nothing queues the header alone, twice, with C4 set so that receivers erase the old
  // subtitle.
  enc.show({});
  ASSERT_EQ(enc.queue.size(), 2u);
  EXPECT_EQ(enc.queue[0][8], 0xD0);
  EXPECT_EQ(enc.queue[0][11], 0x5E);
}

TEST(SdiTeletextEncoder, CharacterSetsAndPacing) {
  TeletextEncoder enc;
  enc.show({"\xD0\x94\xD0\xB0 AW"});  // Да AW
  const std::vector<TeletextPacket> page = enc.page(false);
  EXPECT_EQ(page[0][12], 0x49);  // ham84(2): national option 4
  // The designation packet X/28 comes between header and text; 28 / 2 is 14. Its first data byte
  // is the designation code, so the triplet starts at byte 6.
  EXPECT_EQ(page[1][4], ham84(14));
  EXPECT_EQ(std::vector<uint8_t>(page[1].begin() + 6, page[1].begin() + 9),
            (std::vector<uint8_t>{0x03, 0x20, 0x82}));
  std::string chars;
  for (size_t i = 5; i < 45; ++i) chars += static_cast<char>(page[2][i] & 0x7F);
  // The Cyrillic set has no Latin letters: A goes out as the look-alike at 0x41 and W as Ш at
  // 0x5B. The loop above masks off the parity bit.
  EXPECT_NE(chars.find(std::string("\x44\x61 \x41\x5B")), std::string::npos);

  TeletextEncoder en;
  // The English set has no "[" or "~", so both become "?", while the pound sign sits at the code
  // of "#".
  en.show({"[~\xC2\xA3"});
  std::string e;
  for (size_t i = 5; i < 45; ++i) e += static_cast<char>(en.page(false)[1][i] & 0x7F);
  EXPECT_NE(e.find("??#"), std::string::npos);

  TeletextEncoder pace;
  EXPECT_TRUE(pace.next(5, 0, 25).empty());
  pace.show({"a"});
  // With the queue emptied, what next returns can only be the periodic repeat: it comes at frame
  // 0, not after one second, and again after two.
  pace.queue.clear();
  EXPECT_EQ(pace.next(5, 0, 25).size(), 2u);
  EXPECT_TRUE(pace.next(5, 25, 25).empty());
  EXPECT_EQ(pace.next(5, 50, 25).size(), 2u);
  // A limit and a rate of zero must give nothing rather than fail.
  EXPECT_TRUE(pace.next(0, 0, 0).empty());
  pace.show({"a", "b"});
  pace.show({"c"});
  // A later show adds to the queue instead of replacing it: (1 + 2) * 2 packets for the first, (1
  // + 1) * 2 for the second. The call below then takes five, its limit per frame.
  EXPECT_EQ(pace.queue.size(), 10u);
  EXPECT_EQ(pace.next(5, 1, 25).size(), 5u);
  EXPECT_EQ(pace.queue.size(), 5u);
}

// libzvbi, an independent teletext decoder, reads page 888 of our stream
// in the Latin set and, through our X/28/0 designation, in Cyrillic.
TEST(SdiTeletextOracle, LibzvbiPrintsOurPages) {
  TeletextEncoder latin;
  latin.show({"Hello world", "Second row"});
  const std::string text = zvbiPage(pageStream(latin), 0x888);
  EXPECT_NE(text.find("Hello world"), std::string::npos) << text;
  EXPECT_NE(text.find("Second row"), std::string::npos) << text;

  TeletextEncoder cyr;
  cyr.show({"\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xD0\xBC\xD0\xB8\xD1\x80"});  // Привет мир
  const std::string ru = zvbiPage(pageStream(cyr), 0x888);
  EXPECT_NE(ru.find("\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xD0\xBC\xD0\xB8\xD1\x80"),
            std::string::npos)
      << ru;
}
