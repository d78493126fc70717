// What peers send is not trusted: each malformed input is dropped and
// counted, nothing reads past the end.
#include <gtest/gtest.h>

#include "meetings/rtc/configuration.h"
#include "meetings/rtc/dcep.h"
#include "meetings/rtc/peer_connection.h"
#include "meetings/rtc/rtp.h"
#include "meetings/rtc/rtp_demux.h"

using namespace brv::rtc;

namespace {

std::vector<uint8_t> rtpBytes(std::initializer_list<uint8_t> head, size_t size) {
  std::vector<uint8_t> p(size, 0);
  std::copy(head.begin(), head.end(), p.begin());
  return p;
}

}  // namespace

TEST(RtcBadInput, RtpHeadersThatRunPastTheEndAreRefused) {
  struct Row {
    const char* what;
    std::vector<uint8_t> packet;
    bool ok;
  };
  std::vector<uint8_t> padded = rtpBytes({0xA0, 96}, 20);
  padded.back() = 9;  // 12 + 9 > 20
  std::vector<uint8_t> paddedOk = rtpBytes({0xA0, 96}, 20);
  paddedOk.back() = 8;
  std::vector<uint8_t> ext = rtpBytes({0x90, 96}, 20);
  ext[14] = 0;
  ext[15] = 2;  // two words of extension: 16 + 8 > 20
  const std::vector<Row> rows = {
      {"11 bytes", rtpBytes({0x80, 96}, 11), false},
      {"version 1", rtpBytes({0x40, 96}, 40), false},
      {"CSRC count past the end", rtpBytes({0x8F, 96}, 12 + 4 * 14), false},
      {"CSRC count fits", rtpBytes({0x8F, 96}, 12 + 4 * 15), true},
      {"padding past the end", padded, false},
      {"padding fits", paddedOk, true},
      {"extension past the end", ext, false},
      {"bare header", rtpBytes({0x80, 96}, 12), true},
  };
  for (const auto& row : rows) EXPECT_EQ(rtp::parse(row.packet.data(), row.packet.size()).has_value(), row.ok) << row.what;
}

TEST(RtcBadInput, DemuxCountsShortAndUnroutedPackets) {
  Description remote(
      "v=0\r\n"
      "m=video 9 UDP/TLS/RTP/SAVPF 96\r\na=mid:v\r\na=extmap:4 urn:ietf:params:rtp-hdrext:sdes:mid\r\n"
      "a=rtpmap:96 VP8/90000\r\na=ssrc:7 cname:x\r\n"
      "m=audio 9 UDP/TLS/RTP/SAVPF 111\r\na=mid:a\r\na=rtpmap:111 opus/48000/2\r\n",
      Description::Type::Offer);
  RtpDemux demux;
  demux.setRemote(remote);
  auto packet = [](uint32_t ssrc, uint8_t pt) {
    std::vector<uint8_t> p = rtpBytes({0x80, pt}, 40);
    rtp::put32(p.data() + 8, ssrc);
    return p;
  };
  const auto shortOne = rtpBytes({0x80, 96}, 11);
  EXPECT_EQ(demux.route(shortOne.data(), shortOne.size()), "");
  EXPECT_EQ(demux.tooShort, 1u);
  auto bySsrc = packet(7, 111);  // the announced SSRC wins over the payload type
  EXPECT_EQ(demux.route(bySsrc.data(), bySsrc.size()), "v");
  auto byPt = packet(8, 111);
  EXPECT_EQ(demux.route(byPt.data(), byPt.size()), "a");
  auto learned = packet(8, 96);  // SSRC 8 now belongs to "a"
  EXPECT_EQ(demux.route(learned.data(), learned.size()), "a");
  auto unknown = packet(9, 50);
  EXPECT_EQ(demux.route(unknown.data(), unknown.size()), "");
  EXPECT_EQ(demux.unrouted, 1u);

  // The MID header extension (one-byte form) routes an unannounced SSRC.
  std::vector<uint8_t> withMid = {0x90, 50, 0, 1, 0, 0, 0, 0, 0, 0, 0, 10, 0xBE, 0xDE, 0, 1, 0x40, 'v', 0, 0};
  EXPECT_EQ(demux.route(withMid.data(), withMid.size()), "v");
  // An extension element that claims more than its block is not read.
  std::vector<uint8_t> badMid = {0x90, 50, 0, 1, 0, 0, 0, 0, 0, 0, 0, 11, 0xBE, 0xDE, 0, 1, 0x4F, 'v', 0, 0};
  EXPECT_EQ(demux.route(badMid.data(), badMid.size()), "");
}

