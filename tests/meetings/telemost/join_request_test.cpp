#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

#include "app/bounded_network.h"
#include "endless_https.h"
#include "meetings/telemost/join_request.h"
#include "slow_consumer.h"
#include "telemost_standin.h"

namespace brv::telemost {
namespace {

using test::TelemostStandin;

// GTEST_SKIP returns from the function it stands in, so this has to be a macro used directly in
// the test body; inside a helper it would end just the helper.
#define NEED_TELEMOST_STANDIN() \
  if (!test::haveStandinPackages()) GTEST_SKIP() << "python3-aiohttp/aiortc are not installed"

struct JoinResult {
  bool done = false;
  JoinInfo info;
  QString error;
  bool waiting = false;
};

// The first time is how long the test waits, the second how long the join may take. The first must
// be the longer one for a stalled join to be reported.
JoinResult joinOnce(BoundedNetworkAccess& manager, const QString& link, const QString& name,
                    int ms = 30000, int timeoutMs = kJoinTimeoutMs) {
  JoinResult r;
  // The callback writes to r by reference. If the wait runs out, the context is destroyed on
  // return, and with it the callback that would write to a dead local.
  QObject context;
  requestJoin(
      manager, link, name, &context,
      [&](JoinInfo info, QString error, bool waiting) { r = {true, std::move(info), std::move(error), waiting}; },
      timeoutMs);
  brv::test::waitFor([&] { return r.done; }, ms);
  return r;
}

TEST(TelemostJoin, AnswersGiveTheirTexts) {
  NEED_TELEMOST_STANDIN();
  TelemostStandin standin;
  BoundedNetworkAccess manager;
  const QString link = QStringLiteral("https://telemost.brv.test/j/12345678901234");
  struct Row {
    const char* rest;
    const char* error;
    bool waiting;
  };
  const Row rows[] = {
      {R"({"kind":"ok"})", "", false},
      {R"({"kind":"waiting","waiting":100})", "Waiting for the organiser to let Brivane in", true},
      {R"({"kind":"404"})", "There is no such Telemost meeting (check the link)", false},
      {R"({"kind":"error"})", "Telemost refused: Forbidden (Closed)", false},
      {R"({"kind":"html502"})", "Telemost answered 502", false},
      {R"({"kind":"wrongtype"})", "Telemost's answer has no media server", false},
      {R"({"kind":"platform"})", "This meeting runs on a media platform Brivane does not speak (OTHER)", false},
      {R"({"kind":"type"})", "Telemost answered with BROADCAST", false},
  };
  for (const Row& row : rows) {
    // Sets the answer for the next request, so it has to come before the join.
    standin.rest(row.rest);
    const JoinResult r = joinOnce(manager, link, QString());
    ASSERT_TRUE(r.done) << row.rest;
    EXPECT_EQ(r.error.toStdString(), row.error) << row.rest;
    EXPECT_EQ(r.waiting, row.waiting) << row.rest;
    // An empty text marks the row that succeeds. In the others, waiting included, the join info
    // must come back without a room id.
    if (!*row.error) {
      EXPECT_EQ(r.info.roomId, "room-1");
      EXPECT_EQ(r.info.credentials, TelemostStandin::kCredential);
    } else {
      EXPECT_TRUE(r.info.roomId.empty());
    }
  }
}

// A REST front that answers the join with 200 and a body without end: the
// join fails at its bound, the client holding no more than the bound and
// two chunks however slowly this thread takes what arrives, and the memory
// stays bounded.
TEST(TelemostJoin, AnEndlessAnswerEndsTheJoinAtItsBound) {
  brv::test::EndlessHttps server({"api.brv.test"});
  ASSERT_GT(server.port(), 0);
  Hosts& h = hosts();
  h.restFront = QStringLiteral("api.brv.test");
  h.linkHosts = {QStringLiteral("telemost.brv.test")};
  BoundedNetworkAccess manager;
  const double before = brv::test::residentMiB();
  // The value is thrown away: taking it starts the record afresh, so the reading after the join
  // covers this join alone.
  takeMostHeldByBoundedReplies();
  JoinResult r;
  {
    // The load lasts only for this block, and the checks after it run without it. The result is
    // declared outside so that it survives.
    brv::test::SlowConsumer loaded;
    r = joinOnce(manager, QStringLiteral("https://telemost.brv.test/j/12345678901234"), QString(),
                 60000);
  }
  ASSERT_TRUE(r.done);
  EXPECT_TRUE(r.error.startsWith(QLatin1String("Telemost cannot be reached: the answer is larger")))
      << r.error.toStdString();
  EXPECT_TRUE(r.info.roomId.empty());
  // The server sees the connection end, so the client hangs up at the bound instead of reading on
  // in the background.
  EXPECT_TRUE(brv::test::waitFor([&] { return server.ended() > 0; }, 30000));
  EXPECT_LE(takeMostHeldByBoundedReplies(), kMaxAnswerBytes + 2 * kReadChunkBytes);
  EXPECT_TRUE(brv::test::residentGrowthBelow(before, 64));
}

TEST(TelemostJoin, SendsTheLinkNameAndHeaders) {
  NEED_TELEMOST_STANDIN();
  TelemostStandin standin;
  BoundedNetworkAccess manager;
  const QString link = QStringLiteral("https://telemost.brv.test/j/12345678901234");
  ASSERT_TRUE(joinOnce(manager, link, QString()).done);
  ASSERT_TRUE(joinOnce(manager, link, QString::fromUtf8("Студия 1")).done);
  // Waits for both requests to be logged before the log is read.
  ASSERT_TRUE(standin.waitFor("rest ", 10000, 2));
  QStringList rest;
  for (const QString& l : standin.lines())
    if (l.startsWith("rest ")) rest << l;
  ASSERT_EQ(rest.size(), 2);
  // A logged line is "rest", the path and the headers as JSON, split by spaces. The path is
  // percent-encoded and holds none; the headers may, so they are taken as everything from the
  // third field on.
  const QString first = rest[0].section(' ', 1, 1), second = rest[1].section(' ', 1, 1);
  // The whole link travels as a single path segment, so its colon and slashes are encoded as %3A
  // and %2F. An empty name is sent as Brivane.
  EXPECT_EQ(first.toStdString(),
            "/telemost_front/v2/telemost/conferences/https%3A%2F%2Ftelemost.brv.test%2Fj%2F12345678901234/"
            "connection?next_gen_media_platform_allowed=true&display_name=Brivane&waiting_room_supported=true");
  // The name is encoded as UTF-8 and its space as %20, not as a plus; the 1 after it is the digit
  // from the name.
  EXPECT_TRUE(second.contains("display_name=%D0%A1%D1%82%D1%83%D0%B4%D0%B8%D1%8F%201&")) << second.toStdString();
  const auto h1 = QJsonDocument::fromJson(rest[0].section(' ', 2).toUtf8()).object();
  const auto h2 = QJsonDocument::fromJson(rest[1].section(' ', 2).toUtf8()).object();
  EXPECT_EQ(h1["Client-Instance-Id"].toString().size(), 36);
  // The instance id, 36 characters like a UUID with dashes, is the same for both joins, while each
  // request gets an idempotency key of its own.
  EXPECT_EQ(h1["Client-Instance-Id"].toString().toStdString(), h2["Client-Instance-Id"].toString().toStdString());
  EXPECT_NE(h1["idempotency-key"].toString().toStdString(), h2["idempotency-key"].toString().toStdString());
  EXPECT_EQ(h1["Origin"].toString().toStdString(), "https://telemost.brv.test");
  EXPECT_EQ(h1["Referer"].toString().toStdString(), "https://telemost.brv.test/");
  EXPECT_EQ(h1["X-Telemost-Client-Version"].toString().toStdString(), "3.2.7");
  EXPECT_TRUE(h1["User-Agent"].toString().endsWith("Brivane"));
}

TEST(TelemostJoin, StallAndNoServerAreUnreachable) {
  NEED_TELEMOST_STANDIN();
  TelemostStandin standin;
  BoundedNetworkAccess manager;
  standin.rest(R"({"kind":"stall"})");
  // A front that never answers is given up after the join's time-out (a
  // short one here).
  const JoinResult r = joinOnce(manager, "https://telemost.brv.test/j/12345678901234", "B", 60000, 1500);
  ASSERT_TRUE(r.done);
  EXPECT_TRUE(r.error.startsWith("Telemost cannot be reached: ")) << r.error.toStdString();
  qputenv("BRV_TEST_HOSTS", "api.brv.test=127.0.0.1:1");
  const JoinResult none = joinOnce(manager, "https://telemost.brv.test/j/12345678901234", "B");
  ASSERT_TRUE(none.done);
  EXPECT_TRUE(none.error.startsWith("Telemost cannot be reached: ")) << none.error.toStdString();
}

TEST(TelemostJoin, NoCallbackAfterTheContextWent) {
  NEED_TELEMOST_STANDIN();
  TelemostStandin standin;
  BoundedNetworkAccess manager;
  bool called = false;
  {
    // Destroyed at the end of this block, right after the request is started and before the test
    // waits for anything.
    QObject context;
    requestJoin(manager, "https://telemost.brv.test/j/12345678901234", "B", &context,
                [&](JoinInfo, QString, bool) { called = true; });
  }
  // The request still reaches the server, so the silence below is not due to a request that was
  // never sent.
  ASSERT_TRUE(standin.waitFor("rest ", 20000));
  // The condition is never true: this just lets half a second of events pass, in which a late
  // callback would show.
  brv::test::waitFor([] { return false; }, 500);
  EXPECT_FALSE(called);
}

}  // namespace
}  // namespace brv::telemost
