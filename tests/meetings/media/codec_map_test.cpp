/*
 * Gives SDP media sections to codecMapFromMedia and checks both halves of the result: the payload
 * type maps and the rewritten section. The halves have to agree, as a payload type left in the
 * section tells the other side it may send it.
 */
#include <gtest/gtest.h>

#include "meetings/media/codec_map.h"

namespace brv::media {
namespace {

TEST(MediaCodecMap, OfferIsTrimmedIntoAReceiveOnlyAnswer) {
  const std::string offer =
      "m=video 9 UDP/TLS/RTP/SAVPF 102 96 97 98 99\r\n"
      "c=IN IP4 0.0.0.0\r\n"
      "a=mid:1\r\n"
      "a=extmap:2 http://www.webrtc.org/experiments/rtp-hdrext/abs-send-time\r\n"
      "a=extmap:3 http://www.ietf.org/id/draft-holmer-rmcat-transport-wide-cc-extensions-01\r\n"
      "a=extmap:4 urn:ietf:params:rtp-hdrext:sdes:mid\r\n"
      "a=sendrecv\r\n"
      "a=msid:stream track\r\n"
      "a=rtpmap:102 H264/90000\r\n"
      "a=fmtp:102 profile-level-id=42e01f;packetization-mode=0\r\n"
      "a=rtpmap:96 VP8/90000\r\n"
      "a=rtcp-fb:96 nack\r\n"
      "a=rtcp-fb:96 transport-cc\r\n"
      "a=rtpmap:97 rtx/90000\r\n"
      "a=fmtp:97 apt=96\r\n"
      "a=rtpmap:98 rtx/90000\r\n"
      "a=fmtp:98 apt=102\r\n"
      "a=rtpmap:99 rtx/90000\r\n"
      "a=ssrc-group:FID 1 2\r\n"
      "a=ssrc:1 cname:x\r\n"
      "a=simulcast:send a;b\r\n"
      "a=rid:a send\r\n";
  // Dropping one codec takes its dependents along: 102 goes, so its repair type 98 goes too, and
  // 99 names no apt at all. Only 96 and its repair type 97 remain.
  const TrimmedMedia t = codecMapFromMedia(offer, true);
  EXPECT_EQ(t.map.codecs, (std::map<int, std::string>{{96, "vp8"}}));
  EXPECT_EQ(t.map.rtx, (std::map<int, int>{{97, 96}}));
  // The m= line lists only the kept types. The transport-wide feedback goes in both places,
  // extension 3 and the rtcp-fb line, while nack stays. The offer's sendrecv and its sender lines
  // (msid, ssrc, simulcast, rid) give way to one recvonly at the end.
  EXPECT_EQ(t.section,
            "m=video 9 UDP/TLS/RTP/SAVPF 96 97\r\n"
            "c=IN IP4 0.0.0.0\r\n"
            "a=mid:1\r\n"
            "a=extmap:2 http://www.webrtc.org/experiments/rtp-hdrext/abs-send-time\r\n"
            "a=extmap:4 urn:ietf:params:rtp-hdrext:sdes:mid\r\n"
            "a=rtpmap:96 VP8/90000\r\n"
            "a=rtcp-fb:96 nack\r\n"
            "a=rtpmap:97 rtx/90000\r\n"
            "a=fmtp:97 apt=96\r\n"
            "a=recvonly\r\n");

  // Bare line feeds must parse as well as CRLF.
  const TrimmedMedia audio =
      codecMapFromMedia("m=audio 9 RTP/SAVPF 111 0\na=rtpmap:111 opus/48000/2\na=rtpmap:0 PCMU/8000\n", false);
  EXPECT_EQ(audio.map.codecs, (std::map<int, std::string>{{111, "opus"}}));
  EXPECT_TRUE(audio.map.rtx.empty());
}

}  // namespace
}  // namespace brv::media
