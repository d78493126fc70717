// The caption decoder's memories and services, the encoder's byte stream,
// and encoder -> packet -> decoder round trips at every caption rate.
#include <gtest/gtest.h>

#include "sdi/codec/caption_decoder.h"
#include "sdi/codec/caption_encoder.h"

using namespace brv::sdi;

namespace {

// Feeds a field-1 pair with parity applied.
void pair1(CaptionDecoder& d, uint8_t a, uint8_t b, int field = 1) {
  d.feed608(field, cea608Parity(a), cea608Parity(b));
}

// Sends two characters per pair and fills an odd last place with a null. The step is 1 at such an
// end so that the pointer stops on the terminator and not behind it.
void text1(CaptionDecoder& d, const char* s, int field = 1) {
  for (; s[0]; s += s[1] ? 2 : 1)
    pair1(d, static_cast<uint8_t>(s[0]), s[1] ? static_cast<uint8_t>(s[1]) : 0, field);
}

// Runs lines through encoder, packet builder, packet parser and decoder, one packet per frame,
// until the encoder's queue is empty. The same frames carry both caption forms, so the flag only
// picks which of the decoder's results to return. The limit of 4000 frames ends the loop if the
// queue does not drain; the text comparison then fails.
std::string roundTrip(const std::vector<std::string>& lines, int rateCode, bool service) {
  CaptionEncoder enc;
  CaptionDecoder dec;
  for (const std::string& l : lines) enc.addLine(l);
  uint16_t seq = 0;
  for (uint64_t frame = 0; frame < 4000 && enc.queued(); ++frame) {
    const std::vector<uint8_t> bytes = buildCdp(enc.next(rateCode, frame), rateCode, seq++, nullptr);
    const CdpInfo info = parseCdp(bytes);
    EXPECT_EQ(info.error, "");
    dec.feedCdp(info);
  }
  return service ? dec.serviceText(1) : dec.channelText(1);
}

}  // namespace

TEST(SdiCaptionDecoder, DoubledControlCodesActOnce) {
  CaptionDecoder d;
  text1(d, "AB");
  ASSERT_EQ(d.channelText(1), "AB");
  // 0x14 0x2C with odd parity: 0x14 has two bits set and gains the top bit, 0x2C has three and
  // stays as it is. The code erases the displayed memory.
  d.feed608(1, 0x94, 0x2C);
  d.feed608(1, 0x80, 0x80);  // a null pair does not break the doubling
  text1(d, "CD");
  EXPECT_EQ(d.channelText(1), "CD");  // EDM acted once, then text
  d.feed608(1, 0x94, 0x2C);
  d.feed608(1, 0x94, 0x2C);  // the copy is ignored
  text1(d, "EF");
  EXPECT_EQ(d.channelText(1), "EF");
  d.feed608(1, 0x94, 0x2C);
  d.feed608(1, 0x94, 0x2C);
  d.feed608(1, 0x94, 0x2C);  // the third acts again
  EXPECT_EQ(d.channelText(1), "");
}

TEST(SdiCaptionDecoder, PopOnShowsAfterEndOfCaption) {
  CaptionDecoder d;
  pair1(d, 0x14, 0x20);  // RCL
  // Rows are counted from 0 in these tests, so 14 is the bottom one of 15.
  pair1(d, 0x14, 0x70);  // row 14
  text1(d, "Hi");
  EXPECT_EQ(d.channelText(1), "");
  pair1(d, 0x14, 0x2F);  // EOC
  EXPECT_EQ(d.channelText(1), "Hi");
  pair1(d, 0x14, 0x2F);  // its doubled copy
  EXPECT_EQ(d.channelText(1), "Hi");
  // The row code stands between the two EOCs so that the second is not taken for a doubled copy.
  // It swaps the memories again and shows the one that was on screen before "Hi", which is empty.
  pair1(d, 0x14, 0x70);
  pair1(d, 0x14, 0x2F);  // a second EOC brings back the previous memory
  EXPECT_EQ(d.channelText(1), "");
}

