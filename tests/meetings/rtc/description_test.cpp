// Session descriptions: what a browser-like offer carries survives a parse
// and a write, and what a peer may not send is refused.
#include <gtest/gtest.h>

#include "meetings/rtc/description.h"

using brv::rtc::Candidate;
using brv::rtc::Description;

namespace {

const char* kOffer =
    "v=0\r\n"
    "o=- 4611731400430051336 2 IN IP4 127.0.0.1\r\n"
    "s=-\r\n"
    "t=0 0\r\n"
    "a=group:BUNDLE 0 1 2\r\n"
    "a=extmap-allow-mixed\r\n"
    "a=msid-semantic: WMS stream\r\n"
    "m=audio 9 UDP/TLS/RTP/SAVPF 111 0\r\n"
    "c=IN IP4 0.0.0.0\r\n"
    "a=rtcp:9 IN IP4 0.0.0.0\r\n"
    "a=ice-ufrag:Wq3x\r\n"
    "a=ice-pwd:0123456789abcdefghijklmn\r\n"
    "a=ice-options:trickle\r\n"
    "a=fingerprint:sha-256 ab:cd:EF:01:23:45:67:89:AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:45:67:89\r\n"
    "a=setup:actpass\r\n"
    "a=mid:0\r\n"
    "a=extmap:1 urn:ietf:params:rtp-hdrext:ssrc-audio-level\r\n"
    "a=extmap:4 urn:ietf:params:rtp-hdrext:sdes:mid\r\n"
    "a=sendrecv\r\n"
    "a=msid:stream audio-track\r\n"
    "a=rtcp-mux\r\n"
    "a=rtpmap:111 opus/48000/2\r\n"
    "a=rtcp-fb:111 transport-cc\r\n"
    "a=fmtp:111 minptime=10;useinbandfec=1\r\n"
    "a=rtpmap:0 PCMU/8000\r\n"
    "a=ssrc:1001 cname:abc\r\n"
    "a=ssrc:1001 msid:stream audio-track\r\n"
    "a=candidate:1 1 udp 2122260223 127.0.0.1 50000 typ host generation 0\r\n"
    "m=video 9 UDP/TLS/RTP/SAVPF 96 97 102\r\n"
    "c=IN IP4 0.0.0.0\r\n"
    "a=mid:1\r\n"
    "a=extmap:4 urn:ietf:params:rtp-hdrext:sdes:mid\r\n"
    "a=extmap:3/recvonly http://www.ietf.org/id/draft-holmer-rmcat-transport-wide-cc-extensions-01\r\n"
    "a=recvonly\r\n"
    "a=rtcp-mux\r\n"
    "a=rtpmap:96 VP8/90000\r\n"
    "a=rtcp-fb:96 nack\r\n"
    "a=rtcp-fb:96 nack pli\r\n"
    "a=rtpmap:97 rtx/90000\r\n"
    "a=fmtp:97 apt=96\r\n"
    "a=rtpmap:102 H264/90000\r\n"
    "a=fmtp:102 level-asymmetry-allowed=1;packetization-mode=1;profile-level-id=42e01f\r\n"
    "a=ssrc-group:FID 2001 2002\r\n"
    "a=ssrc:2001 cname:abc\r\n"
    "a=ssrc:2002 cname:abc\r\n"
    "m=application 9 UDP/DTLS/SCTP webrtc-datachannel\r\n"
    "c=IN IP4 0.0.0.0\r\n"
    "a=mid:2\r\n"
    "a=sctp-port:5000\r\n"
    "a=max-message-size:262144\r\n";

void expectSameContent(const Description& d) {
  EXPECT_EQ(d.iceUfrag().value_or(""), "Wq3x");
  EXPECT_EQ(d.icePwd().value_or(""), "0123456789abcdefghijklmn");
  EXPECT_EQ(d.fingerprint().value_or("").substr(0, 8), "AB:CD:EF");
  EXPECT_EQ(d.fingerprintAlgorithm(), "sha-256");
  EXPECT_EQ(d.role(), Description::Role::ActPass);
  EXPECT_EQ(d.bundleMids(), (std::vector<std::string>{"0", "1", "2"}));
  ASSERT_EQ(d.mediaCount(), 3);
  const auto& audio = d.media(0);
  EXPECT_EQ(audio.type(), "audio");
  EXPECT_EQ(audio.payloadTypes(), (std::vector<int>{111, 0}));
  EXPECT_EQ(audio.rtpMap(111)->format, "opus");
  EXPECT_EQ(audio.rtpMap(111)->clockRate, 48000);
  EXPECT_EQ(audio.rtpMap(111)->encParams, "2");
  EXPECT_EQ(audio.rtpMap(111)->fmtps, (std::vector<std::string>{"minptime=10;useinbandfec=1"}));
  EXPECT_EQ(audio.getSSRCs(), (std::vector<uint32_t>{1001}));
  EXPECT_EQ(audio.ssrcs()[0].msid, "stream");
  EXPECT_EQ(audio.ssrcs()[0].trackId, "audio-track");
  EXPECT_EQ(audio.getCNameForSsrc(1001).value_or(""), "abc");
  EXPECT_EQ(audio.extMapId("urn:ietf:params:rtp-hdrext:sdes:mid"), 4);
  const auto& video = d.media(1);
  EXPECT_EQ(video.direction(), Description::Direction::RecvOnly);
  EXPECT_EQ(video.payloadTypeOf("h264"), 102);
  EXPECT_EQ(video.rtpMap(97)->fmtps, (std::vector<std::string>{"apt=96"}));
  EXPECT_EQ(video.rtpMap(96)->rtcpFbs, (std::vector<std::string>{"nack", "nack pli"}));
  EXPECT_EQ(video.ssrcGroups(), (std::vector<std::string>{"FID 2001 2002"}));
  ASSERT_EQ(video.extMaps().size(), 2u);
  EXPECT_EQ(video.extMaps()[1].direction, Description::Direction::RecvOnly);
  const auto& app = d.media(2);
  EXPECT_TRUE(app.isApplication());
  EXPECT_EQ(app.sctpPort().value_or(0), 5000);
  EXPECT_EQ(app.maxMessageSize().value_or(0), 262144u);
  ASSERT_EQ(d.candidates().size(), 1u);
  EXPECT_EQ(d.candidates()[0].type(), Candidate::Type::Host);
  EXPECT_EQ(d.candidates()[0].port(), 50000);
  EXPECT_EQ(d.candidates()[0].mid(), "0");
}

}  // namespace

