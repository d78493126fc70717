/*
 * Checks the Jingle conversions in both directions: one offer text from test::offerJingle is
 * parsed into JingleContent values, and those are turned into SDP, codec maps and a session-accept
 * stanza. The SDP and the stanza are compared as whole strings, so the order of lines and
 * attributes and the line endings are part of what is fixed here. The accept is also read back
 * with the offer parser, which ties writer and reader together. Further tests give the parser
 * tokens it must refuse and the writer parameter lists with incomplete entries.
 */
#include <gtest/gtest.h>

#include "meetings/jitsi/jingle.h"
#include "offer.h"

namespace brv::jitsi {
namespace {

// EXPECT_ is used because ASSERT_ cannot stand in a function that returns a value, so a failure
// here does not stop the calling test. A refused offer comes back as an empty list.
std::vector<JingleContent> parsed(const QString& jingleText) {
  Xml j;
  EXPECT_TRUE(Xml::parse(jingleText.toUtf8(), j));
  auto contents = parseOffer(j);
  EXPECT_TRUE(contents.has_value());
  return contents.value_or(std::vector<JingleContent>{});
}

TEST(JitsiJingle, OfferToGoldenSdp) {
  const std::vector<JingleContent> contents = parsed(test::offerJingle());
  // Stops the test on a short list, because contents[0] and contents[1] are indexed below.
  ASSERT_EQ(contents.size(), 3u);
  // Sections follow the order of the contents, and the BUNDLE line names them in that same order.
  // Both candidates stand in the audio section, while the ICE credentials and the fingerprint are
  // repeated in all three. Payload 96 keeps its place in the video section although the 112 it
  // repairs has no rtpmap line.
  const QString expected = QStringLiteral(
      "v=0\r\no=- 1 2 IN IP4 0.0.0.0\r\ns=-\r\nt=0 0\r\na=msid-semantic: WMS *\r\n"
      "a=group:BUNDLE audio video data\r\n"
      "m=audio 9 UDP/TLS/RTP/SAVPF 111\r\nc=IN IP4 "
      "0.0.0.0\r\na=mid:audio\r\na=ice-ufrag:uf1\r\na=ice-pwd:pw1\r\n"
      "a=fingerprint:sha-256 AB:CD\r\na=setup:actpass\r\n"
      "a=candidate:1 1 udp 100 ::1 10000 typ host\r\n"
      "a=candidate:4 1 udp 70 192.0.2.9 10001 typ srflx raddr 10.0.0.2 rport 10000\r\n"
      "a=rtcp-mux\r\na=sendrecv\r\na=extmap:1 urn:ietf:params:rtp-hdrext:ssrc-audio-level\r\n"
      "a=rtpmap:111 opus/48000/2\r\na=fmtp:111 minptime=10;useinbandfec=1\r\na=rtcp-fb:111 "
      "transport-cc\r\n"
      "m=video 9 UDP/TLS/RTP/SAVPF 96 100 101\r\nc=IN IP4 "
      "0.0.0.0\r\na=mid:video\r\na=ice-ufrag:uf1\r\na=ice-pwd:pw1\r\n"
      "a=fingerprint:sha-256 AB:CD\r\na=setup:actpass\r\na=rtcp-mux\r\na=sendrecv\r\n"
      "a=extmap:5 http://www.ietf.org/id/draft-holmer-rmcat-transport-wide-cc-extensions-01\r\n"
      "a=rtpmap:96 rtx/90000\r\na=fmtp:96 apt=112\r\n"
      "a=rtpmap:100 VP8/90000\r\na=rtcp-fb:100 nack\r\na=rtcp-fb:100 nack pli\r\na=rtcp-fb:100 ccm "
      "fir\r\n"
      "a=rtpmap:101 rtx/90000\r\na=fmtp:101 apt=100\r\n"
      "m=application 9 UDP/DTLS/SCTP webrtc-datachannel\r\nc=IN IP4 "
      "0.0.0.0\r\na=mid:data\r\na=ice-ufrag:uf1\r\n"
      "a=ice-pwd:pw1\r\na=fingerprint:sha-256 AB:CD\r\na=setup:actpass\r\na=sctp-port:5000\r\n"
      "a=max-message-size:262144\r\n");
  EXPECT_EQ(offerSdp(contents), expected);

  // The codec map puts names in lower case, so VP8 becomes "vp8", and keeps rtx payloads apart as
  // repair id to repaired id. Payload 101 has apt=100 and gives {101, 100}; 96 points at 112,
  // which is no codec of this content, and drops out.
  const media::CodecMap video = makeCodecMap(contents[1]);
  EXPECT_EQ(video.codecs, (std::map<int, std::string>{{100, "vp8"}}));
  EXPECT_EQ(video.rtx, (std::map<int, int>{{101, 100}}));  // 96 repairs RED, which is gone
  EXPECT_EQ(makeCodecMap(contents[0]).codecs, (std::map<int, std::string>{{111, "opus"}}));
}

TEST(JitsiJingle, LineBreaksOrBlanksInTokensRefuseTheOffer) {
  // Copied unchanged into the SDP, the first value would end its own line and add a candidate
  // line. The other two hold just a blank and a bare line feed, so each is enough for a refusal by
  // itself.
  const char* bad[] = {"uf\r\na=candidate:9 1 udp 1 6.6.6.6 1 typ host", "uf 1", "uf\n1"};
  for (const char* ufrag : bad) {
    Xml j;
    // An XML parser turns a literal line break inside an attribute value into a blank, so the
    // breaks are written as character references, which survive parsing. The escaping has to come
    // first: done afterwards, it would turn the "&" of "&#13;" into "&amp;" and the parser would
    // see plain text.
    ASSERT_TRUE(
        Xml::parse(test::offerJingle(QString::fromUtf8(ufrag)
                                         .toHtmlEscaped()
                                         .replace(QLatin1String("\r"), QLatin1String("&#13;"))
                                         .replace(QLatin1String("\n"), QLatin1String("&#10;")))
                       .toUtf8(),
                   j));
    EXPECT_FALSE(parseOffer(j).has_value()) << ufrag;
  }
}

TEST(JitsiJingle, SessionAccept) {
  const std::vector<JingleContent> contents = parsed(test::offerJingle());
  // The values are positional. The first is written both as the recipient and as the initiator,
  // the second as the responder, the third as the sid. The fourth is the prefix of the source
  // names, giving 0a1b2c3d-a0 and 0a1b2c3d-v0, and the two numbers are the audio and the video
  // ssrc.
  AcceptParams p{QStringLiteral("room@conference.m.org/focus"),
                 QStringLiteral("me@m.org/r1"),
                 QStringLiteral("s1"),
                 QStringLiteral("0a1b2c3d"),
                 1111,
                 2222};
  // The credentials are picked out of the local SDP answer. Its fingerprint line is split at the
  // blank: "sha-256" becomes the hash attribute of the accept and "11:22:33" the element's text.
  const AnswerCredentials a = answerCredentials(QStringLiteral(
      "v=0\r\nm=audio 9 UDP/TLS/RTP/SAVPF 111\r\na=ice-ufrag:myuf\r\na=ice-pwd:mypw\r\n"
      "a=fingerprint:sha-256 11:22:33\r\na=candidate:1 1 udp 1 192.0.2.5 5000 typ host\r\n"));
  EXPECT_EQ(a.ufrag, QStringLiteral("myuf"));
  EXPECT_EQ(a.fingerprint, QStringLiteral("11:22"
                                          ":33"));
  // The same local credentials go into all three transports, and setup="active" answers the
  // actpass of the offer. The data content has no description and no senders; its port 5000 sits
  // in an sctpmap within the transport.
  const QString expected = QStringLiteral(
      "<iq to=\"room@conference.m.org/focus\" type=\"set\">"
      "<jingle xmlns=\"urn:xmpp:jingle:1\" action=\"session-accept\" "
      "initiator=\"room@conference.m.org/focus\" "
      "responder=\"me@m.org/r1\" sid=\"s1\">"
      "<group xmlns=\"urn:xmpp:jingle:apps:grouping:0\" semantics=\"BUNDLE\">"
      "<content name=\"audio\"/><content name=\"video\"/><content name=\"data\"/></group>"
      "<content creator=\"responder\" name=\"audio\" senders=\"both\">"
      "<description xmlns=\"urn:xmpp:jingle:apps:rtp:1\" media=\"audio\">"
      "<payload-type id=\"111\" name=\"opus\" clockrate=\"48000\" channels=\"2\">"
      "<parameter name=\"minptime\" value=\"10\"/><parameter name=\"useinbandfec\" value=\"1\"/>"
      "<rtcp-fb xmlns=\"urn:xmpp:jingle:apps:rtp:rtcp-fb:0\" type=\"transport-cc\"/></payload-type>"
      "<source xmlns=\"urn:xmpp:jingle:apps:rtp:ssma:0\" name=\"0a1b2c3d-a0\" ssrc=\"1111\">"
      "<parameter name=\"msid\" value=\"0a1b2c3d-audio-0-1 0a1b2c3d-a0\"/></source><rtcp-mux/>"
      "<rtp-hdrext xmlns=\"urn:xmpp:jingle:apps:rtp:rtp-hdrext:0\" id=\"1\" "
      "uri=\"urn:ietf:params:rtp-hdrext:ssrc-audio-level\"/>"
      "</description>"
      "<transport xmlns=\"urn:xmpp:jingle:transports:ice-udp:1\" ufrag=\"myuf\" pwd=\"mypw\">"
      "<fingerprint xmlns=\"urn:xmpp:jingle:apps:dtls:0\" hash=\"sha-256\" "
      "setup=\"active\">11:22:33</fingerprint>"
      "</transport></content>"
      "<content creator=\"responder\" name=\"video\" senders=\"both\">"
      "<description xmlns=\"urn:xmpp:jingle:apps:rtp:1\" media=\"video\">"
      "<payload-type id=\"96\" name=\"rtx\" clockrate=\"90000\" channels=\"1\"><parameter "
      "name=\"apt\" value=\"112\"/></payload-type>"
      "<payload-type id=\"100\" name=\"VP8\" clockrate=\"90000\" channels=\"1\">"
      "<rtcp-fb xmlns=\"urn:xmpp:jingle:apps:rtp:rtcp-fb:0\" type=\"nack\"/>"
      "<rtcp-fb xmlns=\"urn:xmpp:jingle:apps:rtp:rtcp-fb:0\" type=\"nack\" subtype=\"pli\"/>"
      "<rtcp-fb xmlns=\"urn:xmpp:jingle:apps:rtp:rtcp-fb:0\" type=\"ccm\" "
      "subtype=\"fir\"/></payload-type>"
      "<payload-type id=\"101\" name=\"rtx\" clockrate=\"90000\" channels=\"1\"><parameter "
      "name=\"apt\" value=\"100\"/></payload-type>"
      "<source xmlns=\"urn:xmpp:jingle:apps:rtp:ssma:0\" name=\"0a1b2c3d-v0\" ssrc=\"2222\" "
      "videoType=\"camera\">"
      "<parameter name=\"msid\" value=\"0a1b2c3d-video-0-1 0a1b2c3d-v0\"/></source><rtcp-mux/>"
      "<rtp-hdrext xmlns=\"urn:xmpp:jingle:apps:rtp:rtp-hdrext:0\" id=\"5\" "
      "uri=\"http://www.ietf.org/id/draft-holmer-rmcat-transport-wide-cc-extensions-01\"/>"
      "</description>"
      "<transport xmlns=\"urn:xmpp:jingle:transports:ice-udp:1\" ufrag=\"myuf\" pwd=\"mypw\">"
      "<fingerprint xmlns=\"urn:xmpp:jingle:apps:dtls:0\" hash=\"sha-256\" "
      "setup=\"active\">11:22:33</fingerprint>"
      "</transport></content>"
      "<content creator=\"responder\" name=\"data\">"
      "<transport xmlns=\"urn:xmpp:jingle:transports:ice-udp:1\" ufrag=\"myuf\" pwd=\"mypw\">"
      "<sctpmap xmlns=\"urn:xmpp:jingle:transports:dtls-sctp:1\" number=\"5000\" "
      "protocol=\"webrtc-datachannel\" streams=\"1024\"/>"
      "<fingerprint xmlns=\"urn:xmpp:jingle:apps:dtls:0\" hash=\"sha-256\" "
      "setup=\"active\">11:22:33</fingerprint>"
      "</transport></content></jingle></iq>");
  const Xml accept = acceptStanza(contents, p, a);
  EXPECT_EQ(accept.str(), expected);
  // The answer above does contain a candidate line, so this fails if one is carried over into the
  // accept.
  EXPECT_FALSE(accept.str().contains(QLatin1String("candidate")));

  // Round trip: the accept read back as an offer gives the same media lines.
  Xml back;
  ASSERT_TRUE(Xml::parse(accept.str().toUtf8(), back));
  // The accept is an iq with the jingle element inside it, and the parser takes the jingle
  // element, hence the step down to the child.
  const auto again = parseOffer(*back.child(QStringLiteral("jingle")));
  ASSERT_TRUE(again.has_value());
  ASSERT_EQ(again->size(), 3u);
  EXPECT_EQ((*again)[0].payloadTypes[0].parameters, QStringLiteral("minptime=10;useinbandfec=1"));
  // Index 1 of the video content is payload 100, after 96, with the three feedback entries nack,
  // nack pli and ccm fir.
  EXPECT_EQ((*again)[1].payloadTypes[1].feedback, contents[1].payloadTypes[1].feedback);
}

TEST(JitsiJingle, ParametersWithoutNameAreLeftOut) {
  JingleContent c;
  c.name = QStringLiteral("audio");
  PayloadType pt;
  pt.id = 1;
  pt.name = QStringLiteral("opus");
  // Split at the semicolons, "novalue" has no equals sign and leaves nothing behind, " a = b " is
  // trimmed on both sides of the sign, the empty piece adds nothing between a and c, and "c="
  // stays with an empty value.
  pt.parameters = QStringLiteral("novalue;=x; a = b ;;c=");
  c.payloadTypes.push_back(pt);
  // Default-built parameters and credentials are enough, as just the payload's parameters are
  // looked at.
  const QString s = acceptStanza({c}, {}, {}).str();
  EXPECT_TRUE(s.contains(QLatin1String(
      "<parameter name=\"a\" value=\"b\"/><parameter name=\"c\" value=\"\"/></payload-type>")))
      << s.toStdString();
  EXPECT_FALSE(s.contains(QLatin1String("novalue")));
}

}  // namespace
}  // namespace brv::jitsi
