#include <QElapsedTimer>
#include <QSslCertificate>
#include <QSslKey>
#include <QTemporaryDir>
#include <future>
#include <stdexcept>
#include <tuple>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "call/certificate.h"
#include "call/https_server.h"
#include "call_test_client.h"
#include "net/limits.h"
#include "support/free_port.h"

namespace brv::call {
namespace {

using client::exchange;
using client::header;

class CallServer : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(QDir().mkpath(dir.path() + "/root"));
    root = dir.path() + "/root";
    brv::test::writeFile(root + "/index.html", "<html>guest page</html>");
    brv::test::writeFile(root + "/app.js", "console.log(1)");
    brv::test::writeFile(dir.path() + "/secret.json", "{}");
    CertPair pair;
    ASSERT_TRUE(ensureCertificate(dir.path(), {}, pair, nullptr));
    server.route("/call/echo", [](const HttpRequest& r, std::shared_ptr<HttpReply> reply) {
      reply->send(200, "text/plain", r.headers.value("x-test") + "|" + r.body);
    });
    server.route("/call/held", [this](const HttpRequest&, std::shared_ptr<HttpReply> reply) {
      ++heldRan;
      reply->send(200, "text/plain", "ran");
    });
    // Answered when the test says: its request is in hand meanwhile.
    server.route("/call/keep", [this](const HttpRequest&, std::shared_ptr<HttpReply> reply) {
      keptReplies.push_back(std::move(reply));
    });
    server.route("/call/throw", [](const HttpRequest&, std::shared_ptr<HttpReply>) {
      throw std::runtime_error("bad \"quote\"\n");
    });
    QString error;
    port = brv::test::freeLoopbackPort();
    ASSERT_TRUE(server.start(port, QSslCertificate(pair.certPem), QSslKey(pair.keyPem, QSsl::Rsa),
                             root + "/", &error))
        << error.toStdString();
  }

  QTemporaryDir dir;
  QString root;
  HttpsServer server;
  quint16 port = 0;
  int heldRan = 0;
  std::vector<std::shared_ptr<HttpReply>> keptReplies;
};

TEST_F(CallServer, FilesAndMethods) {
  struct Case {
    QByteArray request;
    int status;
    QByteArray contentType;
    QByteArray body;
  } cases[] = {
      {"GET / HTTP/1.1\r\n\r\n", 200, "text/html; charset=utf-8", "<html>guest page</html>"},
      {"GET /call HTTP/1.1\r\n\r\n", 200, "text/html; charset=utf-8", "<html>guest page</html>"},
      {"GET /call/app.js HTTP/1.1\r\n\r\n", 200, "text/javascript; charset=utf-8", "console.log(1)"},
      {"GET /call/../../etc/passwd HTTP/1.1\r\n\r\n", 403, "text/plain", "Forbidden"},
      {"GET /%2e%2e/secret.json HTTP/1.1\r\n\r\n", 403, "text/plain", "Forbidden"},
      {"GET /call/%2E%2E/secret.json HTTP/1.1\r\n\r\n", 403, "text/plain", "Forbidden"},
      {"GET /missing.png HTTP/1.1\r\n\r\n", 404, "text/plain", "Not found"},
      {"GET /call/join HTTP/1.1\r\n\r\n", 404, "text/plain", "Not found"},
      {"HEAD / HTTP/1.1\r\n\r\n", 200, "text/html; charset=utf-8", ""},
      {"PUT /call/join HTTP/1.1\r\n\r\n", 405, "text/plain", "Method not allowed"},
      {"POST /call/nothing HTTP/1.1\r\n\r\n", 404, "text/plain", "Not found"},
      {"GARBAGE\r\n\r\n", 400, "text/plain", "Bad request"},
      {"POST /call/echo HTTP/1.1\r\nContent-Length: 3000000\r\n\r\n", 413, "text/plain",
       "Payload too large"},
      {"POST /call/echo HTTP/1.1\r\nContent-Length: -1\r\n\r\n", 413, "text/plain",
       "Payload too large"},
      {"POST /call/echo HTTP/1.1\r\nContent-Length: 2097153\r\n\r\n", 413, "text/plain",
       "Payload too large"},
  };
  for (const Case& c : cases) {
    const client::Answer a = exchange(port, c.request);
    EXPECT_EQ(a.status, c.status) << c.request.toStdString();
    EXPECT_EQ(header(a.head, "Content-Type"), c.contentType) << c.request.toStdString();
    EXPECT_EQ(a.body, c.body) << c.request.toStdString();
    EXPECT_EQ(header(a.head, "X-Content-Type-Options"), "nosniff");
  }
  const client::Answer head = exchange(port, "HEAD / HTTP/1.1\r\n\r\n");
  EXPECT_EQ(header(head.head, "Content-Length"), "23");
}

