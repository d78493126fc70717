// SCTE-104 requests: the builders' bytes, bitstream's reader of the
// standard accepting them, and the describer of received messages.
#include <gtest/gtest.h>

extern "C" {
#include <bitstream/scte/104.h>
}

#include "sdi/codec/scte104.h"
#include "sdi/codec/scte104_text.h"

using namespace brv::sdi;

// Checks SCTE-104 in both directions. Requests built from a Splice or from time signal arguments
// are compared byte by byte, then handed to bitstream's reader as an independent judge, and the
// describer turns built or hand-altered messages into JSON. Indexes into the vectors count from
// the payload descriptor at 0, so the size field is the vector's length less one. A
// multiple-operation message has its message number at 7, time_type at 11 and, with no time bytes,
// num_ops at 12.
TEST(SdiScte104, BuildsSpliceNullSpliceAndTimeSignal) {
  EXPECT_EQ(buildScte104(Splice{}, 9),
            (std::vector<uint8_t>{0x08, 0xFF, 0xFF, 0x00, 0x10, 0x00, 0x00, 0x09, 0x00, 0x00, 0x00,
                                  0x00, 0x01, 0x01, 0x02, 0x00, 0x00}));
  Splice s;
  s.type = 1;
  s.eventId = 1;
  s.breakDuration = 300;
  const std::vector<uint8_t> start = buildScte104(s, 5);
  // 13 bytes up to num_ops, 4 for the operation's id and length and 14 of data make 31. In the
  // data, 0F A0 is the default pre-roll of 4000 ms and 01 2C the break of 300 tenths of a second.
  ASSERT_EQ(start.size(), 31u);
  EXPECT_EQ(start[3] << 8 | start[4], 30);
  EXPECT_EQ(start[12], 1);
  EXPECT_EQ(std::vector<uint8_t>(start.begin() + 13, start.end()),
            (std::vector<uint8_t>{0x01, 0x01, 0x00, 0x0E, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00,
                                  0x0F, 0xA0, 0x01, 0x2C, 0x00, 0x00, 0x01}));
  const std::vector<uint8_t> alone = buildScte104TimeSignal(0, 1, -1, 0, 0);
  EXPECT_EQ(alone.size(), 19u);
  EXPECT_EQ(alone[12], 1);
  EXPECT_EQ(alone[4], 18);
  // The segmentation type of -1 above leaves the descriptor out. Here 0x34 adds a second operation
  // of 4 + 18 bytes, which takes the 19 bytes to 41.
  const std::vector<uint8_t> seg = buildScte104TimeSignal(2000, 255, 0x34, 7, 70000);
  ASSERT_EQ(seg.size(), 41u);
  EXPECT_EQ(seg[12], 2);
  EXPECT_EQ(seg[4], 40);
  EXPECT_EQ(seg[7], 255);
  const size_t d = 1 + 12 + 4 + 2 + 4;  // descriptor data
  // The duration field has 16 bits, so 70000 keeps its low part: 70000 - 65536 = 4464.
  EXPECT_EQ(seg[d + 5] << 8 | seg[d + 6], 4464);
  EXPECT_EQ(seg[d + 8], 0);
  EXPECT_EQ(seg[d + 9], 0x34);
  EXPECT_EQ(std::vector<uint8_t>(seg.end() - 5, seg.end()), (std::vector<uint8_t>{1, 1, 1, 1, 3}));
}

// bitstream's reader of ANSI/SCTE 104 validates our messages and reads
// the splice request back field by field.
TEST(SdiScte104Oracle, BitstreamReadsOurMessages) {
  Splice s;
  s.type = 2;
  s.eventId = 0xDEADBEEF;
  s.programId = 77;
  s.preRoll = 0;
  s.breakDuration = 600;
  s.autoReturn = 0;
  std::vector<uint8_t> splice = buildScte104(s, 3);
  // The reader starts at the operation id, so the payload descriptor is skipped. The pointer
  // reaches into splice's storage and holds only while that vector is neither resized nor
  // destroyed.
  const uint8_t* m = splice.data() + 1;
  ASSERT_EQ(scte104_get_opid(m), SCTE104_OPID_MULTIPLE);
  EXPECT_EQ(scte104_get_size(m), splice.size() - 1);
  ASSERT_TRUE(scte104m_validate(m));
  EXPECT_EQ(scte104m_get_message_number(m), 3);
  ASSERT_EQ(scte104m_get_num_ops(m), 1);
  const uint8_t* op = scte104m_get_op(m, 0);
  ASSERT_NE(op, nullptr);
  EXPECT_EQ(scte104o_get_opid(op), SCTE104_OPID_SPLICE);
  const uint8_t* srd = scte104o_get_data(op);
  EXPECT_EQ(scte104srd_get_insert_type(srd), 2);
  EXPECT_EQ(scte104srd_get_event_id(srd), 0xDEADBEEFu);
  EXPECT_EQ(scte104srd_get_unique_program_id(srd), 77);
  EXPECT_EQ(scte104srd_get_break_duration(srd), 600);
  EXPECT_EQ(scte104srd_get_auto_return(srd), 0);

  for (const std::vector<uint8_t>& msg :
       {buildScte104(Splice{}, 0), buildScte104TimeSignal(100, 1, -1, 0, 0),
        buildScte104TimeSignal(100, 1, 0x34, 9, 30)}) {
    const uint8_t* mm = msg.data() + 1;
    EXPECT_TRUE(scte104m_validate(mm));
    EXPECT_EQ(scte104_get_size(mm), msg.size() - 1);
    const uint8_t n = scte104m_get_num_ops(mm);
    EXPECT_NE(scte104m_get_op(mm, static_cast<uint8_t>(n - 1)), nullptr);
  }
}

