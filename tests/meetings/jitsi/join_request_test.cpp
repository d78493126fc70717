#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "app/bounded_network.h"
#include "endless_https.h"
#include "meetings/jitsi/join_request.h"
#include "slow_consumer.h"
#include "standins.h"
#include "test_support.h"

namespace brv::jitsi {
namespace {

using test::HttpsStandin;

// An empty error means success, so done is needed to tell a successful join from a callback that
// has not run.
struct Outcome {
  bool done = false;
  JoinInfo info;
  QString error;
};

Outcome join(BoundedNetworkAccess& nam, const QString& link, const QString& name = {}) {
  Outcome out;
  QObject context;
  requestJoin(nam, link, name, &context, [&](JoinInfo i, QString e) {
    out.done = true;
    out.info = std::move(i);
    out.error = std::move(e);
  });
  // The wait is bounded, so a callback that does not come shows as done == false instead of
  // hanging the test.
  brv::test::waitFor([&] { return out.done; }, 30000);
  return out;
}

TEST(JitsiJoinRequest, JitsiMeetConfigAndFailures) {
  if (!QFileInfo::exists("/usr/bin/python3")) GTEST_SKIP();
  HttpsStandin server;
  ASSERT_GT(server.port(), 0);
  BoundedNetworkAccess nam;
  Outcome bad = join(nam, QStringLiteral("javascript:alert(1)"));
  EXPECT_TRUE(bad.done);  // at once
  EXPECT_EQ(bad.error, QStringLiteral("This is not a meeting link (https://<server>/<room>)"));

  server.config(
      "var config = {\n  hosts: {\n    domain: 'meet.brv.test',\n    muc: "
      "'conference.meet.brv.test',\n  },\n"
      "  websocket: 'wss://meet.brv.test/xmpp-websocket',\n};\n");
  Outcome ok = join(nam, QStringLiteral("https://meet.brv.test/MyRoom"));
  ASSERT_TRUE(ok.done);
  EXPECT_EQ(ok.error, QString());
  // The room of the link is put in lower case for the query, MyRoom becoming myroom. The config
  // names no focus, so the focus is "focus." in front of the configured domain.
  EXPECT_EQ(ok.info.url.toString(),
            QStringLiteral("wss://meet.brv.test/xmpp-websocket?room=myroom"));
  EXPECT_EQ(ok.info.focus, QStringLiteral("focus.meet.brv.test"));

  // Four ways to have no usable config.js, all with the same error. "hosts: {}" would do as a
  // config, so the 404 alone decides the second case. The third starts with the same nine
  // characters but is 19 bytes over kMaxConfigBytes. The last combines bytes that are not UTF-8
  // with a 500.
  struct Case {
    QByteArray body;
    int status;
  } cases[] = {
      {"nothing here", 200},
      {"hosts: {}", 404},
      {"hosts: {}" + QByteArray(kMaxConfigBytes + 10, ' '), 200},
      {QByteArray("\xff\xfe hosts", 8), 500},
  };
  for (const Case& c : cases) {
    server.config(c.body, c.status);
    // The link has no scheme here and is still accepted; the message names its host.
    const Outcome o = join(nam, QStringLiteral("meet.brv.test/room"));
    EXPECT_EQ(o.error, QStringLiteral("meet.brv.test is not a Jitsi Meet server (no config.js)"))
        << c.status;
    EXPECT_TRUE(o.info.host.isEmpty());
  }
  // A mapping to an address off this machine is not honoured.
  const Outcome far = join(nam, QStringLiteral("https://far.brv.test/room"));
  // Just the start of the message is compared, since the rest gives the reason for the network
  // failure.
  EXPECT_TRUE(far.error.startsWith(QLatin1String("far.brv.test cannot be reached: ")))
      << far.error.toStdString();
  EXPECT_TRUE(far.info.host.isEmpty());
}

TEST(JitsiJoinRequest, KonturTalkGuestSession) {
  if (!QFileInfo::exists("/usr/bin/python3")) GTEST_SKIP();
  HttpsStandin server;
  ASSERT_GT(server.port(), 0);
  BoundedNetworkAccess nam;
  const Outcome ok = join(nam, QStringLiteral("https://SPACE.ktalk.brv.test/open"));
  ASSERT_TRUE(ok.done);
  EXPECT_EQ(ok.error, QString());
  EXPECT_TRUE(ok.info.ktalk);
  EXPECT_EQ(ok.info.conference, QStringLiteral("conf-1"));
  EXPECT_EQ(ok.info.anonymousId, QStringLiteral("anon-7"));
  EXPECT_EQ(ok.info.muc, QStringLiteral("muc.") + konturSettings().xmppDomain);
  // The conference name comes from the server's answer, conf-1, and not from the "open" in the
  // link. The slash of the token tok/1 has to be escaped in the query as %2F, while the
  // Authorization value checked below carries it as it is.
  EXPECT_EQ(
      ok.info.url.toString(QUrl::FullyEncoded),
      QStringLiteral(
          "wss://space.ktalk.brv.test/jitsi/xmpp-websocket?room=conf-1&sessionToken=tok%2F1"));
  // The stand-in writes its request log as it answers: wait for both lines.
  ASSERT_TRUE(brv::test::waitFor([&] { return server.lines().size() >= 2; }, 30000));
  const QStringList lines = server.lines();
  // The POST goes out before there is a session, hence None in place of an authorization. The line
  // is compared at its start and its end because the secret between them is not a fixed text.
  // Without a name from the caller, the name sent is "Brivane".
  EXPECT_TRUE(lines[0].startsWith(
      QStringLiteral("http POST /api/authorize/session None {\"anonymousSecret\":\"")));
  EXPECT_TRUE(
      lines[0].endsWith(QStringLiteral("\",\"consentOnCreate\":true,\"name\":\"Brivane\"}")));
  EXPECT_EQ(lines[1], QStringLiteral("http GET /api/rooms/open Session tok/1"));

  // A closed room and the answers 401 and 403 share one text, 404 has its own, and the other
  // status is quoted by number. An empty error means that the join must succeed.
  struct Case {
    const char* room;
    const char* error;
  } cases[] = {
      {"closed", "This Kontur Talk room does not let guests in (it needs a login)"},
      {"r401", "This Kontur Talk room does not let guests in (it needs a login)"},
      {"r403", "This Kontur Talk room does not let guests in (it needs a login)"},
      {"r404", "There is no such Kontur Talk room (check the link)"},
      {"r500", "Kontur Talk did not open the room (500)"},
      {"r500c", ""},
  };
  for (const Case& c : cases) {
    const Outcome o =
        join(nam, QStringLiteral("https://space.ktalk.brv.test/") + QLatin1String(c.room), "Cam 1");
    ASSERT_TRUE(o.done) << c.room;
    EXPECT_EQ(o.error, QString::fromUtf8(c.error)) << c.room;
  }
  // One guest secret per process; the name is sent as typed.
  const QString secret =
      QStringLiteral("\"anonymousSecret\":\"") + guestSecret() + QLatin1Char('"');
  const auto postCount = [&] {
    return server.lines().filter(QRegularExpression(QStringLiteral("^http POST"))).size();
  };
  // Seven is the first join plus the six cases, each with one POST. Waiting for at least seven
  // lets the log catch up, and the exact count below then shows a POST too many.
  ASSERT_TRUE(brv::test::waitFor([&] { return postCount() >= 7; }, 30000)) << postCount();
  int posts = 0;
  for (const QString& l : server.lines())
    if (l.startsWith(QLatin1String("http POST"))) {
      ++posts;
      EXPECT_TRUE(l.contains(secret)) << l.toStdString();
    }
  EXPECT_EQ(posts, 7);
  EXPECT_TRUE(server.lines().join('\n').contains(QLatin1String("\"name\":\"Cam 1\"")));
}

}  // namespace
}  // namespace brv::jitsi

