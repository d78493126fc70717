/*
 * Drives a Jitsi session against a scripted XMPP server on loopback and checks both ends: the
 * stanzas the server printed and the state the session reports. A fake media side records what it
 * was started with and gives a fixed answer through the event loop, after which the session sends
 * its session-accept. The tests cover a full join and leave, the text of scripted failures, offers
 * that must be declined, and bridge messages played straight into the media callbacks. Where there
 * is a server, the session is declared last, because its callbacks point into the objects before
 * it.
 */
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QTemporaryDir>

#include "meetings/jitsi/join_request.h"
#include "meetings/jitsi/session.h"
#include "meetings/jitsi/xmpp.h"
#include "standins.h"
#include "test_support.h"

namespace brv::jitsi {
namespace {

using test::haveWebsockets;
using test::Standin;

// A media side that answers at once, standing in for the peer connection.
class FakePeer : public MediaPeer {
 public:
  // The three pointers are borrowed from the test and must outlive the peer, which the session
  // owns. Only seen is required; a null keep or log just turns that recording off.
  explicit FakePeer(MediaStart* seen, MediaCallbacks* keep = nullptr,
                    std::vector<std::string>* log = nullptr)
      : seen_(seen), keep_(keep), log_(log) {}
  void start(const MediaStart& s, MediaCallbacks cb) override {
    *seen_ = s;
    if (keep_) *keep_ = cb;
    // The answer is queued instead of called here, so start returns before the session hears it,
    // and it arrives only while the test runs the event loop. The lambda holds its own copy of
    // cb.answer because cb ends with this call.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [answer = cb.answer] {
          answer(QStringLiteral(
              "v=0\r\na=ice-ufrag:myuf\r\na=ice-pwd:mypw\r\na=fingerprint:sha-256 AA:BB\r\n"));
        },
        Qt::QueuedConnection);
  }
  std::uint32_t audioSsrc() const override { return 1111; }
  // This number comes back in the session-accept, where the join test looks for it as ssrc="2222".
  std::uint32_t videoSsrc() const override { return 2222; }
  // Returning true tells the session that the text was taken, and the log keeps it in order with
  // the map calls.
  bool sendBridge(const std::string& text) override {
    if (log_) log_->push_back("send " + text);
    return true;
  }
  void close() override {}
  void mapVideo(std::uint32_t ssrc, std::uint32_t rtx, const std::string& endpoint, bool desktop,
                const std::string& source) override {
    if (log_)
      log_->push_back("video " + std::to_string(ssrc) + " " + std::to_string(rtx) + " " + endpoint +
                      " " + (desktop ? "desktop " : "camera ") + source);
  }
  void mapAudio(std::uint32_t ssrc, const std::string& endpoint) override {
    if (log_) log_->push_back("audio " + std::to_string(ssrc) + " " + endpoint);
  }
  // The name ends in -v7, which no presence or bridge text in these tests uses. When it turns up
  // in the constraints, it can only have come from here.
  std::map<std::string, std::vector<std::string>> shareSources() const override {
    return {{"efgh5678", {"efgh5678-v7"}}};
  }

 private:
  MediaStart* seen_;
  MediaCallbacks* keep_;
  std::vector<std::string>* log_;
};

// Keeps every state change with its text, in order. The callbacks capture this, so a Recorder must
// stay in place and outlive the session it was given to.
struct Recorder {
  std::vector<std::pair<std::string, std::string>> states;
  int participantCalls = 0;
  Jitsi::Events events() {
    return {[this](const std::string& s, const std::string& t) { states.emplace_back(s, t); },
            [this] { ++participantCalls; },
            {}};
  }
  std::string last() const { return states.empty() ? "" : states.back().first; }
  std::string lastText() const { return states.empty() ? "" : states.back().second; }
};