TEST(RtcBadInput, RtcpLengthsPastThePacketStopTheWalk) {
  // An RR with one report block, then a packet whose length runs past the end.
  std::vector<uint8_t> rr = {0x81, 201, 0, 7, 0, 0, 0, 1, 0, 0, 0, 2};
  rr.resize(32, 0);
  std::vector<uint8_t> compound = rr;
  const std::vector<uint8_t> broken = {0x81, 206, 0, 40, 0, 0, 0, 3, 0, 0, 0, 4};
  compound.insert(compound.end(), broken.begin(), broken.end());
  EXPECT_EQ(rtp::rtcpSsrcs(compound.data(), compound.size()), (std::vector<uint32_t>{1, 2}));
  EXPECT_TRUE(rtp::rtcpSsrcs(compound.data(), 7).empty());
}

TEST(RtcBadInput, DataChannelOpensAreBounded) {
  DcepOpen open;
  open.channelType = 0x81;
  open.reliabilityParameter = 3;
  open.label = "chat";
  open.protocol = "json";
  const auto bytes = writeDcepOpen(open);
  const auto back = parseDcepOpen(bytes.data(), bytes.size());
  ASSERT_TRUE(back);
  EXPECT_EQ(back->label, "chat");
  EXPECT_EQ(back->protocol, "json");
  EXPECT_TRUE(back->reliability().unordered);
  EXPECT_EQ(back->reliability().maxRetransmits.value_or(0), 3u);

  std::string error;
  DcepOpen longLabel;
  longLabel.label = std::string(kMaxDcepLabelBytes + 1, 'x');
  const auto tooLong = writeDcepOpen(longLabel);
  EXPECT_FALSE(parseDcepOpen(tooLong.data(), tooLong.size(), &error));
  EXPECT_EQ(error, "data-channel label too long");
  longLabel.label.pop_back();
  const auto atBound = writeDcepOpen(longLabel);
  EXPECT_TRUE(parseDcepOpen(atBound.data(), atBound.size()));

  auto truncated = bytes;
  truncated.pop_back();
  EXPECT_FALSE(parseDcepOpen(truncated.data(), truncated.size(), &error));
  EXPECT_EQ(error, "data-channel label past the end");
  EXPECT_FALSE(parseDcepOpen(bytes.data(), 11, &error));
}

TEST(RtcConfiguration, IceServerAddresses) {
  const IceServer turn("turn:u:p@127.0.0.1:3479?transport=udp");
  EXPECT_EQ(turn.type, IceServer::Type::Turn);
  EXPECT_EQ(turn.hostname, "127.0.0.1");
  EXPECT_EQ(turn.port, 3479);
  EXPECT_EQ(turn.username, "u");
  EXPECT_EQ(turn.password, "p");
  const IceServer stun("stun:[::1]:19302");
  EXPECT_EQ(stun.type, IceServer::Type::Stun);
  EXPECT_EQ(stun.hostname, "::1");
  EXPECT_EQ(stun.port, 19302);
  EXPECT_EQ(IceServer("turns:relay.example").relayType, IceServer::RelayType::TurnTls);
  EXPECT_EQ(IceServer("turn:h?transport=tcp").relayType, IceServer::RelayType::TurnTcp);
  EXPECT_THROW(IceServer("http://x"), std::invalid_argument);
  EXPECT_THROW(IceServer("stun:host:99999"), std::invalid_argument);
}

TEST(RtcBadInput, DescriptionsWithoutCredentialsOrFingerprintAreRefused) {
  PeerConnection pc;
  const std::string head = "v=0\r\nm=application 9 UDP/DTLS/SCTP webrtc-datachannel\r\na=mid:0\r\n";
  const std::string ice = "a=ice-ufrag:abcd\r\na=ice-pwd:0123456789abcdefghijklmn\r\n";
  const std::string fingerprint = "a=fingerprint:sha-256 00:11:22\r\n";
  EXPECT_THROW(pc.setRemoteDescription(Description(head + fingerprint, Description::Type::Offer)),
               std::invalid_argument);
  EXPECT_THROW(pc.setRemoteDescription(Description(head + ice, Description::Type::Offer)), std::invalid_argument);
  EXPECT_FALSE(pc.remoteDescription());
  EXPECT_THROW(pc.addRemoteCandidate(Candidate("candidate:nonsense")), std::invalid_argument);
}