namespace brv::jitsi {
namespace {

// A server that answers with 200 and a body without end, as a Jitsi Meet
// server's config.js, as Kontur Talk's guest session and, once the session
// is open, as its room: the join fails at the bound of the endless answer,
// and however slowly this thread takes what arrives, the client holds no
// more than the bound and two chunks.
TEST(JitsiJoinRequest, AnEndlessAnswerEndsTheJoinAtItsBound) {
  if (!QFileInfo::exists("/usr/bin/python3")) GTEST_SKIP();
  // Makes space.ktalk.brv.test count as a host of this service. The settings object is shared by
  // the process, so the value stays after the test.
  konturSettings().serviceDomain = QStringLiteral("ktalk.brv.test");
  BoundedNetworkAccess nam;
  const double before = brv::test::residentMiB();
  struct Case {
    const char* link;
    const char* endless;  // the request answered without end
    const char* error;
  };
  const auto check = [&nam](brv::test::EndlessHttps& server, const Case& c) {
    SCOPED_TRACE(c.link);
    ASSERT_GT(server.port(), 0);
    // One server serves several checks, so the count is taken before the join and the wait below
    // looks for one more ended answer.
    const int ended = server.ended();
    // Discards the mark left by earlier joins, so that the reading at the end belongs to this
    // join.
    takeMostHeldByBoundedReplies();
    Outcome o;
    {
      // The inner scope ends the slow consumer as soon as the join is over, before the checks that
      // wait.
      brv::test::SlowConsumer loaded;
      o = join(nam, QString::fromUtf8(c.link));
    }
    ASSERT_TRUE(o.done);
    EXPECT_TRUE(o.error.startsWith(QString::fromUtf8(c.error))) << o.error.toStdString();
    EXPECT_TRUE(o.info.host.isEmpty());
    EXPECT_TRUE(brv::test::waitFor([&] { return server.ended() > ended; }, 30000));
    // The last request logged must be the endless one: the join did not go on to another request
    // after it.
    EXPECT_TRUE(server.lines().last().startsWith(QStringLiteral("request ") + c.endless))
        << server.lines().join(' ').toStdString();
    EXPECT_LE(takeMostHeldByBoundedReplies(), kMaxAnswerBytes + 2 * kReadChunkBytes);
  };
  {
    brv::test::EndlessHttps server({"meet.brv.test", "space.ktalk.brv.test"});
    check(server, {"https://meet.brv.test/room", "GET /config.js",
                   "meet.brv.test is not a Jitsi Meet server (no config.js)"});
    check(server, {"https://space.ktalk.brv.test/open", "POST /api/authorize/session",
                   "Kontur Talk cannot be reached: the answer is larger"});
  }
  {
    // This server gives the session request a proper answer, so the join gets as far as the room
    // request and meets the endless body there.
    brv::test::EndlessHttps server(
        {"space.ktalk.brv.test"},
        {{"/api/authorize/session", QStringLiteral(R"({"token":"tok","anonymousId":"anon"})")}});
    check(server, {"https://space.ktalk.brv.test/open", "GET /api/rooms/open",
                   "Kontur Talk cannot be reached: the answer is larger"});
  }
  EXPECT_TRUE(brv::test::residentGrowthBelow(before, 64));
}

}  // namespace
}  // namespace brv::jitsi