// Has to be a macro: GTEST_SKIP returns from the function it stands in, so inside a helper it
// would leave only the helper and the test would run on.
#define NEED_STANDIN() \
  if (!haveWebsockets()) GTEST_SKIP() << "python3-websockets is not installed"

TEST(JitsiSession, JoinsTheRoomAcceptsTheOfferAndLeavesOnce) {
  NEED_STANDIN();
  Standin server(QStringLiteral("normal"));
  ASSERT_GT(server.port(), 0);
  Recorder rec;
  MediaStart seen;
  Jitsi session(rec.events());
  session.setMediaFactory([&seen] { return std::make_unique<FakePeer>(&seen); });
  session.join(server.info(), "", true, true);
  // Checked before the event loop has run again, so join itself must report this state.
  EXPECT_EQ(rec.last(), "connecting");
  // Waiting for the accept means the bind, the room join and the offer are done, so most counts
  // below can be read without waiting.
  ASSERT_TRUE(server.waitFor(QStringLiteral("session-accept")));
  EXPECT_TRUE(server.waitFor(QStringLiteral("origin https://meet.brv.test protocol xmpp")));
  // The bound local part abcdef0123 gives the nick abcdef01.
  EXPECT_EQ(session.nick(), QStringLiteral("abcdef01"));
  EXPECT_EQ(server.count(QStringLiteral(
                "<auth xmlns=\"urn:ietf:params:xml:ns:xmpp-sasl\" mechanism=\"ANONYMOUS\"/>")),
            1);
  EXPECT_EQ(
      server.count(QStringLiteral("<iq type=\"set\" id=\"brv1\" xmlns=\"jabber:client\"><bind "
                                  "xmlns=\"urn:ietf:params:xml:ns:xmpp-bind\"/></iq>")),
      1);
  EXPECT_EQ(server.count(QStringLiteral("room=\"room@conference.meet.brv.test\"")), 1);
  EXPECT_EQ(server.count(
                QStringLiteral("<nick xmlns=\"http://jabber.org/protocol/nick\">Brivane</nick>")),
            1);
  EXPECT_EQ(server.count(QStringLiteral("<stats-id>Brivane-abc</stats-id>")), 1);
  // The server's ping and the Jingle iq are acknowledged.
  EXPECT_TRUE(server.waitFor(QStringLiteral("id=\"p1\" to=\"meet.brv.test\" type=\"result\"")));
  EXPECT_EQ(server.count(QStringLiteral(
                "id=\"j1\" to=\"room@conference.meet.brv.test/focus\" type=\"result\"")),
            1);
  // Discovery names the node and the 17 features; other requests get the
  // cancel error; an unsolicited result and a message get nothing.
  const QString disco = server.lines().filter(QStringLiteral("id=\"d1\"")).value(0);
  EXPECT_TRUE(disco.contains(
      QLatin1String("<query xmlns=\"http://jabber.org/protocol/disco#info\" node=\"N\"><identity "
                    "category=\"client\" name=\"jitsi-meet\" type=\"web\"/>")))
      << disco.toStdString();
  EXPECT_EQ(disco.count(QLatin1String("<feature var=")), 17);
  EXPECT_EQ(server.count(QStringLiteral(
                "<iq xmlns=\"jabber:client\" id=\"u1\" to=\"room@conference.meet.brv.test/focus\" "
                "type=\"error\"><error type=\"cancel\"><service-unavailable "
                "xmlns=\"urn:ietf:params:xml:ns:xmpp-stanzas\"/></error></iq>")),
            1);
  EXPECT_EQ(server.count(QStringLiteral("nobody")), 0);
  EXPECT_EQ(server.count(QStringLiteral("responder=\"abcdef0123@meet.brv.test/r1\" sid=\"s1\"")),
            1);
  EXPECT_EQ(server.count(QStringLiteral("ssrc=\"2222\" videoType=\"camera\"")), 1);
  EXPECT_FALSE(server.lines().join('\n').contains(QLatin1String("<candidate")));
  EXPECT_TRUE(seen.offerSdp.startsWith(QLatin1String("v=0\r\n")));
  EXPECT_EQ(seen.opusPayload, 111);
  EXPECT_EQ(seen.vp8Payload, 100);
  EXPECT_EQ(seen.twccId, 5u);
  EXPECT_EQ(session.videoCodecs().codecs.at(100), "vp8");

  // Participants from presence: Anna (audio only), then Bob left again.
  ASSERT_TRUE(brv::test::waitFor([&] { return session.participants().size() == 1; }));
  const Jitsi::Participant& anna = session.participants()[0];
  EXPECT_EQ(anna.id, "abcd1234");
  EXPECT_EQ(anna.name, "Anna");
  EXPECT_TRUE(anna.audio);
  EXPECT_FALSE(anna.video);
  // In both lines the second argument is the opposite of the expected result, so the answer must
  // come from what presence said about the source.
  EXPECT_FALSE(session.isDesktop("abcd1234-v0", true));
  EXPECT_TRUE(session.isDesktop("efgh5678-v1", false));  // kept after Bob left
  // Anna coming, Bob coming and Bob leaving make three calls; more are allowed.
  EXPECT_GE(rec.participantCalls, 3);
  EXPECT_EQ(session.state(), "connecting");  // "connected" comes from the media side

  session.leave();
  EXPECT_EQ(session.state(), "idle");
  EXPECT_EQ(rec.states.size(), 1u);  // leave reports nothing
  ASSERT_TRUE(server.waitFor(QStringLiteral("closed")));
  // One such stanza in all, and the next check shows that it went to the session's own address in
  // the room.
  EXPECT_EQ(server.count(QStringLiteral("type=\"unavailable\"")), 1);
  EXPECT_EQ(server.count(QStringLiteral(
                "to=\"room@conference.meet.brv.test/abcdef01\" type=\"unavailable\"")),
            1);
  EXPECT_EQ(server.count(QStringLiteral("<close xmlns=\"urn:ietf:params:xml:ns:xmpp-framing\"/>")),
            1)
      << server.lines().join("\n").right(600).toStdString();
  EXPECT_TRUE(session.participants().empty());
}