TEST(SdiScte104Text, DescribesBothMessageForms) {
  using nlohmann::json;
  EXPECT_EQ(describeScte104({0x08}), (json{{"format", "SCTE-104"}, {"text", "SCTE-104 (empty)"}}));
  EXPECT_EQ(describeScte104({0x08, 0x00})["text"], "SCTE-104 (short)");
  EXPECT_EQ(describeScte104({0x08, 0x00})["payloadDescriptor"], 8);

  // The single-operation form has its operation id where the other form has FF FF, and its message
  // number at index 11. Its 13 counted bytes and the descriptor make 14, so dropping one byte
  // below is enough to make it short.
  std::vector<uint8_t> single = {0x08, 0x00, 0x03, 0x00, 0x0D, 0, 0, 0, 0, 0, 0, 42, 0, 0};
  const json alive = describeScte104(single);
  EXPECT_EQ(alive["op"], "alive_request");
  EXPECT_EQ(alive["messageNumber"], 42);
  EXPECT_EQ(alive["text"], "SCTE-104 alive_request");
  single.pop_back();
  EXPECT_EQ(describeScte104(single)["text"], "SCTE-104 (short)");

  Splice s;
  s.type = 1;
  s.eventId = 1234;
  s.breakDuration = 300;
  const json splice = describeScte104(buildScte104(s, 6));
  EXPECT_EQ(splice["messageNumber"], 6);
  EXPECT_EQ(splice["asIndex"], 0);
  ASSERT_EQ(splice["ops"].size(), 1u);
  EXPECT_EQ(splice["ops"][0],
            (json{{"op", "splice_request"}, {"id", 257}, {"length", 14}, {"spliceType", 1},
                  {"eventId", 1234}, {"programId", 0}, {"prerollMs", 4000}, {"breakDuration", 30.0},
                  {"availNum", 0}, {"availsExpected", 0}, {"autoReturn", true}}));
  EXPECT_EQ(splice["text"],
            "SCTE-104: splice start (normal), event 1234, preroll 4000 ms, break 30.0 s, auto return");

  EXPECT_EQ(describeScte104(buildScte104TimeSignal(0, 1, 0x34, 7, 60))["text"],
            "SCTE-104: time_signal, preroll 0 ms; segmentation type 0x34, event 7, 60 s");
  EXPECT_EQ(describeScte104(buildScte104TimeSignal(0, 1, 0x34, 7, 0))["text"],
            "SCTE-104: time_signal, preroll 0 ms; segmentation type 0x34, event 7");
  std::vector<uint8_t> cancel = buildScte104TimeSignal(0, 1, 0x34, 7, 0);
  // Index 27 is the descriptor's cancel byte, right after its four-byte event id.
  cancel[1 + 12 + 6 + 4 + 4] = 1;
  EXPECT_EQ(describeScte104(cancel)["text"],
            "SCTE-104: time_signal, preroll 0 ms; segmentation type 0x34, event 7, cancel");
  EXPECT_EQ(describeScte104(buildScte104(Splice{}, 1))["text"], "SCTE-104: splice_null");

  // More operations announced than present: the walk ends after two.
  std::vector<uint8_t> three = buildScte104TimeSignal(0, 1, 0x34, 7, 60);
  three[12] = 3;
  EXPECT_EQ(describeScte104(three)["ops"].size(), 2u);
  std::vector<uint8_t> none = buildScte104(Splice{}, 1);
  none[12] = 0;
  EXPECT_EQ(describeScte104(none)["ops"].size(), 0u);
  EXPECT_EQ(describeScte104(none)["text"], "SCTE-104:");

  // The time_type decides where num_ops sits.
  std::vector<uint8_t> timed = buildScte104(Splice{}, 1);
  // time_type 1 puts six time bytes before num_ops, which moves it from index 12 to 18. Without
  // that shift the first inserted zero would be read as the count.
  timed[11] = 1;
  timed.insert(timed.begin() + 12, {0, 0, 0, 0, 0, 0});
  EXPECT_EQ(describeScte104(timed)["ops"][0]["op"], "splice_null");
  timed[11] = 7;
  EXPECT_EQ(describeScte104(timed)["ops"].size(), 0u);  // m[11] is 0 then

  // A declared length past the end: decoded from what remains, then stop.
  std::vector<uint8_t> longer = buildScte104(s, 1);
  // Index 16 is the low byte of the operation's length. It now claims 64 bytes where 14 remain;
  // the fields in those 14 are still read, and the claimed length is reported as received.
  longer[16] = 0x40;
  const json cut = describeScte104(longer);
  EXPECT_EQ(cut["ops"][0]["length"], 0x40);
  EXPECT_EQ(cut["ops"][0]["eventId"], 1234);

  EXPECT_EQ(describeScte104({0x08, 0xFF, 0xFF, 0, 0})["text"],
            "SCTE-104 multiple_operation_message (short)");
  // Twelve bytes end at time_type, so num_ops is missing and the answer names the message.
  std::vector<uint8_t> noOps = {0x08, 0xFF, 0xFF, 0, 12, 0, 0, 5, 0, 0, 0, 0};
  const json k = describeScte104(std::vector<uint8_t>(noOps.begin(), noOps.end()));
  EXPECT_EQ(k["text"], "SCTE-104 multiple_operation_message (short)");
  // Thirteen bytes get past that first check, but num_ops lies further on, so the plain short text
  // is given. The message number at index 7 was within the data and is still reported.
  noOps[11] = 3;  // time_type 3: num_ops at m[13], past the end
  noOps.push_back(0);
  const json k2 = describeScte104(noOps);
  EXPECT_EQ(k2["text"], "SCTE-104 (short)");
  EXPECT_EQ(k2["messageNumber"], 5);
  EXPECT_EQ(scte104OpName(0x0005), "op 0x0005");
}