TEST(RtcDescription, BrowserOfferSurvivesParseAndWrite) {
  const Description first(kOffer, Description::Type::Offer);
  expectSameContent(first);
  const std::string written = first.generateSdp();
  const Description second(written, "offer");
  expectSameContent(second);
  EXPECT_EQ(second.generateSdp(), written);  // a second round trip changes nothing
  EXPECT_NE(written.find("a=extmap-allow-mixed\r\n"), std::string::npos);  // kept verbatim
  EXPECT_NE(written.find("a=msid:stream audio-track\r\n"), std::string::npos);
  EXPECT_EQ(written.find("a=rtcp:9"), std::string::npos);
}

TEST(RtcDescription, AnswerSectionMirrorsDirectionAndDropsRemoteSsrcs) {
  const Description offer(kOffer, Description::Type::Offer);
  const auto reply = offer.media(1).reciprocate();
  EXPECT_EQ(reply.direction(), Description::Direction::SendOnly);
  EXPECT_TRUE(reply.getSSRCs().empty());
  EXPECT_EQ(reply.payloadTypes(), offer.media(1).payloadTypes());
  EXPECT_EQ(reply.mid(), "1");
}

TEST(RtcDescription, AddedCodecsAndSsrcsAreWritten) {
  Description::Media video("video", "v", Description::Direction::SendOnly);
  video.addVP8Codec(96);
  video.addH264Codec(102);
  video.addSSRC(0xDEADBEEF, "brivane", "endpoint-video-0-1", "endpoint-v0");
  Description::Media audio("audio", "a", Description::Direction::SendRecv);
  audio.addOpusCodec(111);
  Description d("v=0\r\n", Description::Type::Offer);
  d.addMedia(video);
  d.addMedia(audio);
  d.setIceCredentials("ufra", "passwordpasswordpassword");
  d.setFingerprint("sha-256", "00:11");
  const Description back(d.generateSdp(), Description::Type::Offer);
  ASSERT_EQ(back.mediaCount(), 2);
  EXPECT_EQ(back.bundleMids(), (std::vector<std::string>{"v", "a"}));
  const auto& v = back.media(0);
  EXPECT_EQ(v.direction(), Description::Direction::SendOnly);
  EXPECT_EQ(v.payloadTypeOf("vp8"), 96);
  EXPECT_EQ(v.rtpMap(102)->fmtps[0], "level-asymmetry-allowed=1;packetization-mode=1;profile-level-id=42e01f");
  ASSERT_EQ(v.ssrcs().size(), 1u);
  EXPECT_EQ(v.ssrcs()[0].ssrc, 0xDEADBEEFu);
  EXPECT_EQ(v.ssrcs()[0].cname, "brivane");
  EXPECT_EQ(v.ssrcs()[0].msid, "endpoint-video-0-1");
  EXPECT_EQ(v.ssrcs()[0].trackId, "endpoint-v0");
  EXPECT_EQ(back.media(1).rtpMap(111)->fmtps[0], "minptime=10;useinbandfec=1");
}