// The mode is handed to the server script and picks how it misbehaves; the text is the whole
// message expected with the closed state.
struct FailureCase {
  const char* mode;
  const char* text;
};

// One stand-in per case, each its own test (and time-out).
class JitsiSessionFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(JitsiSessionFailure, ReportsItsText) {
  NEED_STANDIN();
  const FailureCase& c = GetParam();
  Standin server(QString::fromLatin1(c.mode));
  ASSERT_GT(server.port(), 0) << c.mode;
  Recorder rec;
  MediaStart seen;
  Jitsi session(rec.events());
  session.setMediaFactory([&seen] { return std::make_unique<FakePeer>(&seen); });
  session.join(server.info(), "Cam", true, false);
  // Every mode has to end in closed, whether the failure comes at login, in a stanza, in the offer
  // or after the answer.
  EXPECT_TRUE(brv::test::waitFor([&] { return rec.last() == "closed"; }, 30000)) << c.mode;
  EXPECT_EQ(rec.lastText(), c.text) << c.mode;
  EXPECT_EQ(session.state(), "closed");
  if (std::string(c.mode) == "crlf-offer") {
    // The offer is turned down before the media side is started, so the record is still as it was
    // constructed.
    EXPECT_TRUE(seen.offerSdp.isEmpty());  // no SDP was built
    EXPECT_TRUE(session.lastOffer().isEmpty());
  }
  session.fail("again");  // a second failure reports nothing
  // The two entries are connecting from join and closed from the scripted failure.
  EXPECT_EQ(rec.states.size(), 2u) << c.mode;
}

