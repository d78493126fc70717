// Descriptions of single packets: dispatch, CDP, CEA-608, AFD, payload
// identifier, OP-47, ATC and KLV.
#include <gtest/gtest.h>

#include "sdi/codec/afd.h"
#include "sdi/codec/atc_klv.h"
#include "sdi/codec/cdp.h"
#include "sdi/codec/decode.h"
#include "sdi/codec/hamming.h"
#include "sdi/codec/sdp.h"

using namespace brv::sdi;
using nlohmann::json;

namespace {

// Sets only the identifiers and the data; the other fields keep the defaults of Anc.
Anc anc(uint8_t did, uint8_t sdid, std::vector<uint8_t> data) {
  Anc a;
  a.did = did;
  a.sdid = sdid;
  a.data = std::move(data);
  return a;
}

// The timecode 12:59:35:21, with four bits in the high half of each byte. Even bytes carry the
// digits, units first: 1 and 2 are frame 21, 5 and 3 second 35, 9 and 5 minute 59, 2 and 1 hour
// 12. Odd bytes carry the user bits, here zero.
std::vector<uint8_t> atcBytes() {
  return {0x10, 0x00, 0x20, 0x00, 0x50, 0x00, 0x30, 0x00,
          0x90, 0x00, 0x50, 0x00, 0x20, 0x00, 0x10, 0x00};
}

const std::vector<uint8_t> kUasKey = {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x0B, 0x01, 0x01,
                                      0x0E, 0x01, 0x03, 0x01, 0x01, 0x00, 0x00, 0x00};

}  // namespace

TEST(SdiDecode, NullForUnknownKindsAndShortPackets) {
  EXPECT_TRUE(decode(anc(0x61, 0x03, {1, 2, 3})).is_null());
  EXPECT_TRUE(decode(anc(0x45, 0x01, {1, 2, 3})).is_null());
  // From here on the kinds are known but the data is too short: AFD has 7 of its 8 bytes, for
  // example, and timecode 15 of 16.
  EXPECT_TRUE(decode(anc(0x41, 0x05, std::vector<uint8_t>(7))).is_null());
  EXPECT_TRUE(decode(anc(0x41, 0x01, {1, 2, 3})).is_null());
  EXPECT_TRUE(decode(anc(0x61, 0x02, {1, 2})).is_null());
  EXPECT_TRUE(decode(anc(0x60, 0x60, std::vector<uint8_t>(15))).is_null());
}