TEST(SdiCaptionDecoder, RollUpWindowMovesWithItsRows) {
  CaptionDecoder d;
  text1(d, "pre");  // before any mode: displayed memory, row 14
  EXPECT_EQ(d.channelText(1), "pre");
  pair1(d, 0x14, 0x20);
  pair1(d, 0x14, 0x25);  // RU2 from pop-on: memories emptied
  EXPECT_EQ(d.channelText(1), "");
  const char* lines[] = {"one", "two", "three"};
  for (int i = 0; i < 3; ++i) {
    // The carriage return comes before each line but the first, since it scrolls the window and
    // opens an empty bottom row. After the third line the two-row window has lost "one".
    if (i) pair1(d, 0x14, 0x2D);  // CR
    text1(d, lines[i]);
  }
  EXPECT_EQ(d.channelText(1), "two\nthree");
  // The larger window keeps the rows it has but does not bring back "one", which has already
  // scrolled away.
  pair1(d, 0x14, 0x26);  // RU3 while in roll-up keeps the text
  EXPECT_EQ(d.channelText(1), "two\nthree");
  // In roll-up a row code sets the base row, and the text already shown has to travel with it. If
  // the rows stayed behind, the next characters would not land on "three".
  pair1(d, 0x10, 0x40);  // row 10
  EXPECT_EQ(d.channelText(1), "two\nthree");
  pair1(d, 0x10, 0x60);  // no row: ignored
  text1(d, "!!");
  EXPECT_EQ(d.channelText(1), "two\n!!ree");  // the code moved the cursor to column 0
}

TEST(SdiCaptionDecoder, CellsChannelsAndExtendedCharacters) {
  CaptionDecoder d;
  // A row has 32 cells. The 33rd character does not wrap: it overwrites the last cell, leaving 31
  // times a and then Z.
  std::string row(33, 'a');
  row[32] = 'Z';
  text1(d, (row + "").c_str());
  EXPECT_EQ(d.channelText(1), std::string(31, 'a') + "Z");

  CaptionDecoder e;
  // An extended character replaces the cell before it, but at column 0 there is none, so it is
  // simply written.
  pair1(e, 0x13, 0x30);  // Ä at column 0
  EXPECT_EQ(e.channelText(1), "\xC3\x84");
  text1(e, "A");
  // Extended characters are sent after a plain substitute for older decoders. The decoder steps
  // back over the substitute, or both would show.
  pair1(e, 0x12, 0x25);  // ü replaces the A
  EXPECT_EQ(e.channelText(1), "\xC3\x84\xC3\xBC");

  CaptionDecoder f;
  text1(f, "ab", 2);  // field 2 without a control code: CC3
  EXPECT_EQ(f.active(), (std::vector<std::string>{"CC3"}));
  // 0x1C is 0x14 with bit 0x08 set, which selects the second channel of the field. The choice
  // lasts, so the text that follows goes to CC4 without repeating it.
  pair1(f, 0x1C, 0x2C, 2);  // EDM with the channel bit on field 2: CC4
  text1(f, "cd", 2);
  EXPECT_EQ(f.channelText(4), "cd");
  // Channel and service numbers start at 1; a number outside the range gives empty text.
  EXPECT_EQ(f.channelText(0), "");
  EXPECT_EQ(f.channelText(5), "");
  EXPECT_EQ(f.serviceText(0), "");
  EXPECT_EQ(f.serviceText(7), "");
}

