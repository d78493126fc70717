// Media handler chains and the send-side links: the walk order, frames
// into RTP packets, and the RTCP answers of the chain.
#include <gtest/gtest.h>

#include "meetings/rtc/byte_handler.h"
#include "meetings/rtc/packetizer.h"
#include "meetings/rtc/rtcp_handlers.h"
#include "meetings/rtc/rtp.h"

using namespace brv::rtc;

namespace {

// Records what passes it; answers bit-rate requests when told to.
class Recorder final : public MediaHandler {
 public:
  // The log is shared by reference: the recorders of one chain write to a single list, which gives
  // the order across all of them. It has to outlive the recorders.
  Recorder(std::string name, std::vector<std::string>& log, bool answers = false)
      : name_(std::move(name)), log_(log), answers_(answers) {}
  void incoming(message_vector&, const message_callback&) override { log_.push_back("in " + name_); }
  void outgoing(message_vector&, const message_callback&) override { log_.push_back("out " + name_); }
  // Logs before answering, so handlers that were asked and declined show up as well.
  bool requestBitrate(unsigned int bitrate, const message_callback&) override {
    log_.push_back("bitrate " + name_ + " " + std::to_string(bitrate));
    return answers_;
  }

 private:
  std::string name_;
  std::vector<std::string>& log_;
  bool answers_;
};

// The view is good for as long as the message lives and its buffer is not resized.
const uint8_t* bytes(const message_ptr& m) { return reinterpret_cast<const uint8_t*>(m->data()); }

}  // namespace

TEST(RtcMediaChain, WalksInOrderAndBitrateRequestsReachTheFirstThatAnswers) {
  std::vector<std::string> log;
  auto first = std::make_shared<Recorder>("1", log);
  // Each call on the first handler appends at the end of the chain, which gives the order 1, 2, 3,
  // 4.
  first->addToChain(std::make_shared<Recorder>("2", log));
  first->addToChain(std::make_shared<Recorder>("3", log, true));
  first->addToChain(std::make_shared<Recorder>("4", log, true));
  // An empty batch is enough, because the handlers are called for a batch and not for its
  // messages.
  message_vector batch;
  first->outgoingChain(batch, [](message_ptr) {});
  first->incomingChain(batch, [](message_ptr) {});
  EXPECT_TRUE(first->requestBitrateChain(0, [](message_ptr) {}));
  // Outgoing batches run from first to last and incoming ones from last to first. The bit-rate
  // request stops at 3, so 4 does not appear for it although it would have answered too.
  EXPECT_EQ(log, (std::vector<std::string>{"out 1", "out 2", "out 3", "out 4", "in 4", "in 3", "in 2", "in 1",
                                           "bitrate 1 0", "bitrate 2 0", "bitrate 3 0"}));
  std::vector<std::string> none;
  auto lone = std::make_shared<Recorder>("x", none);
  // When the walk reaches the end without an answer, the result is false.
  EXPECT_FALSE(lone->requestBitrateChain(500, [](message_ptr) {}));
}

