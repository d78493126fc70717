/*
 * Builds SCTE 104 multiple-operation messages byte by byte, high byte first. The two public
 * builders lay out the data of each operation and hand it to message(), which adds the header, the
 * operation count and each operation's id and length. The functions share no state; the caller
 * supplies the message number.
 */
#include "sdi/codec/scte104.h"

namespace brv::sdi {

namespace {

struct Operation {
  uint16_t id;
  std::vector<uint8_t> data;
};

void put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
  out.push_back(static_cast<uint8_t>(v & 0xFF));
}

void put32(std::vector<uint8_t>& out, uint32_t v) {
  put16(out, v >> 16);
  put16(out, v & 0xFFFF);
}

std::vector<uint8_t> message(uint8_t messageNumber, const std::vector<Operation>& ops) {
  std::vector<uint8_t> m = {0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, messageNumber,
                            0x00, 0x00, 0x00, 0x00, static_cast<uint8_t>(ops.size())};
  for (const Operation& op : ops) {
    put16(m, op.id);
    put16(m, static_cast<uint32_t>(op.data.size()));
    m.insert(m.end(), op.data.begin(), op.data.end());
  }
  // The size is known only now and leaves out the leading 0x08, whose insertion also shifts the
  // indexes by one. A splice_null gives 12 + 4 = 16 here, in a result of 17 bytes.
  m[2] = static_cast<uint8_t>(m.size() >> 8);
  m[3] = static_cast<uint8_t>(m.size() & 0xFF);
  m.insert(m.begin(), 0x08);
  return m;
}

}  // namespace

std::vector<uint8_t> buildScte104(const Splice& s, uint8_t messageNumber) {
  if (s.type == 0) return message(messageNumber, {{0x0102, {}}});
  std::vector<uint8_t> d;
  d.push_back(static_cast<uint8_t>(s.type & 0xFF));
  put32(d, s.eventId);
  put16(d, s.programId);
  put16(d, s.preRoll);
  put16(d, s.breakDuration);
  d.push_back(s.availNum);
  d.push_back(s.availsExpected);
  d.push_back(s.autoReturn ? 1 : 0);
  return message(messageNumber, {{0x0101, d}});
}

std::vector<uint8_t> buildScte104TimeSignal(uint16_t preRoll, uint8_t messageNumber,
                                            int segmentationType, uint32_t eventId,
                                            uint32_t duration) {
  std::vector<Operation> ops;
  std::vector<uint8_t> t;
  put16(t, preRoll);
  ops.push_back({0x0104, t});
  if (segmentationType >= 0) {
    std::vector<uint8_t> d;
    put32(d, eventId);
    d.push_back(0);
    put16(d, duration & 0xFFFF);
    d.push_back(0);
    d.push_back(0);
    // No identifier bytes follow the zero length just written, so the type lands at offset 9,
    // where describeScte104 looks for it.
    d.push_back(static_cast<uint8_t>(segmentationType & 0xFF));
    d.insert(d.end(), {0, 0, 0, 1, 1, 1, 1, 3});
    ops.push_back({0x010B, d});
  }
  return message(messageNumber, ops);
}

}  // namespace brv::sdi