INSTANTIATE_TEST_SUITE_P(
    Modes, JitsiSessionFailure,
    ::testing::Values(
        FailureCase{"conference-error", "The server did not open the conference"},
        FailureCase{
            "sasl-failure",
            "The connection to the meeting was lost (the XMPP server refused the anonymous login)"},
        FailureCase{"no-jid",
                    "The connection to the meeting was lost (the XMPP server gave no address)"},
        FailureCase{
            "dtd",
            "The connection to the meeting was lost (the server sent an unacceptable stanza)"},
        FailureCase{
            "deep",
            "The connection to the meeting was lost (the server sent an unacceptable stanza)"},
        FailureCase{"crlf-offer", "The media offer is not understood"},
        FailureCase{"terminate", "The server ended the media session"},
        FailureCase{"refuse-accept", "The server refused Brivane's media answer"}),
    [](const ::testing::TestParamInfo<FailureCase>& info) {
      // Test names may hold only letters, digits and underscores, so "sasl-failure" becomes
      // "sasl_failure".
      std::string n = info.param.mode;
      for (char& ch : n)
        if (ch == '-') ch = '_';
      return n;
    });

// In both modes the session must acknowledge the iq, decline the offer and otherwise carry on: no
// media side is started, no session id is kept and the state stays connecting, so the real focus
// can still make its offer.
TEST(JitsiSession, JingleFromOthersThanTheFocus) {
  NEED_STANDIN();
  for (const char* mode : {"fake-focus", "p2p"}) {
    Standin server(QString::fromLatin1(mode));
    ASSERT_GT(server.port(), 0);
    Recorder rec;
    MediaStart seen;
    Jitsi session(rec.events());
    session.setMediaFactory([&seen] { return std::make_unique<FakePeer>(&seen); });
    session.join(server.info(), "", true, true);
    ASSERT_TRUE(server.waitFor(QStringLiteral("id=\"j1\""))) << mode;  // acknowledged
    EXPECT_TRUE(server.waitFor(QStringLiteral("action=\"session-terminate\"")))
        << mode;  // declined
    EXPECT_TRUE(server.lines().join('\n').contains(QLatin1String("<reason><decline/></reason>")));
    EXPECT_TRUE(seen.offerSdp.isEmpty()) << mode;
    EXPECT_TRUE(session.sid().isEmpty());
    EXPECT_EQ(server.count(QStringLiteral("session-accept")), 0);
    EXPECT_EQ(session.state(), "connecting");
    session.leave();
  }
}