TEST(SdiDecode, Cea608AndCaptionPackets) {
  // In the first byte the top bit set means field 1, and the low five bits give the line, 0x15 =
  // 21. The two characters lose their parity bit: 0xC1 becomes 0x41, "A".
  const json a = decode(anc(0x61, 0x02, {0x95, 0xC1, 0xC2}));
  EXPECT_EQ(a["field"], 1);
  EXPECT_EQ(a["line"], 21);
  EXPECT_EQ(a["text"], "CEA-608 field 1: 41 42 \"AB\"");
  // 0x14 is a control code, so it appears in the hex list but not in the quoted text. A pair of
  // nulls has no quoted text at all.
  EXPECT_EQ(decode(anc(0x61, 0x02, {0x15, 0x94, 0x2C}))["text"], "CEA-608 field 2: 14 2C \",\"");
  EXPECT_EQ(decode(anc(0x61, 0x02, {0x15, 0x80, 0x80}))["text"], "CEA-608 field 2: 00 00");

  // One triple of each sort: padding nulls, "Hi" with parity for CEA-608, two for CEA-708, and one
  // whose valid bit is clear. All five count as cc, but the padding and the invalid one are left
  // out of the pair counts.
  const std::vector<CcTriple> cc = {
      {0xFC, 0x80, 0x80}, {0xFC, 0xC8, 0xE9}, {0xFF, 0x02, 0x21}, {0xFE, 0x41, 0x00}, {0xF8, 0x41, 0x41}};
  Timecode tc = Timecode::parse("10:00:00;01");
  // The second argument is the frame rate code: 4 stands for 30000/1001 and 3 for 25, while 0 is
  // no rate and reads as 0 fps.
  const json c = decode(anc(0x61, 0x01, buildCdp(cc, 4, 9, &tc)));
  EXPECT_EQ(c["ccCount"], 5);
  EXPECT_EQ(c["cea608Pairs"], 1);
  EXPECT_EQ(c["cea708Pairs"], 2);
  EXPECT_NEAR(c["fps"].get<double>(), 30000.0 / 1001, 1e-9);
  EXPECT_EQ(c["timecode"], "10:00:00;01");
  EXPECT_EQ(c["text"], "CDP 29.97 fps, 5 cc, 608: 1 \"Hi\", 708: 2, timecode 10:00:00;01");
  EXPECT_EQ(decode(anc(0x61, 0x01, buildCdp({}, 3, 0, nullptr)))["text"],
            "CDP 25 fps, 0 cc, 608: 0, 708: 0");
  EXPECT_EQ(decode(anc(0x61, 0x01, buildCdp({}, 0, 0, nullptr)))["fps"], 0);
  std::vector<uint8_t> bad = buildCdp(cc, 4, 9, nullptr);
  // Flipping one bit of the last byte breaks the checksum. The packet is still described, with the
  // error added and named at the end of the text.
  bad.back() ^= 1;
  const json b = decode(anc(0x61, 0x01, bad));
  EXPECT_EQ(b["error"], "checksum");
  EXPECT_EQ(b["text"].get<std::string>().substr(b["text"].get<std::string>().size() - 11),
            " (checksum)");
  // Data without the CDP form still gets a description, unlike the short packets of other kinds,
  // which give null.
  EXPECT_EQ(decode(anc(0x61, 0x01, {1, 2, 3})), (json{{"format", "CDP"}, {"text", "CDP: not a CDP"}}));
}

TEST(SdiDecode, AfdAndPayloadIdentifier) {
  EXPECT_EQ(buildAfd(8, false, 0, 0, 0), (std::vector<uint8_t>{0x40, 0, 0, 0, 0, 0, 0, 0}));
  // The code sits three bits up and the wide flag adds 4: 10 * 8 + 4 = 0x54.
  EXPECT_EQ(buildAfd(10, true, 0, 0, 0), (std::vector<uint8_t>{0x54, 0, 0, 0, 0, 0, 0, 0}));
  // The bar flags fill the high half of byte 3, and the bars follow as 16-bit values, high byte
  // first: 140 is 0x008C and 940 is 0x03AC.
  EXPECT_EQ(buildAfd(9, true, 0xC, 140, 940),
            (std::vector<uint8_t>{0x4C, 0, 0, 0xC0, 0x00, 0x8C, 0x03, 0xAC}));
  // Code and flags are cut to four bits so that they cannot spill into their neighbours: 0x1A
  // becomes 0xA and 0x1F becomes 0xF.
  EXPECT_EQ(buildAfd(0x1A, false, 0x1F, 0, 0)[0], 0x50);
  EXPECT_EQ(buildAfd(0x1A, false, 0x1F, 0, 0)[3], 0xF0);
  EXPECT_EQ(afdName(12), "reserved");
  EXPECT_EQ(afdName(-1), "reserved");

  // The flags decide how the two bar values are read: 3 means left and right, 0xC top and bottom.
  const json a = decode(anc(0x41, 0x05, {0x4C, 0, 0, 0x30, 0x00, 0x10, 0x00, 0x20}));
  EXPECT_EQ(a["afd"], 9);
  EXPECT_EQ(a["aspect"], "16:9");
  EXPECT_EQ(a["barFlags"], 3);
  EXPECT_EQ(a["bar1"], 16);
  EXPECT_EQ(a["bar2"], 32);
  EXPECT_EQ(a["text"], "AFD 9 (4:3 (centre)), coded frame 16:9, bars left 16 / right 32");
  EXPECT_EQ(decode(anc(0x41, 0x05, {0x4C, 0, 0, 0xC0, 0x00, 0x10, 0x00, 0x20}))["text"],
            "AFD 9 (4:3 (centre)), coded frame 16:9, bars top 16 / bottom 32");
  EXPECT_EQ(decode(anc(0x41, 0x05, buildAfd(5, false, 0, 0, 0)))["text"],
            "AFD 5 (reserved), coded frame 4:3");

  // The second byte holds rate and scan together: the low half, 9, is 50 pictures a second, and
  // the top bits mark them as progressive.
  const json p = decode(anc(0x41, 0x01, {0x85, 0xC9, 0x00, 0x01}));
  EXPECT_EQ(p["payload"], "1080-line HD");
  EXPECT_EQ(p["rate"], "50");
  EXPECT_EQ(p["progressive"], true);
  EXPECT_EQ(p["bitDepth"], "10-bit");
  EXPECT_EQ(p["text"], "Payload ID: 1080-line HD, 50p, 4:2:2 YCbCr, SDR, Rec.709, 10-bit");
  // An unknown first byte is reported by its hex value and does not make the packet undecodable.
  EXPECT_EQ(decode(anc(0x41, 0x01, {0x99, 0, 0, 0}))["payload"], "payload 0x99");
}