TEST(RtcMediaChain, H264FramesBecomeSingleNalAndFuAPackets) {
  auto config = std::make_shared<RtpPacketizationConfig>(0xCAFE0001, "brivane", 102, RtpPacketizer::VideoClockRate);
  config->sequenceNumber = 65535;  // wraps inside the frame
  // Asks for a header extension with id 4 that carries the mid; the loop below reads it back from
  // each packet.
  config->midId = 4;
  config->mid = "1";
  H264RtpPacketizer packetizer(NalUnit::Separator::StartSequence, config, 1150);
  binary frame;
  // Appends one NAL unit: the start code, the header byte and size - 1 bytes of filler. The filler
  // counts 1 to 255 and then 0, 1, 2, so two zeros never stand side by side and no false start
  // code can arise.
  auto append = [&](std::initializer_list<uint8_t> start, uint8_t header, size_t size) {
    for (uint8_t b : start) frame.push_back(std::byte(b));
    frame.push_back(std::byte(header));
    for (size_t i = 1; i < size; ++i) frame.push_back(std::byte(uint8_t(i)));
  };
  append({0, 0, 0, 1}, 0x67, 10);   // SPS, four-byte start code
  append({0, 0, 1}, 0x68, 4);       // PPS, three-byte start code
  append({0, 0, 0, 1}, 0x65, 3000);  // IDR slice: three FU-A fragments
  auto m = make_message(std::move(frame));
  // One timestamp for the whole frame; all five packets have to repeat it.
  m->frameInfo = std::make_shared<FrameInfo>(90000);
  message_vector batch{m};
  packetizer.outgoing(batch, [](message_ptr) {});
  // The two parameter sets take one packet each. The slice has 2999 bytes after its header, and a
  // fragment holds at most 1148 of them, since 2 of the 1150 go to the FU bytes. Two fragments
  // would carry 2296, so it takes three.
  ASSERT_EQ(batch.size(), 5u);
  std::vector<uint16_t> seqs;
  size_t fuPayload = 0;
  for (size_t i = 0; i < batch.size(); ++i) {
    const auto h = rtp::parse(bytes(batch[i]), batch[i]->size());
    ASSERT_TRUE(h);
    EXPECT_EQ(h->ssrc, 0xCAFE0001u);
    EXPECT_EQ(h->payloadType, 102);
    EXPECT_EQ(h->timestamp, 90000u);
    // The marker bit tells the receiver that the frame is complete, so it belongs on the last
    // packet alone.
    EXPECT_EQ(h->marker, i == 4);
    EXPECT_EQ(rtp::extension(bytes(batch[i]), batch[i]->size(), *h, 4).value_or(""), "1");
    EXPECT_LE(h->payloadSize, 1150u);
    seqs.push_back(h->sequence);
    const uint8_t* payload = bytes(batch[i]) + h->payloadOffset;
    if (i == 0) {
      EXPECT_EQ(payload[0], 0x67);
    }
    if (i == 1) {
      // The next start code has four bytes. If the splitter matched its last three only, the
      // leading zero would count as part of this unit and the size would be 5.
      EXPECT_EQ(h->payloadSize, 4u);
    }
    if (i >= 2) {
      // The indicator keeps the upper three bits of the NAL header and sets type 28: 0x60 | 0x1C
      // gives 0x7C. The original type 5 moves into the low bits of the second byte, so the
      // receiver can rebuild the header.
      EXPECT_EQ(payload[0], (0x65 & 0xE0) | 28);  // FU indicator
      EXPECT_EQ(payload[1] & 0x1F, 5);
      EXPECT_EQ(bool(payload[1] & 0x80), i == 2);  // start
      EXPECT_EQ(bool(payload[1] & 0x40), i == 4);  // end
      // Leaves out the two FU bytes, so the sum counts slice data alone.
      fuPayload += h->payloadSize - 2;
    }
  }
  EXPECT_EQ(fuPayload, 2999u);  // the slice without its header byte
  EXPECT_EQ(seqs, (std::vector<uint16_t>{65535, 0, 1, 2, 3}));
}

TEST(RtcMediaChain, LengthPrefixedUnitsAreBounded) {
  binary data = {std::byte{0}, std::byte{0}, std::byte{0}, std::byte{2}, std::byte{0x67}, std::byte{1},
                 std::byte{0}, std::byte{0}, std::byte{0}, std::byte{9}, std::byte{0x65}};  // second runs past the end
  // Units carry a four-byte big-endian length. The first claims 2 bytes and has them; the second
  // claims 9 with 1 left, so it is dropped without a shortened unit in its place.
  const auto units = H264RtpPacketizer::splitNalUnits(data, NalUnit::Separator::Length);
  ASSERT_EQ(units.size(), 1u);
  EXPECT_EQ(units[0].size(), 2u);
}

TEST(RtcMediaChain, NackResponderSendsAgainAndPliHandlerCalls) {
  auto config = std::make_shared<RtpPacketizationConfig>(77, "brivane", 111, 48000);
  config->sequenceNumber = 100;
  auto packetizer = std::make_shared<OpusRtpPacketizer>(config);
  auto reporter = std::make_shared<RtcpSrReporter>(config);
  auto responder = std::make_shared<RtcpNackResponder>(4);
  int plis = 0;
  // The order matters: the packetizer comes first on the way out, so the reporter and the
  // responder get finished RTP packets instead of raw frames.
  packetizer->addToChain(reporter);
  packetizer->addToChain(responder);
  packetizer->addToChain(std::make_shared<PliHandler>([&] { ++plis; }));

  std::vector<message_ptr> sent;
  auto send = [&](message_ptr m) { sent.push_back(m); };
  for (int i = 0; i < 6; ++i) {  // seq 100..105; the responder keeps 102..105
    auto frame = make_message(20);
    // Steps of 960 ticks are 20 ms at 48 kHz, so the last frame stands at 4800 ticks, or 0.1 s.
    frame->frameInfo = std::make_shared<FrameInfo>(960 * i);
    message_vector batch{frame};
    packetizer->outgoingChain(batch, send);
    ASSERT_EQ(batch.size(), 1u);
    EXPECT_FALSE(rtp::parse(bytes(batch[0]), batch[0]->size())->marker);  // audio carries no marker
  }
  ASSERT_EQ(sent.size(), 1u);  // one sender report for the first second
  EXPECT_EQ(sent[0]->type, Message::Control);
  // 200 is the RTCP packet type of a sender report.
  EXPECT_EQ(bytes(sent[0])[1], 200);
  sent.clear();

  message_vector feedback{make_message(RtcpNack::build(1, 77, {101, 103, 104}), Message::Control),
                          make_message(buildPli(1, 77), Message::Control)};
  // The batch holds a NACK and a PLI, and both have to find their handler in the same walk.
  packetizer->incomingChain(feedback, send);
  EXPECT_EQ(feedback.size(), 2u);  // RTCP stays in the batch
  ASSERT_EQ(sent.size(), 2u);      // 101 is no longer kept
  EXPECT_EQ(rtp::parse(bytes(sent[0]), sent[0]->size())->sequence, 103);
  EXPECT_EQ(rtp::parse(bytes(sent[1]), sent[1]->size())->sequence, 104);
  EXPECT_EQ(plis, 1);

  uint32_t media = 0;
  // A NACK item names one sequence number and has a 16-bit mask for those that follow. With 10 as
  // the base, bit 0 stands for 11 and bit 15 for 26; 40 is out of reach and starts a second item.
  const auto nack = RtcpNack::build(5, 6, {10, 11, 26, 40});
  EXPECT_EQ(RtcpNack::read(reinterpret_cast<const uint8_t*>(nack.data()), nack.size(), &media),
            (std::vector<uint16_t>{10, 11, 26, 40}));
  EXPECT_EQ(media, 6u);
  EXPECT_EQ(nack.size(), 12u + 2 * 4);  // 11 and 26 (16 past 10) share the item of 10
}

