// Packet kind names, hex dumps and the tolerant hex parser.
#include <gtest/gtest.h>

#include "sdi/codec/anc_kinds.h"

using namespace brv::sdi;

// A pair listed in the table gets its own name; other pairs fall back on the DID. 0x50/0x01 is
// WSS, but 0x50/0x02 misses that row and becomes type 2 user data, since its DID is below 0x80,
// while 0xC5 has the top bit set and gives type 1. A known DID does not lend its group to a
// foreign SDID: 0x61/0x03 is not filed under captions.
TEST(SdiAncKinds, TableRowsAndFallbackRules) {
  struct Case {
    uint8_t did, sdid;
    const char* name;
    const char* group;
  } cases[] = {{0x61, 0x01, "CEA-708 captions (CDP)", "captions"},
               {0x61, 0x03, "Unregistered", "other"},
               {0x45, 0x03, "Compressed audio metadata (pair 3)", "audio"},
               {0x45, 0x0A, "Unregistered", "other"},
               {0xE5, 0x00, "Embedded audio", "audio"},
               {0xA2, 0x10, "Embedded audio", "audio"},
               {0xFF, 0x01, "Embedded audio", "audio"},
               {0xF0, 0x01, "Camera position", "camera"},
               {0xF4, 0x01, "Error detection (EDH)", "other"},
               {0xE9, 0x01, "Unregistered", "other"},
               {0x50, 0x01, "WSS data", "format"},
               {0x50, 0x02, "User data (type 2)", "other"},
               {0xC5, 0x02, "User data (type 1)", "other"},
               {0x64, 0x7F, "VITC (HANC)", "timecode"}};
  for (const Case& c : cases) {
    const AncKind k = kindOf(c.did, c.sdid);
    // The casts to int make a failure print numbers; a uint8_t would be streamed as a character.
    EXPECT_EQ(k.name, c.name) << int(c.did) << "/" << int(c.sdid);
    EXPECT_EQ(k.group, c.group) << int(c.did) << "/" << int(c.sdid);
  }
}

TEST(SdiAncKinds, HexDumpsWithTheEllipsis) {
  EXPECT_EQ(hex({0x01, 0xAB}, 64), "01 AB");
  const std::vector<uint8_t> seventy(70, 0x5A);
  const std::string dump = hex(seventy, 64);
  // 64 bytes take 128 digits and 63 spaces, 191 characters; the cut adds a space and the three
  // UTF-8 bytes of the ellipsis, 195 in all.
  EXPECT_EQ(dump.size(), 64 * 3 - 1 + 4u);
  EXPECT_EQ(dump.substr(dump.size() - 4), " \xE2\x80\xA6");
  // With a limit of 0 the mark alone remains, but empty input was not cut and so has no mark.
  EXPECT_EQ(hex({0x01}, 0), " \xE2\x80\xA6");
  EXPECT_EQ(hex({}, 5), "");
  EXPECT_EQ(hexByte(0x0F), "0F");
}

// Digits pair up from the left within a run, so "ABC" is AB and then a lone C, 0x0C. Bad
// characters clear the flag yet the digits around them still count: "0X41" drops the X and reads
// 041 as 04 and 1.
TEST(SdiAncKinds, ParsesTypedHex) {
  struct Case {
    const char* text;
    std::vector<uint8_t> bytes;
    bool ok;
  } cases[] = {{"0x1F 0x20", {0x1F, 0x20}, true},
               {"ABC", {0xAB, 0x0C}, true},
               {"1 2 3", {1, 2, 3}, true},
               {"01-02:03,04\t05", {1, 2, 3, 4, 5}, true},
               {"0X41", {0x04, 0x01}, false},
               {"", {}, true},
               {"zz", {}, false},
               {"12\n34", {0x12, 0x34}, false}};
  for (const Case& c : cases) {
    // Starts as the opposite of the expected result, so a parser that leaves the flag unwritten
    // fails.
    bool ok = !c.ok;
    EXPECT_EQ(parseHex(c.text, &ok), c.bytes) << c.text;
    EXPECT_EQ(ok, c.ok) << c.text;
  }
  EXPECT_EQ(parseHex("41 07", nullptr).size(), 2u);
}