// Here the test plays the bridge: FakePeer::start copies the session's callbacks into cb, the test
// calls them directly, and whatever the session does in return lands in log.
TEST(JitsiSession, BridgeMessagesThroughTheMediaSide) {
  NEED_STANDIN();
  Standin server(QStringLiteral("normal"));
  ASSERT_GT(server.port(), 0);
  Recorder rec;
  MediaStart seen;
  MediaCallbacks cb;
  std::vector<std::string> log;
  Jitsi session(rec.events());
  session.setMediaFactory([&] { return std::make_unique<FakePeer>(&seen, &cb, &log); });
  session.join(server.info(), "", true, true);
  ASSERT_TRUE(server.waitFor(QStringLiteral("session-accept")));
  // Filled by now, because the accept follows the fake's answer and that answer was queued in
  // start.
  ASSERT_TRUE(cb.bridgeText);
  // The checks below need abcd1234 in the list and its source type known from presence.
  ASSERT_TRUE(brv::test::waitFor([&] { return session.participants().size() == 1; }));
  log.clear();
  cb.bridgeOpen();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[1],
            "send "
            "{\"colibriClass\":\"SourceVideoTypeMessage\",\"sourceName\":\"abcdef01-v0\","
            "\"videoType\":\"camera\"}");
  log.clear();
  // The first entry is complete. The second has its SSRC as text and no rtx, so both reach
  // mapVideo as 0. The trailing 7 is no object and is passed over without spoiling the rest.
  cb.bridgeText(
      R"({"colibriClass":"VideoSourcesMap","mappedSources":[)"
      R"({"source":"abcd1234-v0","owner":"abcd1234","ssrc":10,"rtx":11,"videoType":"DESKTOP"},)"
      R"({"source":"efgh5678-v1","owner":"efgh5678","ssrc":"20"}, 7]})");
  cb.bridgeText(
      R"({"colibriClass":"AudioSourcesMap","mappedSources":[{"ssrc":30,"owner":"abcd1234"}]})");
  cb.bridgeText("not json");
  cb.bridgeText(
      R"({"colibriClass":"DominantSpeakerEndpointChangeEvent","dominantSpeakerEndpoint":"abcd1234"})");
  // The presence table says abcd1234-v0 is a camera, whatever the bridge says;
  // a text SSRC counts as missing.
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[0], "video 10 11 abcd1234 camera abcd1234-v0");
  EXPECT_EQ(log[1], "video 0 0 efgh5678 desktop efgh5678-v1");
  // The constraints stand between the video and audio lines, so they are sent while the video map
  // is handled. The text that is not JSON and the speaker change add no line, which leaves four.
  EXPECT_EQ(log[2].substr(0, 42), "send {\"colibriClass\":\"ReceiverVideoConstra");
  EXPECT_EQ(log[3], "audio 30 abcd1234");
  EXPECT_TRUE(session.participants()[0].speaking);
  EXPECT_EQ(session.dominantSpeaker(), "abcd1234");
  log.clear();
  // A plain endpoint id asks for that endpoint's camera and becomes abcd1234-v0 with 720. The
  // "#share" ending asks for its screen share, whose name is looked up in shareSources, giving
  // efgh5678-v7 with 1080.
  session.setWishes({{"abcd1234", 720}, {"efgh5678#share", 1080}});
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(
      log[0].find(
          R"("constraints":{"abcd1234-v0":{"maxHeight":720},"efgh5678-v7":{"maxHeight":1080}})"),
      std::string::npos)
      << log[0];
  session.setWishes({{"abcd1234", 720}, {"efgh5678#share", 1080}});  // equal wishes send nothing
  EXPECT_EQ(log.size(), 1u);
  session.leave();
  // The test's copy of the callbacks outlives leave, as a late message from a media side could,
  // and calling it must change nothing.
  cb.bridgeText(
      R"({"colibriClass":"DominantSpeakerEndpointChangeEvent","dominantSpeakerEndpoint":"x"})");
  EXPECT_EQ(session.dominantSpeaker(), "");  // a later generation drops it
}

TEST(JitsiSession, LongNickIsCut) {
  NEED_STANDIN();
  Standin server(QStringLiteral("long-nick"));
  Recorder rec;
  Jitsi session(rec.events());
  session.join(server.info(), "", false, false);
  ASSERT_TRUE(brv::test::waitFor([&] { return !session.participants().empty(); }));
  // Comparing the whole string checks the length too: exactly kMaxName letters are left of the
  // longer name.
  EXPECT_EQ(session.participants()[0].name, std::string(Jitsi::kMaxName, 'N'));
  // Without a media side the offer is read and kept; nothing is accepted.
  ASSERT_TRUE(brv::test::waitFor([&] { return !session.lastOffer().isEmpty(); }));
  EXPECT_EQ(session.contents().size(), 3u);
  session.leave();
}

// Both calls are made before any connection is opened and have to return quietly, leaving the
// client not ready.
TEST(JitsiSession, XmppWithoutServer) {
  Xmpp xmpp(nullptr);
  Xml iq(QStringLiteral("iq"));
  iq.set(QStringLiteral("xmlns"), QStringLiteral("own"));
  xmpp.request(iq, [](const Xml&) {});  // not open: nothing sent, no error
  xmpp.send(iq);
  EXPECT_FALSE(xmpp.ready());
}

}  // namespace
}  // namespace brv::jitsi