TEST(SdiDecode, TeletextPacketsListedByMagazineAndRow) {
  auto packet = [](int magazine, int row) {
    TeletextPacket p;
    p.fill(0x20);
    // The row's lowest bit shares this byte with the magazine, and the other four bits go into the
    // next. Row 22 is split into 0 and 11. Only three bits are left for the magazine, so 8 is sent
    // as 0 and read back as 8.
    p[3] = ham84((magazine & 7) | ((row & 1) << 3));
    p[4] = ham84(row >> 1);
    return p;
  };
  TeletextPacket broken = packet(1, 1);
  // This byte cannot be decoded as Hamming 8/4. The packet still counts towards the total but is
  // missing from the list of rows.
  broken[3] = 0x16;
  const json d = decode(anc(0x43, 0x02, buildSdp({packet(0, 0), packet(0, 22), broken}, 4)));
  EXPECT_EQ(d["packets"], 3);
  EXPECT_EQ(d["sequence"], 4);
  EXPECT_EQ(d["text"], "OP-47 teletext: 3 packet(s) 8/0, 8/22");
  EXPECT_EQ(decode(anc(0x43, 0x02, buildSdp({broken}, 4)))["text"], "OP-47 teletext: 1 packet(s) ");
  EXPECT_EQ(decode(anc(0x43, 0x02, {1, 2}))["text"], "OP-47 SDP: not an SDP");
}

TEST(SdiDecode, AncillaryTimecode) {
  std::vector<uint8_t> d = atcBytes();
  const json a = describeAtc(d);
  EXPECT_EQ(a["timecode"], "12:59:35:21");
  EXPECT_EQ(a["kind"], "LTC");
  EXPECT_EQ(a["userBits"], "00 00 00 00");
  EXPECT_EQ(a["text"], "ATC LTC 12:59:35:21, user bits 00 00 00 00");
  struct Case {
    size_t byte;
    uint8_t orBits;
    const char* key;
    // The first case sets the drop-frame flag beside the frame tens, which turns the last
    // separator into ";". The others set bit 3, one bit of the type per byte: byte 0 adds 1 and
    // byte 3 adds 8.
    const char* value;
  } cases[] = {{2, 0x40, "timecode", "12:59:35;21"}, {0, 0x08, "kind", "VITC1"},
               {3, 0x08, "kind", "type 0x08"}};
  for (const Case& c : cases) {
    std::vector<uint8_t> e = atcBytes();
    e[c.byte] |= c.orBits;
    EXPECT_EQ(describeAtc(e)[c.key], c.value) << c.byte;
  }
  std::vector<uint8_t> local = atcBytes();
  // Bytes 1 and 2 add 2 and 4 to the type, which makes 6, a local LTC.
  local[1] |= 0x08;
  local[2] |= 0x08;
  EXPECT_EQ(describeAtc(local)["kind"], "local LTC");
  EXPECT_EQ(describeAtc(local)["dbb1"], 6);
  std::vector<uint8_t> ub = atcBytes();
  // Group g goes into the odd byte 2g - 1. The groups are printed from the last to the first,
  // hence "87 65 43 21".
  for (int g = 1; g <= 8; ++g) ub[static_cast<size_t>(2 * g - 1)] = static_cast<uint8_t>(g << 4);
  EXPECT_EQ(describeAtc(ub)["userBits"], "87 65 43 21");
  // Bytes beyond the sixteenth are ignored.
  d.push_back(0xFF);
  EXPECT_EQ(describeAtc(d)["timecode"], "12:59:35:21");
  EXPECT_EQ(decode(anc(0x60, 0x60, atcBytes()))["format"], "ATC");
}

