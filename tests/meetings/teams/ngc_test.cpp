/*
 * Checks the translation between standard SDP and the dialect the meeting service speaks: toNgc
 * writes a local offer in the dialect, fromNgc turns a received blob back into standard SDP. Both
 * are compared as a whole with golden texts, so a change in the order of lines fails as well as a
 * change in content. The writer puts fresh numbers into its output, which expectDialect matches
 * through named slots and collects for later checks. The reader also depends on process-wide
 * state, the host settings and the proxy port, which its tests set up first.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <nlohmann/json.hpp>

#include "meetings/teams/hosts.h"
#include "meetings/teams/ngc.h"
#include "meetings/teams/sdp.h"
#include "test_support.h"

namespace brv::teams {
namespace {

// Compares `text` with `golden` line by line; "{X}" in a golden line stands
// for a decimal number, the same one wherever the name recurs.
void expectDialect(const std::string& text, const std::string& golden,
                   std::map<std::string, quint64>& values) {
  const std::vector<std::string> got = splitLines(text);
  const std::vector<std::string> want = splitLines(golden);
  // A failed ASSERT leaves just this helper and the calling test goes on, with `values` possibly
  // incomplete. The helper returns void because ASSERT needs that.
  ASSERT_EQ(got.size(), want.size()) << text;
  // Looks for blank lines in the raw text and not in the split lines.
  EXPECT_EQ(text.find("\r\n\r\n"), std::string::npos);
  // Names are capitals and digits, so {V1} and {V1E} are two different slots.
  static const QRegularExpression slot(QStringLiteral("\\{([A-Z0-9]+)\\}"));
  for (size_t i = 0; i < got.size(); ++i) {
    const QString w = QString::fromStdString(want[i]);
    QString pattern = QStringLiteral("^");
    QStringList names;
    int at = 0;
    // Turns the golden line into an anchored pattern. "a=x-ssrc-range:{V1}-{V1E}" becomes the
    // escaped text with two (\d+) groups, and `names` holds V1 and V1E in the same order. Escaping
    // is needed because golden lines contain "*", "." and "+", which must match themselves. `at`
    // marks the end of the last slot, so the text between slots is neither lost nor repeated.
    for (auto it = slot.globalMatch(w); it.hasNext();) {
      const auto m = it.next();
      pattern +=
          QRegularExpression::escape(w.mid(at, m.capturedStart() - at)) + QStringLiteral("(\\d+)");
      names << m.captured(1);
      at = m.capturedEnd();
    }
    // Adds the text after the last slot; for a line without slots this is the whole line.
    pattern += QRegularExpression::escape(w.mid(at)) + QStringLiteral("$");
    const auto m = QRegularExpression(pattern).match(QString::fromStdString(got[i]));
    ASSERT_TRUE(m.hasMatch()) << "line " << i << ": " << got[i] << "\nwanted: " << want[i];
    for (int n = 0; n < names.size(); ++n) {
      // Group 0 is the whole match, so the name at n belongs to group n + 1.
      const quint64 v = m.captured(n + 1).toULongLong();
      // emplace keeps a value that is already there, so the first number seen under a name is the
      // one later lines are held to: {V1} in the range must return in the a=ssrc line.
      const auto [it, fresh] = values.emplace(names[n].toStdString(), v);
      EXPECT_EQ(it->second, v) << "line " << i << " " << names[n].toStdString();
    }
  }
}

const char* kLocalOffer =
    "v=0\r\no=- 4611731400430051336 2 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0\r\n"
    "a=group:BUNDLE 0 1 2 3 data\r\na=fingerprint:sha-256 AB:CD\r\n"
    "m=audio 9 UDP/TLS/RTP/SAVPF 111 0\r\nc=IN IP4 0.0.0.0\r\na=mid:0\r\n"
    "a=ice-ufrag:uf\r\na=ice-pwd:pw\r\na=setup:actpass\r\na=recvonly\r\n"
    "a=rtpmap:111 opus/48000/2\r\na=fmtp:111 minptime=20\r\na=rtpmap:0 PCMU/8000\r\n"
    "a=rtcp-fb:111 transport-cc\r\na=extmap:1 urn:ietf:params:rtp-hdrext:ssrc-audio-level\r\n"
    "a=candidate:1 1 UDP 2130706431 192.168.1.2 5000 typ host\r\na=ssrc:77 cname:x\r\n"
    "a=rtcp-mux\r\n"
    "m=video 9 UDP/TLS/RTP/SAVPF 96 102 103\r\na=mid:1\r\na=setup:active\r\n"
    "a=rtpmap:96 VP8/90000\r\na=rtpmap:102 H264/90000\r\na=fmtp:102 profile-level-id=42e01f\r\n"
    "a=rtpmap:103 rtx/90000\r\na=fmtp:103 apt=102\r\na=rtcp-fb:96 nack\r\n"
    "a=extmap:2 http://www.webrtc.org/experiments/rtp-hdrext/abs-send-time\r\n"
    "a=extmap:4 urn:ietf:params:rtp-hdrext:sdes:mid\r\n"
    "m=video 9 UDP/TLS/RTP/SAVPF 102\r\na=mid:2\r\na=rtpmap:102 H264/90000\r\n"
    "m=video 9 UDP/TLS/RTP/SAVPF 96\r\na=mid:3\r\na=rtpmap:96 VP8/90000\r\n"
    "m=application 9 UDP/DTLS/SCTP webrtc-datachannel\r\na=mid:data\r\na=sctp-port:5000\r\n";

// Expected in each section of the dialect, whether or not the offer's own section had these lines.
const char* kIce = "a=ice-ufrag:uf\na=ice-pwd:pw\na=fingerprint:sha-256 AB:CD\n";

TEST(TeamsNgc, WriterGolden) {
  const std::string ice = kIce;
  // ngcCname() is called anew for each section and must still match the written text, so the name
  // has to stay the same within the process.
  const std::string golden =
      "v=0\no=- {O} 2 IN IP4 127.0.0.1\ns=-\nb=CT:4000\nt=0 0\na=extmap-allow-mixed\n"
      "a=msid-semantic: WMS *\na=group:BUNDLE 0 1 2 3 data\n"
      // audio with the SSRC of its sender
      "m=audio 1234 RTP/SAVP 111 0\nc=IN IP4 10.10.10.10\n"
      "a=x-signaling-fb:* x-message app recv:dsh\na=x-ssrc-range:4242-4242\n"
      "a=rtpmap:111 opus/48000/2\na=fmtp:111 minptime=10;useinbandfec=1\na=rtpmap:0 PCMU/8000\n"
      "a=rtcp-fb:111 transport-cc\na=extmap:1 urn:ietf:params:rtp-hdrext:ssrc-audio-level\n"
      "a=setup:actpass\na=mid:0\na=msid:- 0\na=sendrecv\n" +
      ice +
      "a=candidate:1755259772 1 UDP 2122197247 10.10.10.10 1234 typ host\n"
      "a=ice-options:trickle\na=ssrc:4242 cname:" +
      ngcCname() +
      "\na=rtcp-mux\na=label:main-audio\n"
      // main video receiving: a block of 100
      "m=video 1234 RTP/SAVP 96 102 103\nc=IN IP4 10.10.10.10\n"
      "a=x-signaling-fb:* x-message app send:src recv:src,vc\na=x-ssrc-range:{V1}-{V1E}\n"
      "a=rtpmap:96 VP8/90000\na=rtpmap:102 H264/90000\n"
      "a=fmtp:102 level-asymmetry-allowed=1;packetization-mode=1;profile-level-id=64001f;"
      "max-fs=8160;max-mbps=244800;max-fps=3000\n"
      "a=rtpmap:103 rtx/90000\na=fmtp:103 apt=102\n"
      "a=rtcp-fb:* goog-remb\na=rtcp-fb:* transport-cc\na=rtcp-fb:* ccm fir\na=rtcp-fb:* nack\n"
      "a=rtcp-fb:* nack pli\n"
      "a=extmap:2 http:\\\\www.webrtc.org\\experiments\\rtp-hdrext\\abs-send-time\n"
      "a=extmap:4 urn:ietf:params:rtp-hdrext:sdes:mid\n"
      "a=setup:active\na=mid:1\na=msid:- 1\na=sendrecv\n" +
      ice + "a=ice-options:trickle\na=ssrc:{V1} cname:" + ngcCname() +
      "\na=rtcp-mux\na=rtcp-rsize\na=label:main-video\n"
      // screen share receiving: one SSRC
      "m=video 1234 RTP/SAVP 102\nc=IN IP4 10.10.10.10\n"
      "a=x-signaling-fb:* x-message app send:src recv:src,vc\na=x-ssrc-range:{V2}-{V2}\n"
      "a=rtpmap:102 H264/90000\n"
      "a=fmtp:102 level-asymmetry-allowed=1;packetization-mode=1;profile-level-id=64001f;"
      "max-fs=8160;max-mbps=244800;max-fps=3000\n"
      "a=rtcp-fb:* goog-remb\na=rtcp-fb:* transport-cc\na=rtcp-fb:* ccm fir\na=rtcp-fb:* nack\n"
      "a=rtcp-fb:* nack pli\na=setup:actpass\na=mid:2\na=msid:- 2\na=sendrecv\n" +
      ice + "a=ice-options:trickle\na=ssrc:{V2} cname:" + ngcCname() +
      "\na=rtcp-mux\na=rtcp-rsize\na=label:applicationsharing-video\n"
      // video neither sending nor receiving
      "m=video 1234 RTP/SAVP 96\nc=IN IP4 10.10.10.10\n"
      "a=x-signaling-fb:* x-message app send:src recv:src,vc\na=x-ssrc-range:1-1\n"
      "a=rtpmap:96 VP8/90000\n"
      "a=rtcp-fb:* goog-remb\na=rtcp-fb:* transport-cc\na=rtcp-fb:* ccm fir\na=rtcp-fb:* nack\n"
      "a=rtcp-fb:* nack pli\na=setup:actpass\na=mid:3\na=recvonly\n" +
      ice + "a=ice-options:trickle\na=ssrc:1 cname:" + ngcCname() +
      "\na=rtcp-mux\na=rtcp-rsize\na=label:main-video\n"
      // the data channel
      "m=x-data 1234 RTP/SAVP 127 126\nc=IN IP4 10.10.10.10\na=x-data-protocol:sctp\n"
      "a=x-ssrc-range:{D}-{D}\na=rtpmap:127 x-data/90000\na=rtpmap:126 rtx/90000\n"
      "a=fmtp:126 apt=127\na=setup:actpass\na=mid:data\na=sendrecv\n" +
      ice +
      "a=ice-options:trickle\na=rtcp-mux\na=label:data\na=sctp-port:5000\n"
      "a=max-message-size:262144\n";
  // Mid 3 has no label here on purpose: a video section without one is written as "main-video".
  const std::map<std::string, std::string> labels{
      {"0", "main-audio"}, {"1", "main-video"}, {"2", "applicationsharing-video"}};
  std::map<std::string, quint64> first, second;
  // The set names the video mids that receive, the last map gives the SSRC of a sending mid. So
  // mid 0 gets the range 4242-4242, mid 1 a block of 100, mid 2 a single SSRC as a screen share,
  // and mid 3, in neither, the range 1-1 and "recvonly".
  const std::string a = toNgc(kLocalOffer, labels, {"1", "2"}, {{"0", 4242}});
  expectDialect(a, golden, first);
  // Both ends of the range count: V1 to V1 + 99 are 100 SSRCs.
  EXPECT_EQ(first["V1E"], first["V1"] + 99);
  // Bit 16 is set in generated SSRCs, so they cannot collide with the placeholder 1 or with
  // another number below 65536.
  for (const char* fresh : {"V1", "V2", "D"}) EXPECT_TRUE(first[fresh] & 0x10000) << fresh;
  // The second run fills its own map. With the first one, the new numbers would be compared with
  // the old and fail, while here they are meant to differ.
  expectDialect(toNgc(kLocalOffer, labels, {"1", "2"}, {{"0", 4242}}), golden, second);
  EXPECT_NE(first["O"], second["O"]);
  EXPECT_NE(first["V1"], second["V1"]);
  EXPECT_EQ(ngcCname().size(), 32u);

  // Without media: the session part alone, a bare bundle line.
  const std::vector<std::string> bare = splitLines(toNgc("v=0\r\n", {}, {}, {}));
  // The eight lines are v, o, s, b, t, extmap-allow-mixed, msid-semantic and the group.
  ASSERT_EQ(bare.size(), 8u);
  EXPECT_EQ(bare.back(), "a=group:BUNDLE");
  // A first data section leaves every section without the candidate.
  const std::string dataFirst =
      toNgc("m=application 9 X webrtc-datachannel\na=mid:d\nm=audio 9 X 0\na=mid:0\n", {}, {}, {});
  // The candidate is written in the first section alone and not in a data section, so with data in
  // front the audio section gets none either. That audio mid neither sends nor receives and
  // becomes "recvonly".
  EXPECT_EQ(dataFirst.find("a=candidate"), std::string::npos);
  EXPECT_NE(dataFirst.find("a=recvonly"), std::string::npos);
}

TEST(TeamsNgc, ReaderGolden) {
  // Makes "x.svc.brv.test" a host of the service; the header extension 6 in the blob points there
  // and must be dropped.
  readHosts(nlohmann::json{{"serviceDomain", "svc.brv.test"}});
  // The audio section mixes lines to keep with lines to drop: candidates for component 2, over TCP
  // and with an IPv6 address go, as do the "non-advertised" extension and the app messages. The
  // first video section offers VP8 beside H264 and a malformed a=rtcp-fb line. ICE credentials and
  // fingerprint appear in the audio section only.
  const std::string blob =
      "v=0\no=- 0 0 IN IP4 52.1.1.1\ns=session\nc=IN IP4 52.1.1.1\n"
      "m=audio 3480 RTP/SAVP 111 0 101\nc=IN IP4 52.1.1.1\nb=AS:64\n"
      "a=x-ssrc-range:5000-5000\na=rtpmap:111 OPUS/48000/2\na=rtpmap:0 PCMU/8000\n"
      "a=rtpmap:101 telephone-event/8000\na=fmtp:101 0-16\n"
      "a=rtcp-fb:* x-message app send:dsh\na=rtcp-fb:111 transport-cc\n"
      "a=extmap:1 http:\\\\www.webrtc.org\\experiments\\rtp-hdrext\\abs-send-time\n"
      "a=extmap:5 urn:x:non-advertised\na=extmap:6 http:\\\\x.svc.brv.test\\private\n"
      "a=setup:passive\na=mid:0\na=ice-ufrag:SU\na=ice-pwd:SP\na=fingerprint:sha-256 11:22\n"
      "a=candidate:1 1 UDP 54 52.1.1.1 3480 typ host generation 0\n"
      "a=candidate:1 2 UDP 54 52.1.1.1 3481 typ host\n"
      "a=candidate:2 1 TCP 54 52.1.1.1 443 typ host\n"
      "a=candidate:3 1 UDP 50 2603::1 3480 typ host\n"
      "a=candidate:4 1 UDP 40 52.1.1.2 3478 typ relay raddr 10.0.0.1 rport 5 ufrag x\n"
      "a=label:main-audio\na=ssrc:5000 cname:y\n"
      "m=video 3480 RTP/SAVP 96 97 102 103\nb=AS:2500\na=x-ssrc-range:1000-1099\n"
      "a=rtpmap:96 VP8/90000\na=rtpmap:97 rtx/90000\na=fmtp:97 apt=96\n"
      "a=rtpmap:102 H264/90000\na=fmtp:102 packetization-mode=1\n"
      "a=rtpmap:103 rtx/90000\na=fmtp:103 apt=102\n"
      "a=rtcp-fb:* nack\na=rtcp-fb:* nack pli\na=rtcp-fb:* x-message app send:src\n"
      "a=rtcp-fb:96 goog-remb\na=rtcp-fb:bad\na=mid:1\na=sendonly\na=label:main-video\n"
      "m=video 3480 RTP/SAVP 102\na=ssrc-group:FID 2000 2001\na=rtpmap:102 H264/90000\n"
      "a=mid:2\na=setup:active\na=recvonly\n"
      "m=x-data 3480 RTP/SAVP 127 126\na=rtpmap:127 x-data/90000\na=mid:3\na=sendrecv\n"
      "a=rtcp-mux\na=candidate:9 1 UDP 54 52.1.1.3 3480 typ host\n";
  // Payloads 96 and 97 vanish, because H264 is there and 97 repairs 96, while 102 and its 103
  // stay. Feedback for "*" is written out for 102 but not for the rtx payload. A missing direction
  // becomes "sendrecv" and a missing setup "actpass". Of the range 1000-1099 just 1000 is
  // announced; the FID group announces both of its SSRCs. Credentials come from the audio section,
  // candidates do not: mid 3 shows its own. Tails such as "generation 0" and "ufrag x" are cut
  // off.
  const std::string golden =
      "v=0\r\no=- 1 2 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0\r\na=msid-semantic: WMS *\r\n"
      "a=group:BUNDLE 0 1 2 3\r\n"
      "m=audio 9 UDP/TLS/RTP/SAVPF 111 0 101\r\nc=IN IP4 0.0.0.0\r\nb=AS:64\r\na=mid:0\r\n"
      "a=sendrecv\r\na=ice-ufrag:SU\r\na=ice-pwd:SP\r\na=fingerprint:sha-256 11:22\r\n"
      "a=setup:passive\r\na=candidate:1 1 UDP 54 52.1.1.1 3480 typ host\r\n"
      "a=candidate:4 1 UDP 40 52.1.1.2 3478 typ relay raddr 10.0.0.1 rport 5\r\n"
      "a=rtcp-mux\r\n"
      "a=extmap:1 http://www.webrtc.org/experiments/rtp-hdrext/abs-send-time\r\n"
      "a=rtpmap:111 OPUS/48000/2\r\na=rtcp-fb:111 transport-cc\r\na=rtpmap:0 PCMU/8000\r\n"
      "a=rtpmap:101 telephone-event/8000\r\na=fmtp:101 0-16\r\n"
      "a=ssrc:5000 cname:teams\r\n"
      "m=video 9 UDP/TLS/RTP/SAVPF 102 103\r\nc=IN IP4 0.0.0.0\r\nb=AS:2500\r\na=mid:1\r\n"
      "a=sendonly\r\na=ice-ufrag:SU\r\na=ice-pwd:SP\r\na=fingerprint:sha-256 11:22\r\n"
      "a=setup:actpass\r\na=rtcp-mux\r\na=rtcp-rsize\r\n"
      "a=rtpmap:102 H264/90000\r\na=fmtp:102 packetization-mode=1\r\na=rtcp-fb:102 nack\r\n"
      "a=rtcp-fb:102 nack pli\r\na=rtpmap:103 rtx/90000\r\na=fmtp:103 apt=102\r\n"
      "a=ssrc:1000 cname:teams\r\n"
      "m=video 9 UDP/TLS/RTP/SAVPF 102\r\nc=IN IP4 0.0.0.0\r\na=mid:2\r\na=recvonly\r\n"
      "a=ice-ufrag:SU\r\na=ice-pwd:SP\r\na=fingerprint:sha-256 11:22\r\na=setup:active\r\n"
      "a=rtcp-mux\r\na=rtcp-rsize\r\na=rtpmap:102 H264/90000\r\n"
      "a=ssrc-group:FID 2000 2001\r\na=ssrc:2000 cname:teams\r\na=ssrc:2001 cname:teams\r\n"
      "m=application 9 UDP/DTLS/SCTP webrtc-datachannel\r\nc=IN IP4 0.0.0.0\r\na=mid:3\r\n"
      "a=ice-ufrag:SU\r\na=ice-pwd:SP\r\na=fingerprint:sha-256 11:22\r\na=setup:actpass\r\n"
      "a=candidate:9 1 UDP 54 52.1.1.3 3480 typ host\r\n"
      "a=sctp-port:5000\r\na=max-message-size:262144\r\n";
  EXPECT_EQ(fromNgc(blob), golden);
  // Text without a media line is no error: the session part comes out with an empty bundle.
  EXPECT_EQ(fromNgc("garbage\n"),
            "v=0\r\no=- 1 2 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0\r\na=msid-semantic: WMS *\r\n"
            "a=group:BUNDLE\r\n");
  // A data section may also arrive as "application" instead of "x-data".
  EXPECT_NE(fromNgc("m=application 9 X 1\na=mid:d\n").find("webrtc-datachannel"),
            std::string::npos);
  // An unknown kind of media is kept, but payload 1 has no rtpmap and is left out, so the line
  // ends after the profile.
  EXPECT_NE(fromNgc("m=text 9 X 1\na=mid:t\n").find("m=text 9 UDP/TLS/RTP/SAVPF\r\n"),
            std::string::npos);
}

TEST(TeamsNgc, ReaderProxyMode) {
  // Declared before the ScopedEnv that uses its path, so the folder is removed after the variable
  // is restored.
  QTemporaryDir dump;
  // The port is read once per process: the test has it read again.
  const brv::test::ScopedEnv proxy("BRV_TEAMS_PROXY", "40000");
  const brv::test::ScopedEnv dumpFolder("BRV_TEAMS_DUMP", dump.path().toLocal8Bit());
  resetProxyPortForTests();
  // Runs on an early return from a failed ASSERT too, so that the port set here does not stay in
  // use for later tests.
  const auto restore = qScopeGuard(&resetProxyPortForTests);
  const std::string out = fromNgc(
      "m=audio 1 X 111\na=rtpmap:111 opus/48000/2\na=mid:0\n"
      "a=candidate:2 1 TCP 9 52.1.1.9 443 typ host\n"
      "a=candidate:7 1 UDP 54 52.1.1.1 3480 typ srflx raddr 1.1.1.1 rport 2\n"
      "a=candidate:8 1 UDP 54 52.1.1.2 3480 typ host\n"
      "m=video 1 X 102\na=rtpmap:102 H264/90000\na=mid:1\n");
  const std::vector<std::string> lines = splitLines(out);
  // Counted over the whole text, so the video section must not bring a candidate of its own
  // either.
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) { return l.rfind("a=candidate", 0) == 0; }),
            1);
  EXPECT_NE(out.find("a=candidate:7 1 UDP 54 127.0.0.1 40000 typ host\r\n"), std::string::npos);
  QFile target(dump.path() + QStringLiteral("/target"));
  ASSERT_TRUE(target.open(QIODevice::ReadOnly));
  // The file tells the proxy where to send: the address and port that candidate 7 had before the
  // rewrite, separated by a space and without a line end.
  EXPECT_EQ(target.readAll(), QByteArray("52.1.1.1 3480"));
}

}  // namespace
}  // namespace brv::teams