// Retransmissions on a negotiated RTX stream: the original header (CSRC,
// extension, marker) with the RTX type, SSRC and own sequence numbers, the
// padding dropped, the original sequence number before the payload.
TEST(RtcMediaChain, NackResponderSendsRetransmissionsOnTheRtxStream) {
  RtcpNackResponder responder(16);
  // Maps payload type 96 to 97 on the RTX stream. The first sequence number is the highest there
  // is, so the second retransmission has to wrap.
  responder.setRtx(0xAABBCCDD, {{96, 97}}, 0xFFFF);
  // seq 500: marker, one CSRC, a one-byte extension, 3 payload bytes and
  // 2 bytes of padding; seq 501: a payload type without an RTX type.
  const std::vector<uint8_t> padded = {0xB1, 0x80 | 96, 0x01, 0xF4, 0, 0, 0x10, 0, 0, 0, 0, 77,
                                       0, 0, 0, 9,                       // CSRC
                                       0xBE, 0xDE, 0, 1, 0x10, 0x2A, 0, 0,  // extension: id 1 = 0x2A
                                       0xA1, 0xA2, 0xA3, 0, 2};
  binary plain = brv::rtc::binary(20, std::byte{0x33});
  plain[0] = std::byte{0x80};
  plain[1] = std::byte{100};
  // Writes the sequence number at offset 2 and the SSRC at offset 8. The SSRC is the same as in
  // the first packet, so one NACK can ask for both.
  rtp::put16(reinterpret_cast<uint8_t*>(plain.data()) + 2, 501);
  rtp::put32(reinterpret_cast<uint8_t*>(plain.data()) + 8, 77);
  message_vector out{make_message(reinterpret_cast<const std::byte*>(padded.data()), padded.size()),
                     make_message(std::move(plain))};
  responder.outgoing(out, [](message_ptr) {});

  std::vector<message_ptr> sent;
  auto send = [&](message_ptr m) { sent.push_back(m); };
  // The first NACK brings back 500 and 501, while 502 was not sent and yields nothing. The second
  // names an SSRC the responder has no packets for. The third asks for 500 again, which makes
  // three packets in all.
  message_vector nacks{make_message(RtcpNack::build(1, 77, {500, 501, 502}), Message::Control),
                       make_message(RtcpNack::build(1, 78, {500}), Message::Control),  // another stream's
                       make_message(RtcpNack::build(1, 77, {500}), Message::Control)};
  responder.incoming(nacks, send);
  ASSERT_EQ(sent.size(), 3u);
  const std::vector<uint8_t> rtx(bytes(sent[0]), bytes(sent[0]) + sent[0]->size());
  // The first byte is 0xB1 without the padding bit 0x20, which gives 0x91. The marker stays, and
  // the timestamp, CSRC and extension are carried over. 0x01F4 before the payload is the original
  // sequence number 500.
  const std::vector<uint8_t> want = {0x91, 0x80 | 97, 0xFF, 0xFF, 0, 0, 0x10, 0, 0xAA, 0xBB, 0xCC, 0xDD,
                                     0, 0, 0, 9,
                                     0xBE, 0xDE, 0, 1, 0x10, 0x2A, 0, 0,
                                     0x01, 0xF4, 0xA1, 0xA2, 0xA3};
  EXPECT_EQ(rtx, want);
  // Type 100 has no entry in the map, so the packet goes out again on its own stream with its own
  // type.
  EXPECT_EQ(rtp::parse(bytes(sent[1]), sent[1]->size())->payloadType, 100);  // as it was
  EXPECT_EQ(rtp::parse(bytes(sent[1]), sent[1]->size())->ssrc, 77u);
  const auto second = rtp::parse(bytes(sent[2]), sent[2]->size());
  EXPECT_EQ(second->sequence, 0u);  // the RTX stream counts on, wrapping
  EXPECT_EQ(second->ssrc, 0xAABBCCDDu);
  EXPECT_EQ(responder.resent(), 3u);
  // The packet sent again unchanged counts in resent() but not here.
  EXPECT_EQ(responder.resentAsRtx(), 2u);
  // Something that is no RTP has no retransmission form.
  EXPECT_TRUE(RtcpNackResponder::buildRtx(Message(8), 97, 1, 1).empty());
}