TEST(SdiCaptionDecoder, DtvccServicesKeepFourLines) {
  CaptionDecoder d;
  std::vector<uint8_t> block;
  // Five finished lines and an open one: four finished lines are kept beside the open one, so "l1"
  // is dropped.
  for (const char* l : {"l1", "l2", "l3", "l4", "l5"}) {
    block.insert(block.end(), l, l + 2);
    block.push_back(0x0D);
  }
  block.insert(block.end(), {'n', 'o', 'w'});
  d.serviceBlock(1, block.data(), static_cast<int>(block.size()));
  EXPECT_EQ(d.serviceText(1), "l2\nl3\nl4\nl5\nnow");
  EXPECT_EQ(d.active(), (std::vector<std::string>{"S1"}));
  for (uint8_t clear : {0x0C, 0x88, 0x8C, 0x8F}) {
    // The trailing zero is the window map that 0x88 and 0x8C take as a parameter. After the other
    // two codes it is a plain null. In each case it must add no text.
    const uint8_t again[] = {'x', 0x0D, 'y', clear, 0x00};
    d.serviceBlock(1, again, 5);
    EXPECT_EQ(d.serviceText(1), "") << int(clear);
  }
  // A packet of size code 0 is complete after 128 bytes; a new start
  // interprets the pending packet first.
  CaptionDecoder e;
  CdpInfo start;
  // 0xFF marks a packet start and 0xFE its continuation. Header 0x00 has size code 0, 128 bytes,
  // so the packet stays pending. 0x23 announces service 1 with three bytes, of which only A and B
  // arrive.
  start.cc = {{0xFF, 0x00, 0x23}, {0xFE, 'A', 'B'}};
  e.feedCdp(start);
  EXPECT_EQ(e.serviceText(1), "");
  CdpInfo next;
  // The new start forces the pending packet out, although its block is one byte short. Header 0x41
  // has size code 1, two bytes in all, so this packet ends before the C and only AB is shown.
  next.cc = {{0xFF, 0x41, 0x21}, {0xFE, 'C', 0}};
  e.feedCdp(next);
  EXPECT_EQ(e.serviceText(1), "AB");
}

TEST(SdiCaptionEncoder, QueuesTheWorkedExample) {
  CaptionEncoder enc;
  enc.addLine("Hi");
  const std::vector<uint16_t> pairs(enc.pairs.begin(), enc.pairs.end());
  // The queue keeps the first byte sent in the low half of each word.
  auto p = [](uint8_t a, uint8_t b) { return static_cast<uint16_t>(a | b << 8); };
  // Three codes, each doubled: two-row roll-up, carriage return and the bottom row. Then "Hi" with
  // parity, 0x48 becoming 0xC8 and 0x69 becoming 0xE9.
  EXPECT_EQ(pairs, (std::vector<uint16_t>{p(0x94, 0x25), p(0x94, 0x25), p(0x94, 0xAD), p(0x94, 0xAD),
                                          p(0x94, 0xE0), p(0x94, 0xE0), p(0xC8, 0xE9)}));
  ASSERT_EQ(enc.chunks.size(), 4u);
  EXPECT_EQ(enc.chunks[0], (std::vector<uint8_t>{0x98, 0x38, 0xE3, 0x32, 0x72, 0x1F, 0x11}));
  const std::vector<CcTriple> frame = enc.next(4, 0);
  ASSERT_EQ(frame.size(), 20u);
  // One pair goes out on field 1 and a null pair on field 2. The DTVCC packet follows: the four
  // chunks hold 7 + 1 + 1 + 1 = 10 bytes, so the block header is 0x2A, service 1 with ten bytes.
  // With both headers that makes 12 bytes, size code 6. Its six triples and the two before them
  // leave 12 of the 20 as padding.
  const std::vector<CcTriple> head = {{0xFC, 0x94, 0x25}, {0xFD, 0x80, 0x80}, {0xFF, 0x06, 0x2A},
                                      {0xFE, 0x98, 0x38}, {0xFE, 0xE3, 0x32}, {0xFE, 0x72, 0x1F},
                                      {0xFE, 0x11, 0x48}, {0xFE, 0x69, 0x03}};
  EXPECT_EQ(std::vector<CcTriple>(frame.begin(), frame.begin() + 8), head);
  for (size_t i = 8; i < 20; ++i) EXPECT_EQ(frame[i], (CcTriple{0xFA, 0, 0}));
  EXPECT_EQ(enc.sequence, 1);

  enc.addLine("x");
  // The last three chunks are the return, the x and the end mark: a new line begins with its
  // return, so the finished line keeps its place until then.
  EXPECT_EQ(enc.chunks[enc.chunks.size() - 3], std::vector<uint8_t>{0x0D});
}