TEST_F(CallServer, PlainHttpIsRedirected) {
  const client::Answer a =
      exchange(port, "GET /call HTTP/1.1\r\nHost: 192.168.1.20:8089\r\n\r\n", false);
  EXPECT_EQ(a.status, 301);
  // To the server's own address, whatever the request's Host says.
  const QByteArray own = "https://127.0.0.1:" + QByteArray::number(port);
  EXPECT_EQ(header(a.head, "Location"), own + "/call");
  EXPECT_EQ(a.body, "<a href=\"" + own + "/call\">" + own + "/call</a>");
  const client::Answer bare = exchange(port, "POST / HTTP/1.1\r\n\r\n", false);
  EXPECT_EQ(header(bare.head, "Location"), own + "/");
  // Quotes and brackets never reach the header or the link raw.
  const client::Answer odd =
      exchange(port, "GET /a\"<b> HTTP/1.1\r\nHost: x\"y\r\n\r\n", false);
  EXPECT_EQ(header(odd.head, "Location"), own + "/a%22%3Cb%3E");
}

TEST_F(CallServer, BodiesHeadersAndRefusals) {
  // A body in many small records is collected; bytes beyond it are dropped.
  const QByteArray body(5000, 'b');
  client::Answer a = exchange(port,
                            "POST /call/echo HTTP/1.1\r\nx-test: one\r\nX-TEST: two\r\n"
                            "CONTENT-LENGTH: 5000\r\n\r\n" +
                                body + "extra",
                            true, 700);
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(a.body, "two|" + body);
  // The largest body taken.
  const QByteArray most(2097152, 'm');
  a = exchange(port, "POST /call/echo HTTP/1.1\r\nContent-Length: 2097152\r\n\r\n" + most);
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(a.body.size(), 1 + 2097152);
  // A header block that never ends.
  a = exchange(port, "GET / HTTP/1.1\r\nX: " + QByteArray(65600, 'a'), true, 8192);
  EXPECT_EQ(a.status, 400);
  EXPECT_EQ(a.body, "Bad request");
  // A handler's failure is valid JSON.
  a = exchange(port, "POST /call/throw HTTP/1.1\r\n\r\n");
  EXPECT_EQ(a.status, 500);
  EXPECT_EQ(header(a.head, "Content-Type"), "application/json");
  const nlohmann::json error = nlohmann::json::parse(a.body.toStdString());
  EXPECT_EQ(error["error"], "bad \"quote\"\n");
  EXPECT_EQ(error["ok"], false);
}

TEST_F(CallServer, OneAddressHoldsAtMostItsShareOfConnections) {
  std::vector<std::unique_ptr<QTcpSocket>> idle;
  for (int i = 0; i < 33; ++i) {
    idle.push_back(std::make_unique<QTcpSocket>());
    idle.back()->connectToHost("127.0.0.1", port);
  }
  ASSERT_TRUE(brv::test::waitFor([&] { return server.openConnections() == 32; }));
  // The newcomer beyond the share is closed at once.
  const auto closed = [&] {
    return std::count_if(idle.begin(), idle.end(), [](const auto& s) {
      return s->state() == QAbstractSocket::UnconnectedState;
    });
  };
  EXPECT_TRUE(brv::test::waitFor([&] { return closed() == 1; }));
  EXPECT_EQ(server.openConnections(), 32);
  idle.clear();
  ASSERT_TRUE(brv::test::waitFor([&] { return server.openConnections() == 0; }));
  EXPECT_EQ(exchange(port, "GET / HTTP/1.1\r\n\r\n").status, 200);
}

