// A GET over its own socket reads each way an HTTP/1.1 server may frame
// its answer, stops at its bound as the length is declared or as the body
// arrives, and fails, saying why, on an answer it cannot trust.
#include "app/bounded_get.h"

#include <gtest/gtest.h>

#include <QTcpServer>
#include <QTcpSocket>
#include <map>
#include <memory>
#include <optional>

#include "test_support.h"

namespace brv {
namespace {

// The expected error texts name this bound as 1 KiB, so a new value here must change those rows
// too.
constexpr qint64 kGetBound = 1024;

// Answers each request with the canned bytes for its path and closes; a
// path without an answer is left waiting. Keeps the last request's head.
class CannedAnswers final {
 public:
  // No port is passed to listen, so the system picks a free one and url() reads it back; parallel
  // runs cannot collide.
  explicit CannedAnswers(std::map<QByteArray, QByteArray> answers) : answers_(std::move(answers)) {
    server_.listen(QHostAddress::LocalHost);
    QObject::connect(&server_, &QTcpServer::newConnection, [this] {
      QTcpSocket* socket = server_.nextPendingConnection();
      // A head may arrive in several pieces, so each connection gathers its own; the lambda's
      // shared pointer keeps it alive between signals.
      auto head = std::make_shared<QByteArray>();
      QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, head] {
        *head += socket->readAll();
        if (!head->contains("\r\n\r\n")) return;
        request_ = *head;
        // "GET /length HTTP/1.1" splits into three pieces and the second is the key. A query is
        // part of it, and value() gives an empty path when the piece is missing.
        const QByteArray path = head->split(' ').value(1);
        const auto answer = answers_.find(path);
        if (answer == answers_.end()) return;
        socket->write(answer->second);
        // Qt sends the pending bytes before it closes. That close ends the body of "/close" and
        // cuts "/short" off after 3 of its 10 bytes.
        socket->disconnectFromHost();
      });
    });
  }
  QString url(const char* path) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path);
  }
  QByteArray request() const { return request_; }

 private:
  QTcpServer server_;
  std::map<QByteArray, QByteArray> answers_;
  QByteArray request_;
};

// Turns the callback into a return value by waiting for it. If the wait runs out, the test fails
// but a default answer comes back, so callers can still compare fields.
BoundedAnswer boundedAnswer(const QNetworkRequest& request) {
  QObject receiver;
  std::optional<BoundedAnswer> got;
  boundedGet(&receiver, request, kGetBound, [&got](BoundedAnswer answer) { got = answer; });
  EXPECT_TRUE(test::waitFor([&] { return got.has_value(); }));
  return got.value_or(BoundedAnswer{});
}