TEST(RtcDescription, RefusesWhatIsNoSdpOrTooLong) {
  EXPECT_THROW(Description("", Description::Type::Offer), std::invalid_argument);
  EXPECT_THROW(Description("hello\r\n", Description::Type::Offer), std::invalid_argument);
  EXPECT_THROW(Description("v=0\r\nm=video\r\n", Description::Type::Offer), std::invalid_argument);

  // Just under the bound parses, just over it is refused.
  std::string big = std::string(kOffer) + "a=x-pad:";
  std::string under = big + std::string(Description::kMaxSdpBytes - big.size() - 2, 'x') + "\r\n";
  ASSERT_EQ(under.size(), Description::kMaxSdpBytes);
  EXPECT_NO_THROW(Description(under, Description::Type::Offer));
  EXPECT_THROW(Description(under + "a", Description::Type::Offer), std::invalid_argument);

  std::string many = "v=0\r\n";
  for (size_t i = 0; i <= Description::kMaxMediaSections; ++i) many += "m=video 9 RTP/AVP 96\r\n";
  EXPECT_THROW(Description(many, Description::Type::Offer), std::invalid_argument);
}

TEST(RtcDescription, OddValuesAreSkippedNotTrusted) {
  const std::string sdp = std::string(
                              "v=0\r\n"
                              "m=video 9 UDP/TLS/RTP/SAVPF 96 300 x\r\n"
                              "a=mid:0\r\n"
                              "a=rtpmap:96 VP8\r\n"
                              "a=rtpmap:55 H264/90000\r\n"
                              "a=ssrc:99999999999 cname:too-big\r\n"
                              "a=ssrc:abc cname:none\r\n"
                              "a=extmap:0 urn:zero\r\n"
                              "a=candidate:1 1 udp 1 127.0.0.1 70000 typ host\r\n"
                              "a=candidate:garbage\r\n");
  const Description d(sdp, Description::Type::Offer);
  const auto& m = d.media(0);
  EXPECT_EQ(m.payloadTypes(), (std::vector<int>{96}));  // 300 is no payload type
  EXPECT_FALSE(m.hasPayloadType(55));                   // not on the m= line
  EXPECT_TRUE(m.getSSRCs().empty());
  EXPECT_TRUE(m.extMaps().empty());
  EXPECT_TRUE(d.candidates().empty());
}

TEST(RtcCandidate, ReadsItsFields) {
  const Candidate c("a=candidate:842163049 1 udp 1677729535 198.51.100.7 3478 typ relay raddr 0.0.0.0 rport 0", "m");
  ASSERT_TRUE(c.valid());
  EXPECT_EQ(c.type(), Candidate::Type::Relayed);
  EXPECT_EQ(c.typeString(), "relay");
  EXPECT_EQ(c.transport(), "UDP");
  EXPECT_EQ(c.address(), "198.51.100.7");
  EXPECT_EQ(c.port(), 3478);
  EXPECT_EQ(c.mid(), "m");
  EXPECT_EQ(c.candidate().rfind("candidate:842163049 1 udp", 0), 0u);
  EXPECT_FALSE(Candidate("candidate:1 1 udp 1 127.0.0.1").valid());
}