TEST(SdiCaptionEncoder, ExtendedCyrillicBreaksAndHighRates) {
  CaptionEncoder enc;
  // Leaves out the roll-up code, so the first four pairs are the doubled return and the doubled
  // row code, which the next step skips.
  enc.rollUpStarted = true;
  enc.addLine("\xC3\x84");  // Ä
  std::vector<uint16_t> pairs(enc.pairs.begin() + 4, enc.pairs.end());
  auto p = [](uint8_t a, uint8_t b) { return static_cast<uint16_t>(a | b << 8); };
  // The question mark is the substitute that the extended character will replace; 0x3F with parity
  // is 0xBF. It is sent once, filled up with a null, and only the extended code is doubled.
  EXPECT_EQ(pairs, (std::vector<uint16_t>{p(0xBF, 0x80), p(0x13, 0xB0), p(0x13, 0xB0)}));

  const std::vector<std::u32string> words = breakCaptionLines(
      U"aaaa bbbb cccc dddd eeee ffff gggg hhh");  // 38 characters
  ASSERT_EQ(words.size(), 2u);
  // The first six words take 29 columns, and a seventh would need 34 of the 32 available. The
  // space at the break is dropped.
  EXPECT_EQ(words[0], U"aaaa bbbb cccc dddd eeee ffff");
  // Without a space to break at, the text is cut at 32, leaving 8.
  EXPECT_EQ(breakCaptionLines(std::u32string(40, U'x')).size(), 2u);
  EXPECT_EQ(breakCaptionLines(std::u32string(40, U'x'))[1].size(), 8u);
  EXPECT_EQ(breakCaptionLines(U"").size(), 1u);

  // At 60 frames a second a frame has room for only one of the two fields, so even frames carry
  // field 1 and odd ones field 2. Even an idle encoder fills all ten places.
  CaptionEncoder idle;
  const std::vector<CcTriple> odd = idle.next(8, 7), even = idle.next(8, 8);
  EXPECT_EQ(odd.size(), 10u);
  EXPECT_EQ(odd[0], (CcTriple{0xFD, 0x80, 0x80}));
  EXPECT_EQ(even[0], (CcTriple{0xFC, 0x80, 0x80}));
  EXPECT_EQ(even[1], (CcTriple{0xFA, 0, 0}));
}

TEST(SdiCaptions, EncoderPacketDecoderRoundTripsAtEveryRate) {
  for (int code = 1; code <= 8; ++code) {
    EXPECT_EQ(roundTrip({"Hello world", "Second line"}, code, false), "Hello world\nSecond line")
        << code;
    EXPECT_EQ(roundTrip({"Hello world", "Second line"}, code, true), "Hello world\nSecond line")
        << code;
  }
  // The CEA-608 character set has no Cyrillic, so the channel gets a transliteration while the
  // service keeps the original letters.
  EXPECT_EQ(roundTrip({"\xD0\xA9\xD1\x83\xD0\xBA\xD0\xB0"}, 4, false), "Shchuka");
  EXPECT_EQ(roundTrip({"\xD0\xA9\xD1\x83\xD0\xBA\xD0\xB0"}, 4, true),
            "\xD0\xA9\xD1\x83\xD0\xBA\xD0\xB0");
  EXPECT_EQ(roundTrip({"Caf\xC3\xA9 \xE2\x99\xAA {x}"}, 3, false), "Caf\xC3\xA9 \xE2\x99\xAA {x}");
}