// Peers that trickle their request heads hold no place for long, and when
// two addresses hold every place a guest of a third still gets in.
TEST_F(CallServer, SlowHeadsGiveWayToGuests) {
  const auto from = [&](const char* address) {
    auto s = std::make_unique<QTcpSocket>();
    s->bind(QHostAddress(QString::fromLatin1(address)));
    s->connectToHost("127.0.0.1", port);
    // A plain request head that never ends.
    s->write("GET / HTTP/1.1\r\nHost: x\r\n");
    return s;
  };
  std::vector<std::unique_ptr<QTcpSocket>> slow;
  for (int i = 0; i < kMaxCallConnections; ++i) slow.push_back(from(i % 2 ? "127.0.0.2" : "127.0.0.3"));
  ASSERT_TRUE(brv::test::waitFor(
      [&] { return server.openConnections() == kMaxCallConnections; }, 20000));
  EXPECT_EQ(exchange(port, "GET / HTTP/1.1\r\n\r\n").status, 200) << "a guest of 127.0.0.1";
  EXPECT_TRUE(brv::test::waitFor([&] {
    return std::any_of(slow.begin(), slow.end(), [](const auto& s) {
      return s->state() == QAbstractSocket::UnconnectedState;
    });
  }, 20000)) << "the place came from a slow head";

  // Heads that do not arrive in time end their connections.
  server.setHeadTimeoutMs(300);
  auto late = from("127.0.0.4");
  EXPECT_TRUE(brv::test::waitFor(
      [&] { return late->state() == QAbstractSocket::UnconnectedState; }, 20000));
}

// Peers that send a whole head and trickle its body hold no place a guest
// needs: with two addresses holding every place so, and reopening what they
// lose, a guest of a third address is served each time, the place coming
// from a trickler; and a body that does not all arrive in time ends its
// connection.
TEST_F(CallServer, TricklingBodiesGiveWayToGuests) {
  const auto trickler = [&](const char* address) {
    auto s = std::make_unique<QSslSocket>();
    s->setPeerVerifyMode(QSslSocket::VerifyNone);
    s->bind(QHostAddress(QString::fromLatin1(address)));
    s->connectToHostEncrypted("127.0.0.1", port);
    QObject::connect(s.get(), &QSslSocket::encrypted, s.get(), [raw = s.get()] {
      raw->write("POST /call/echo HTTP/1.1\r\nContent-Length: 2097152\r\n\r\nfirst bytes");
    });
    return s;
  };
  const auto lost = [](const auto& s) { return s->state() == QAbstractSocket::UnconnectedState; };
  // Only the door's own rules end a trickler here, not the test's pace.
  server.setRequestTimeoutMs(600000);
  std::vector<std::unique_ptr<QSslSocket>> slow(kMaxCallConnections);
  // The tricklers open again what they lost, and wait for every place.
  const auto holdEveryPlace = [&] {
    return brv::test::waitFor(
        [&] {
          for (std::size_t i = 0; i < slow.size(); ++i)
            if (!slow[i] || lost(slow[i])) slow[i] = trickler(i % 2 ? "127.0.0.2" : "127.0.0.3");
          return server.bodiesArriving() == kMaxCallConnections;
        },
        30000);
  };
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(holdEveryPlace()) << server.bodiesArriving() << " of " << kMaxCallConnections
                                  << " bodies arriving";
    EXPECT_EQ(exchange(port, "GET / HTTP/1.1\r\n\r\n").status, 200)
        << "a guest of 127.0.0.1, round " << round;
    EXPECT_TRUE(
        brv::test::waitFor([&] { return std::any_of(slow.begin(), slow.end(), lost); }, 20000))
        << "the place came from a trickler";
  }

  // A body that does not all arrive in time ends its connection.
  server.setRequestTimeoutMs(300);
  auto late = trickler("127.0.0.4");
  EXPECT_TRUE(brv::test::waitFor([&] { return lost(late); }, 20000));
}