TEST(BoundedGet, ReadsEachFramingAndKeepsItsBound) {
  // One byte past the bound, 1025 in all, so "/big-close" fails only if the arriving bytes are
  // counted.
  const QByteArray big(kGetBound + 1, 'x');
  // In "/chunked" the extension after the semicolon and the trailer are dropped: 3 bytes "abc" and
  // 2 bytes "de" make "abcde". "/declared" and "/big-chunk" send no body at all, so they must fail
  // on the announced size; 100000 is hexadecimal, 1048576 bytes.
  CannedAnswers server(std::map<QByteArray, QByteArray>{
      {"/length", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello"},
      {"/chunked",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3;name=x\r\nabc\r\n2\r\nde\r\n0\r\n"
       "Trailer: 1\r\n\r\n"},
      {"/close", "HTTP/1.1 200 OK\r\n\r\nuntil the end"},
      {"/continue", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"},
      {"/missing", "HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\n\r\ngone"},
      {"/moved", "HTTP/1.1 302 Found\r\nLocation: /b?c=1\r\nContent-Length: 0\r\n\r\n"},
      {"/declared", "HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\n"},
      {"/big-chunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n100000\r\n"},
      {"/big-close", "HTTP/1.1 200 OK\r\n\r\n" + big},
      {"/two-lengths", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\nabc"},
      {"/bad-chunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nabc\r\n"},
      {"/short", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc"},
      {"/not-http", "SSH-2.0-server\r\n\r\n"},
  });
  // A 404 is a complete answer and keeps its status and body beside the error. An answer that is
  // refused reports status 0 and no body, even where the server had sent 200.
  struct Case {
    const char* path;
    int status;
    QByteArray body;
    QString error;
    bool cutOff = false;
  } cases[] = {
      {"/length", 200, "hello", {}},
      {"/chunked", 200, "abcde", {}},
      {"/close", 200, "until the end", {}},
      {"/continue", 200, "ok", {}},
      {"/missing", 404, "gone",
       "Error transferring " + server.url("/missing") + " - server replied: Not Found"},
      {"/moved", 302, "", {}},
      {"/declared", 0, "", "the answer is larger than 1 KiB", true},
      {"/big-chunk", 0, "", "the answer is larger than 1 KiB", true},
      {"/big-close", 0, "", "the answer is larger than 1 KiB", true},
      {"/two-lengths", 0, "", "the answer's length is malformed"},
      {"/bad-chunk", 0, "", "the answer's chunks are malformed"},
      {"/short", 0, "", "the server closed the connection before the answer ended"},
      {"/not-http", 0, "", "the server's answer is not HTTP"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const BoundedAnswer answer = boundedAnswer(QNetworkRequest(QUrl(server.url(c.path))));
    EXPECT_EQ(answer.status, c.status);
    EXPECT_EQ(answer.body, c.body);
    EXPECT_EQ(answer.error, c.error);
    EXPECT_EQ(answer.cutOff, c.cutOff);
  }
  // The redirect is reported and not followed, and its target stays relative, as the server wrote
  // it.
  EXPECT_EQ(boundedAnswer(QNetworkRequest(QUrl(server.url("/moved")))).location, QUrl("/b?c=1"));
}

TEST(BoundedGet, SendsOneRequestWithItsHeadersAndWaitsNoLongerThanItsTimeout) {
  CannedAnswers server(
      std::map<QByteArray, QByteArray>{{"/a%20b?q=1", "HTTP/1.1 204 No Content\r\n\r\n"}});
  // The canned key holds the encoded path, so a client that decoded %20 would find no answer and
  // never see the 204.
  QNetworkRequest request(QUrl(server.url("/a%20b?q=1")));
  // This replaces the host and port that the URL would give.
  request.setRawHeader("Host", "feed.example:8080");
  request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Brivane/1.0"));
  EXPECT_EQ(boundedAnswer(request).status, 204);
  // Taken now because the server keeps just the latest head.
  const QByteArray sent = server.request();
  EXPECT_TRUE(sent.startsWith("GET /a%20b?q=1 HTTP/1.1\r\nHost: feed.example:8080\r\n"))
      << sent.toStdString();
  EXPECT_TRUE(sent.contains("\r\nUser-Agent: Brivane/1.0\r\n")) << sent.toStdString();
  EXPECT_TRUE(sent.contains("\r\nConnection: close\r\n")) << sent.toStdString();

  // A header that would split into two lines is not sent at all.
  QNetworkRequest split(QUrl(server.url("/a%20b")));
  // The server has no answer for this path, so the error has to come from the client itself.
  split.setRawHeader("X-Name", "a\r\nInjected: b");
  EXPECT_EQ(boundedAnswer(split).error, QLatin1String("a header of the request is not one line"));

  // A server that never answers fails the request at its transfer timeout.
  QNetworkRequest waiting(QUrl(server.url("/silent")));
  // The server keeps the connection open in silence, so the client's 200 ms limit is what ends the
  // request.
  waiting.setTransferTimeout(200);
  const BoundedAnswer answer = boundedAnswer(waiting);
  EXPECT_TRUE(answer.timedOut);
  EXPECT_EQ(answer.status, 0);
}

}  // namespace
}  // namespace brv
