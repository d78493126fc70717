/*
 * Feeds literal SDP text to the Teams SDP helpers and compares the results with values written out
 * by hand. parseSdpMedia splits a text into session lines and media sections, and codecName, aptOf
 * and selectPayloadTypes are then asked about those sections. splitLines and cleanCandidate are
 * checked on plain strings. The tests share no state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include "meetings/teams/sdp.h"

namespace brv::teams {
namespace {

using Ints = std::vector<std::int32_t>;

TEST(TeamsSdp, SplitLines) {
  EXPECT_TRUE(splitLines("").empty());
  // Empty lines vanish, a last line without a newline still counts, and only one carriage return
  // is taken off: " c \r\r\n" keeps its spaces and one \r.
  EXPECT_EQ(splitLines("a\r\nb\n\n c \r\r\nd"), (std::vector<std::string>{"a", "b", " c \r", "d"}));
}

TEST(TeamsSdp, SessionLinesAndSections) {
  std::vector<std::string> session;
  EXPECT_TRUE(parseSdpMedia("", &session).empty());
  EXPECT_TRUE(session.empty());
  // Everything before the first m= line belongs to the session, even a=mid, and makes no section.
  EXPECT_TRUE(parseSdpMedia("v=0\na=mid:0\n", &session).empty());
  EXPECT_EQ(session, (std::vector<std::string>{"v=0", "a=mid:0"}));

  const auto sections = parseSdpMedia(
      "v=0\r\na=fingerprint:sha-256 AA\r\n"
      "m=\n"
      "m=video 9 UDP/TLS/RTP/SAVPF 96 abc 97 99999999999\r\n"
      "a=mid:1\na=label:main-video\na=sendrecv \na=recvonly\na=setup:active\n"
      "a=ice-ufrag:u\na=ice-pwd:p\na=fingerprint:sha-256 BB\nb=AS:2500\n"
      "a=x-source-streamid:42x\n"
      "a=ssrc-group:FID 2000 2001\na=x-ssrc-range:1000-1099\n"
      "a=rtpmap:96\na=rtpmap:97 rtx/90000\na=rtpmap:97 RTX/90000\na=fmtp:97 apt=96\n"
      "a=rtcp-fb:* nack\na=extmap:3 urn:x\na=candidate:1 1 udp 5 1.2.3.4 9 typ host\n"
      "a=ssrc:5 cname:x\nc=IN IP4 0.0.0.0\n"
      "m=audio 9 RTP 111\na=x-ssrc-range:7\na=ssrc-group:FID 4294967296 5\n"
      "m=video 9 RTP 96\na=ssrc-group:FID 3\na=x-ssrc-range:1000\n",
      nullptr);
  // The bare "m=" counts as a section with no kind, so the indexes below follow the four m= lines.
  ASSERT_EQ(sections.size(), 4u);
  EXPECT_EQ(sections[0].kind, "");
  EXPECT_TRUE(sections[0].payloadTypes.empty());
  const SdpMedia& v = sections[1];
  EXPECT_EQ(v.kind, "video");
  // "abc" is no number and 99999999999 does not fit 32 bits; both are skipped without losing the
  // 97 between them.
  EXPECT_EQ(v.payloadTypes, (Ints{96, 97}));
  EXPECT_EQ(v.mid, "1");
  EXPECT_EQ(v.label, "main-video");
  EXPECT_EQ(v.direction, "recvonly");
  EXPECT_EQ(v.setup, "active");
  EXPECT_EQ(v.iceUfrag, "u");
  EXPECT_EQ(v.icePwd, "p");
  // The section's own fingerprint stands, not the session's AA.
  EXPECT_EQ(v.fingerprint, "sha-256 BB");
  EXPECT_EQ(v.bandwidth, "b=AS:2500");
  // The digits before the stray x are enough.
  EXPECT_EQ(v.sourceStreamId, 42);
  EXPECT_EQ(v.ssrc, 2000u);  // the FID group wins over a later range
  EXPECT_EQ(v.rtxSsrc, 2001u);
  EXPECT_EQ(v.ssrcRangeEnd, 1099u);
  // An rtpmap without a codec part keeps its whole value, here the number itself.
  EXPECT_EQ(v.rtpmap.at(96), "96");
  // The later of two rtpmap lines wins with its case kept; codecName lowers the case.
  EXPECT_EQ(v.rtpmap.at(97), "RTX/90000");
  EXPECT_EQ(codecName(v, 97), "rtx");
  EXPECT_EQ(codecName(v, 98), "");
  EXPECT_EQ(aptOf(v, 97), 96);
  EXPECT_EQ(aptOf(v, 96), -1);
  EXPECT_EQ(v.rtcpFb, (std::vector<std::string>{"* nack"}));
  EXPECT_EQ(v.extmap, (std::vector<std::string>{"3 urn:x"}));
  EXPECT_EQ(v.candidates, (std::vector<std::string>{"candidate:1 1 udp 5 1.2.3.4 9 typ host"}));
  // 4294967296 is one past the largest 32-bit value and reads as 0, which still overwrites the 7
  // from the range.
  EXPECT_EQ(sections[2].ssrc, 0u);  // an FID group after a range replaces it
  EXPECT_EQ(sections[2].rtxSsrc, 5u);
  EXPECT_EQ(sections[3].ssrc, 1000u);  // a one-SSRC group changes nothing
  EXPECT_EQ(sections[3].ssrcRangeEnd, 0u);
}

TEST(TeamsSdp, CleanCandidate) {
  struct Case {
    const char* in;
    // Empty when the candidate is refused: component 2, TCP, IPv6 or a missing type.
    const char* out;
  } cases[] = {
      {"candidate:5 1 UDP 100 192.0.2.7 3478 typ srflx raddr 0.0.0.0 rport 0 generation 0",
       "candidate:5 1 UDP 100 192.0.2.7 3478 typ srflx raddr 0.0.0.0 rport 0"},
      {"candidate:5  1 Udp 100 192.0.2.7  3478 typ host",
       "candidate:5 1 Udp 100 192.0.2.7 3478 typ host"},
      {"candidate:5 1 udp 100 192.0.2.7 3478 typ host RADDR 1.1.1.1 raddr",
       "candidate:5 1 udp 100 192.0.2.7 3478 typ host"},
      {"candidate:5 2 UDP 100 192.0.2.7 3478 typ host", ""},
      {"candidate:5 1 TCP 100 192.0.2.7 3478 typ host tcptype passive", ""},
      {"candidate:5 1 UDP 100 2001:db8::1 3478 typ host", ""},
      {"candidate:5 1 UDP 100 192.0.2.7 3478 typ", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(cleanCandidate(c.in), c.out) << c.in;
}

TEST(TeamsSdp, SelectPayloadTypes) {
  const auto one = [](const char* text) { return parseSdpMedia(text).at(0); };
  // The first opus moves ahead of 0 although offered after it, the second (112) is dropped, and
  // the rest keep the offer's order.
  EXPECT_EQ(selectPayloadTypes(one("m=audio 9 RTP 0 111 9 8 13 101 112\n"
                                   "a=rtpmap:0 PCMU/8000\na=rtpmap:111 opus/48000/2\n"
                                   "a=rtpmap:9 G722/8000\na=rtpmap:8 PCMA/8000\n"
                                   "a=rtpmap:13 CN/8000\na=rtpmap:101 telephone-event/8000\n"
                                   "a=rtpmap:112 opus/48000/2\n")),
            (Ints{111, 0, 9, 8, 13, 101}));
  // H264 102 stays with 103, the rtx whose apt names it. VP8, the mode 0 H264 and their rtx go, as
  // does 106, which has no apt.
  EXPECT_EQ(
      selectPayloadTypes(one("m=video 9 RTP 96 97 102 103 104 105 106\n"
                             "a=rtpmap:96 VP8/90000\na=rtpmap:97 rtx/90000\na=fmtp:97 apt=96\n"
                             "a=rtpmap:102 H264/90000\na=fmtp:102 packetization-mode=1\n"
                             "a=rtpmap:103 rtx/90000\na=fmtp:103 apt=102\n"
                             "a=rtpmap:104 H264/90000\na=fmtp:104 packetization-mode=0\n"
                             "a=rtpmap:105 rtx/90000\na=fmtp:105 apt=104\n"
                             "a=rtpmap:106 rtx/90000\n")),
      (Ints{102, 103}));
  EXPECT_TRUE(selectPayloadTypes(one("m=video 9 RTP 96\na=rtpmap:96 VP8/90000\n")).empty());
  // H264 without any fmtp line is still taken.
  EXPECT_EQ(selectPayloadTypes(one("m=video 9 RTP 100\na=rtpmap:100 H264/90000\n")), (Ints{100}));
  // An empty apt reads as 0, whereas a missing one gives -1.
  EXPECT_EQ(aptOf(one("m=video 9 RTP 97\na=fmtp:97 apt=\n"), 97), 0);
}

}  // namespace
}  // namespace brv::teams