// With every place taken, the address holding the most gives up a
// connection whose request has not all arrived, never its oldest one whose
// whole request is in hand: that one is answered when its answer is ready.
TEST_F(CallServer, AConnectionWhoseRequestArrivedKeepsItsPlaceForAGuest) {
  const auto connectFrom = [&](const char* address, QByteArray request) {
    auto s = std::make_unique<QSslSocket>();
    s->setPeerVerifyMode(QSslSocket::VerifyNone);
    s->bind(QHostAddress(QString::fromLatin1(address)));
    s->connectToHostEncrypted("127.0.0.1", port);
    QObject::connect(s.get(), &QSslSocket::encrypted, s.get(),
                     [raw = s.get(), request] { raw->write(request); });
    return s;
  };
  const QByteArray trickle = "POST /call/echo HTTP/1.1\r\nContent-Length: 2097152\r\n\r\nfirst";
  server.setRequestTimeoutMs(600000);
  // The oldest connection of 127.0.0.2, its whole request arrived.
  auto inHand = connectFrom("127.0.0.2", "POST /call/keep HTTP/1.1\r\nContent-Length: 2\r\n\r\n{}");
  ASSERT_TRUE(brv::test::waitFor([&] { return keptReplies.size() == 1; }));
  // Then every other place: 127.0.0.2 holds the most, 32.
  std::vector<std::unique_ptr<QSslSocket>> slow;
  for (int i = 0; i < 31; ++i) slow.push_back(connectFrom("127.0.0.2", trickle));
  for (int i = 0; i < 31; ++i) slow.push_back(connectFrom("127.0.0.3", trickle));
  slow.push_back(connectFrom("127.0.0.4", trickle));
  ASSERT_TRUE(brv::test::waitFor([&] {
    return server.bodiesArriving() == kMaxCallConnections - 1;
  })) << server.bodiesArriving();
  ASSERT_EQ(server.openConnections(), kMaxCallConnections);

  EXPECT_EQ(exchange(port, "GET / HTTP/1.1\r\n\r\n").status, 200) << "a guest of 127.0.0.1";
  const auto lost = [](const auto& s) { return s->state() == QAbstractSocket::UnconnectedState; };
  EXPECT_TRUE(brv::test::waitFor([&] { return std::any_of(slow.begin(), slow.end(), lost); }))
      << "the place came from a trickler";
  EXPECT_FALSE(lost(inHand)) << "the connection with its request in hand was ended";
  keptReplies[0]->send(200, "text/plain", "kept");
  QByteArray answer;
  EXPECT_TRUE(brv::test::waitFor([&] {
    answer += inHand->readAll();
    return answer.contains("kept");
  })) << answer.toStdString();
  EXPECT_TRUE(answer.startsWith("HTTP/1.1 200")) << answer.toStdString();
}

// With the GUI thread held past the bound of every door, a guest still
// gets the page, and a join is answered busy in the words of the other
// doors within the bound (the page shows them); it never runs later.
TEST_F(CallServer, AHeldGuiThreadServesThePageAndAnswersRoutesBusy) {
  server.setGuiWaitMs(300);
  // This thread runs no events until the guest has both answers.
  auto asked = std::async(std::launch::async, [&] {
    QElapsedTimer clock;
    clock.start();
    const client::Answer page = client::blockingExchange(port, "GET /call HTTP/1.1\r\n\r\n");
    const client::Answer join =
        client::blockingExchange(port, "POST /call/held HTTP/1.1\r\nContent-Length: 2\r\n\r\n{}");
    return std::make_tuple(page, join, clock.elapsed());
  });
  const auto [page, join, ms] = asked.get();
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(page.body, "<html>guest page</html>");
  EXPECT_EQ(join.status, 503);
  const nlohmann::json busy = nlohmann::json::parse(join.body.toStdString(), nullptr, false);
  EXPECT_EQ(busy, (nlohmann::json{{"ok", false}, {"busy", true}, {"error", net::kGuiCallBusy}}));
  EXPECT_LT(ms, 5000);
  QElapsedTimer settle;
  settle.start();
  while (settle.elapsed() < 300) brv::test::processPending();
  EXPECT_EQ(heldRan, 0) << "a request answered busy never runs";
  // Free again, the same join runs.
  EXPECT_EQ(exchange(port, "POST /call/held HTTP/1.1\r\nContent-Length: 2\r\n\r\n{}").status, 200);
  EXPECT_EQ(heldRan, 1);
}

TEST(CallServerStop, AStoppedServerAnswersNothing) {
  HttpsServer server;
  EXPECT_EQ(server.port(), 0);
  server.stop();
  EXPECT_EQ(server.port(), 0);
}

}  // namespace
}  // namespace brv::call