TEST(SdiDecode, KlvItemsAndRefusedLengths) {
  std::vector<uint8_t> d = kUasKey;
  // A BER length in its long form: 0x81 says that one length byte follows, and that byte is 0x40 =
  // 64.
  d.insert(d.end(), {0x81, 0x40});
  d.insert(d.end(), 64, 0xAA);
  const json one = describeKlv(d);
  ASSERT_EQ(one["items"].size(), 1u);
  EXPECT_EQ(one["items"][0]["length"], 64);
  EXPECT_EQ(one["items"][0]["name"], "MISB ST 0601 UAS datalink");
  EXPECT_EQ(one["text"],
            "KLV: 1 item(s), first key 06 0E 2B 34 02 0B 01 01 0E 01 03 01 01 00 00 00");

  // Zero bytes before the first key and after the last item are filler, and must be neither listed
  // nor allowed to stop the walk.
  std::vector<uint8_t> two = {0, 0, 0};
  std::vector<uint8_t> other = kUasKey;
  // One changed byte makes a key of the same form that has no known name; its item is listed with
  // an empty one.
  other[4] = 0x01;
  for (const auto& key : {kUasKey, other}) {
    two.insert(two.end(), key.begin(), key.end());
    // The short form: a length below 0x80 is the byte itself, here two bytes of value.
    two.insert(two.end(), {0x02, 0x11, 0x22});
  }
  two.push_back(0);
  const json both = describeKlv(two);
  ASSERT_EQ(both["items"].size(), 2u);
  EXPECT_EQ(both["items"][1]["name"], "");

  std::vector<uint8_t> longer = kUasKey;
  // The item claims 200 bytes, but after the resize only 40 - 18 = 22 follow. It is listed with
  // the length it claims, and the walk ends there.
  longer.insert(longer.end(), {0x81, 0xC8});
  longer.resize(40, 0);
  const json l = describeKlv(longer);
  ASSERT_EQ(l["items"].size(), 1u);
  EXPECT_EQ(l["items"][0]["length"], 200);

  // A BER length of nine bytes cannot be held: refused, nothing listed.
  std::vector<uint8_t> nine = kUasKey;
  nine.push_back(0x89);
  nine.insert(nine.end(), 9, 0xFF);
  // A second, complete key follows the refused length, so a walk that carried on would list an
  // item.
  nine.insert(nine.end(), kUasKey.begin(), kUasKey.end());
  nine.push_back(0);
  EXPECT_EQ(describeKlv(nine)["items"].size(), 0u);
  // Eight 0xFF length bytes: the largest length, no overflow of the walk.
  std::vector<uint8_t> eight = kUasKey;
  eight.push_back(0x88);
  eight.insert(eight.end(), 8, 0xFF);
  // If adding the huge length wrapped round, the walk could land on this second key and list more
  // than one item.
  eight.insert(eight.end(), kUasKey.begin(), kUasKey.end());
  eight.push_back(0);
  EXPECT_EQ(describeKlv(eight)["items"].size(), 1u);

  // A key with no length after it is not an item.
  EXPECT_EQ(describeKlv(std::vector<uint8_t>(kUasKey))["text"], "KLV: 0 item(s)");
  EXPECT_EQ(describeKlv({1, 2, 3})["items"].size(), 0u);
  EXPECT_EQ(decode(anc(0x44, 0x14, d))["format"], "KLV");
}
