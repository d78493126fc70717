#include <gtest/gtest.h>

#include "app/store.h"

#include <nlohmann/json.hpp>

#include "meetings/jitsi/meeting_service.h"
#include "meetings/jitsi/xmpp.h"
#include "standins.h"

namespace brv::jitsi {
namespace {

TEST(JitsiMeetingSetup, JsonAndStatusTexts) {
  MeetingSetup s;
  s.link = "https://meet.brv.test/room";
  s.kbps = 900;
  MeetingSetup back;
  // from_json is called directly so that it fills an existing object, which lets the next case
  // show that a value already there is kept.
  from_json(nlohmann::json(s), back);
  EXPECT_EQ(nlohmann::json(back), nlohmann::json(s));
  MeetingSetup odd;
  odd.name = "kept";
  from_json(nlohmann::json::array(), odd);  // not an object: unchanged
  EXPECT_EQ(odd.name, "kept");
  // 99999 is cut to the upper limit of 4000. A wrong-typed field takes the default and not the
  // earlier value, so "kept" gives way to "Brivane"; the text "yes" is no boolean, and direct ends
  // up true.
  from_json(nlohmann::json{{"kbps", 99999}, {"name", 5}, {"direct", "yes"}}, odd);
  EXPECT_EQ(odd.kbps, 4000);
  EXPECT_EQ(odd.name, "Brivane");  // wrong-typed counts as missing
  EXPECT_TRUE(odd.direct);

  // An error is not shown while connected, is put in brackets while reconnecting, follows "Error:
  // " after a failure, and stands alone when idle. Without an error, idle reads "Not connected".
  struct Case {
    const char* state;
    const char* error;
    const char* text;
  } cases[] = {
      {"connected", "x", "Connected"},       {"joining", "", "Connecting…"},
      {"reconnecting", "", "Reconnecting…"}, {"reconnecting", "lost", "Reconnecting… (lost)"},
      {"failed", "bad", "Error: bad"},       {"idle", "Disconnected", "Disconnected"},
      {"idle", "", "Not connected"},
  };
  for (const Case& c : cases) {
    Status st;
    st.state = QString::fromUtf8(c.state);
    st.error = QString::fromUtf8(c.error);
    EXPECT_EQ(statusText(st), QString::fromUtf8(c.text)) << c.state;
  }
}

// One trust file for both stand-ins, the meeting's names sent to them on
// loopback, and a config.js that names the signalling server.
void meetOnLoopback(test::HttpsStandin& web, test::Standin& xmpp) {
  // An ASSERT_ leaves just this function, so callers wrap the call in ASSERT_NO_FATAL_FAILURE to
  // stop as well.
  ASSERT_GT(web.port(), 0);
  ASSERT_GT(xmpp.port(), 0);
  // BRV_TEST_CA names a single file, and PEM certificates may follow one another in a file, so
  // both authorities are written into one.
  QFile both(web.dir() + "/both.pem");
  ASSERT_TRUE(both.open(QIODevice::WriteOnly));
  for (const QString& ca : {web.ca(), xmpp.ca()}) {
    QFile f(ca);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    both.write(f.readAll());
  }
  // Closing writes out what is still buffered before the path is handed on.
  both.close();
  qputenv("BRV_TEST_CA", both.fileName().toLocal8Bit());
  qputenv("BRV_TEST_HOSTS", QStringLiteral("meet.brv.test=127.0.0.1:%1,ws.brv.test=127.0.0.1:%2")
                                .arg(web.port())
                                .arg(xmpp.port())
                                .toLocal8Bit());
  web.config(
      "var config = {\n  hosts: {\n    domain: 'meet.brv.test',\n    muc: "
      "'conference.meet.brv.test',\n"
      "  },\n  websocket: 'wss://ws.brv.test/xmpp-websocket',\n};\n");
}

TEST(JitsiMeetingService, JoinsThroughConfigJsAndLeaves) {
  if (!test::haveWebsockets()) GTEST_SKIP() << "python3-websockets is not installed";
  test::HttpsStandin web;
  test::Standin xmpp(QStringLiteral("normal"));
  ASSERT_NO_FATAL_FAILURE(meetOnLoopback(web, xmpp));

  MeetingService service;
  MeetingSetup setup;
  setup.link = "https://meet.brv.test/Room";
  setup.name = "Studio";
  service.joinMeeting(setup);
  // These values are set by the time joinMeeting returns, so no wait is needed. The meeting name
  // keeps the case of the link.
  EXPECT_EQ(service.status().state, QStringLiteral("joining"));
  EXPECT_EQ(service.status().meeting, QStringLiteral("Room"));
  EXPECT_FALSE(service.status().ktalk);
  // Stops the test if the two participants do not arrive, since both are indexed below.
  ASSERT_TRUE(brv::test::waitFor([&] { return service.participants().size() == 2; }, 30000))
      << service.status().text.toStdString();
  EXPECT_EQ(service.participants()[0].name, "Anna");
  EXPECT_FALSE(service.participants()[0].muted);
  EXPECT_FALSE(service.participants()[0].camera);
  EXPECT_EQ(service.participants()[1].name, "Bob");
  EXPECT_TRUE(service.participants()[1].camera);
  EXPECT_TRUE(service.participants()[1].sharing);
  EXPECT_TRUE(xmpp.waitFor(
      QStringLiteral("<nick xmlns=\"http://jabber.org/protocol/nick\">Studio</nick>")));
  // The same link again while joining changes nothing.
  const std::uint64_t before = service.version();
  service.joinMeeting(setup);
  EXPECT_EQ(service.version(), before);

  service.muteSelf(true);
  EXPECT_TRUE(service.status().mutedSelf);
  service.leaveMeeting();
  // The status and the participant list change within leaveMeeting; the closing of the socket is
  // seen later and is waited for.
  EXPECT_EQ(service.status().state, QStringLiteral("idle"));
  EXPECT_EQ(service.status().text, QStringLiteral("Disconnected"));
  EXPECT_TRUE(service.participants().empty());
  ASSERT_TRUE(xmpp.waitFor(QStringLiteral("closed")));
  // Counted after the socket has closed, when nothing more can arrive, so a second farewell would
  // show.
  EXPECT_EQ(xmpp.count(QStringLiteral("type=\"unavailable\"")), 1)
      << xmpp.lines().join(QLatin1Char('\n')).toStdString();
}

// A remote caller's meeting connects through the application's connector:
// with neither server of the meeting listed in the settings (they stand in
// for this machine's services) nothing reaches them; with the config
// server listed alone, the signalling socket is refused; with both, the
// meeting joins as the operator's does.
TEST(JitsiMeetingService, ARemoteCallersMeetingConnectsOnlyWhereTheRuleAllows) {
  if (!test::haveWebsockets()) GTEST_SKIP() << "python3-websockets is not installed";
  test::HttpsStandin web;
  test::Standin xmpp(QStringLiteral("normal"));
  ASSERT_NO_FATAL_FAILURE(meetOnLoopback(web, xmpp));
  const std::string webAt = "127.0.0.1:" + std::to_string(web.port());
  const std::string wsAt = "127.0.0.1:" + std::to_string(xmpp.port());
  // A reference into the live settings: each assignment below changes the list for the join that
  // follows it.
  std::vector<std::string>& listed = Store::get().settings.web.localAddresses;

  MeetingService service;
  MeetingSetup setup;
  setup.link = "https://meet.brv.test/Room";
  setup.remote = true;
  listed = {};
  service.joinMeeting(setup);
  ASSERT_TRUE(brv::test::waitFor([&] { return service.status().state == QStringLiteral("failed"); },
                                 30000));
  EXPECT_TRUE(service.status().text.contains(QStringLiteral("cannot be reached")))
      << service.status().text.toStdString();
  // The failure alone would not show where it came from; the empty log shows that no request got
  // through to the server.
  EXPECT_TRUE(web.lines().filter(QStringLiteral("http ")).isEmpty())
      << web.lines().join('\n').toStdString();

  listed = {webAt};
  service.joinMeeting(setup);
  EXPECT_TRUE(brv::test::waitFor(
      [&] { return !web.lines().filter(QStringLiteral("config.js")).isEmpty(); }, 30000));
  // The state is "reconnecting" here and not "failed" as before: config.js was fetched, and it is
  // the socket that does not connect.
  ASSERT_TRUE(brv::test::waitFor(
      [&] { return service.status().state == QStringLiteral("reconnecting"); }, 30000))
      << service.status().text.toStdString();
  // No message was received on the signalling side, although the service had learned its address
  // from config.js.
  EXPECT_TRUE(xmpp.lines().filter(QStringLiteral("recv")).isEmpty())
      << xmpp.lines().join('\n').toStdString();

  listed = {webAt, wsAt};
  service.joinMeeting(setup);
  EXPECT_TRUE(brv::test::waitFor([&] { return service.participants().size() == 2; }, 30000))
      << service.status().text.toStdString();
  service.leaveMeeting();
  listed = {};
}

TEST(JitsiMeetingService, FirstJoinFailureAndBadLink) {
  if (!QFileInfo::exists("/usr/bin/python3")) GTEST_SKIP();
  test::HttpsStandin web;
  ASSERT_GT(web.port(), 0);
  web.config("not a config", 404);
  MeetingService service;
  MeetingSetup setup;
  setup.link = "https://meet.brv.test/room";
  service.joinMeeting(setup);
  ASSERT_TRUE(brv::test::waitFor([&] { return service.status().state == QStringLiteral("failed"); },
                                 30000));
  EXPECT_EQ(service.status().text,
            QStringLiteral("Error: meet.brv.test is not a Jitsi Meet server (no config.js)"));
  // A first join that fails is given up: the service no longer wants the meeting.
  EXPECT_FALSE(service.wanted());
  setup.link = "not a link";
  service.joinMeeting(setup);
  // A link that does not parse is reported without a wait, with the same text as a link that is
  // not set, and replaces the earlier error.
  EXPECT_EQ(service.status().text,
            QStringLiteral("Error: The meeting link is not set (Jitsi Setup)"));
}

}  // namespace
}  // namespace brv::jitsi