TEST(RtcMediaChain, ReceivingSessionAnswersKeyframeAndBitrateRequests) {
  RtcpReceivingSession session;
  std::vector<message_ptr> sent;
  auto send = [&](message_ptr m) { sent.push_back(m); };
  // A keyframe request has to name the SSRC of the sender, which the session learns from incoming
  // RTP.
  EXPECT_FALSE(session.requestKeyframe(send));  // no stream seen yet
  binary rtpBytes(40);
  rtpBytes[0] = std::byte{0x80};
  rtpBytes[1] = std::byte{96};
  rtp::put32(reinterpret_cast<uint8_t*>(rtpBytes.data()) + 8, 4242);
  message_vector batch{make_message(std::move(rtpBytes))};
  session.incoming(batch, send);
  EXPECT_EQ(batch.size(), 1u);
  ASSERT_EQ(sent.size(), 1u);  // the first receiver report
  EXPECT_EQ(bytes(sent[0])[1], 201);
  // Offset 8 follows the 4-byte header and the reporter's own SSRC, so this is the stream the
  // report is about.
  EXPECT_EQ(rtp::be32(bytes(sent[0]) + 8), 4242u);
  EXPECT_TRUE(session.requestKeyframe(send));
  // Type 206 with format 1 in the low five bits is a picture loss indication.
  EXPECT_EQ(bytes(sent.back())[1], 206);
  EXPECT_EQ(bytes(sent.back())[0] & 0x1F, 1);
  EXPECT_TRUE(session.requestBitrate(300000, send));
  const uint8_t* remb = bytes(sent.back());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(remb + 12), 4), "REMB");
  // REMB stores the rate as a 6-bit exponent and an 18-bit mantissa, whose top two bits share byte
  // 17 with the exponent. 300000 is more than 18 bits can hold (262143), so it needs a shift, for
  // example 150000 << 1.
  const uint64_t mantissa = uint64_t(remb[17] & 3) << 16 | rtp::be16(remb + 18);
  EXPECT_EQ(mantissa << (remb[17] >> 2), 300000u);
}

TEST(RtcMediaChain, ByteHandlersSeePlainPacketsAndSendBack) {
  std::vector<std::pair<size_t, bool>> seen;
  auto handler = std::make_shared<ByteHandler>(
      [&](const uint8_t*, size_t size, bool control, const ByteHandler::Send& send) {
        seen.emplace_back(size, control);
        // Twelve bytes are three words, so the length field says 2. The flag has to reach the
        // outgoing message, which is checked to be of type Control.
        if (control) send({0x81, 206, 0, 2, 0, 0, 0, 1, 0, 0, 0, 2}, true);
        return !control;  // RTCP stops here, RTP goes on
      },
      nullptr, [](unsigned int bitrate, const ByteHandler::Send&) { return bitrate == 0; });
  std::vector<message_ptr> sent;
  message_vector batch{make_message(40), make_message(8, Message::Control)};
  handler->incomingChain(batch, [&](message_ptr m) { sent.push_back(m); });
  EXPECT_EQ(seen, (std::vector<std::pair<size_t, bool>>{{40, false}, {8, true}}));
  // The return value decides what stays: false for the RTCP message takes it out of the batch,
  // true for RTP keeps it.
  ASSERT_EQ(batch.size(), 1u);
  EXPECT_EQ(batch[0]->type, Message::Binary);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]->type, Message::Control);
  EXPECT_TRUE(handler->requestBitrateChain(0, [](message_ptr) {}));
  EXPECT_FALSE(handler->requestKeyframeChain([](message_ptr) {}));
}
