// Requests have bounds on the wire: a body of any kind (with a length,
// chunked) stops being read past its limit with 413, a header section past
// 100 headers or 64 KiB gets 431, and requests within the bounds keep their
// connection alive.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <future>

#include "app/call_turns.h"
#include "app/door_wait.h"
#include "app/wayback/checkpoint.h"
#include "http_test_env.h"
#include "net/http/http_limits.h"
#include "net/http/route_registry.h"

using namespace brv;
using test::HttpTest;

namespace {

struct Exchange {
  std::string received;
  std::size_t bodySent = 0;  // body bytes the server took before answering
};

// Sends `head`, then up to `bodyBytes` of body ("x" bytes, in chunks of 64
// KiB framed when `chunked`, or of one byte each when `tinyChunks`) while
// watching for an answer, and reads until the server closes or is silent
// for two seconds. Runs on its own thread.
Exchange exchange(int port, const std::string& head, std::size_t bodyBytes, bool chunked,
                  bool tinyChunks = false) {
  return std::async(std::launch::async, [=] {
           Exchange out;
           const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
           sockaddr_in address{};
           address.sin_family = AF_INET;
           address.sin_port = htons(static_cast<uint16_t>(port));
           address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
           if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
             ::close(fd);
             return out;
           }
           ::send(fd, head.data(), head.size(), MSG_NOSIGNAL);
           const std::string piece(64 * 1024, 'x');
           char hex[32];
           std::snprintf(hex, sizeof hex, "%zx\r\n", piece.size());
           std::string chunk = chunked ? hex + piece + "\r\n" : piece;
           if (tinyChunks) {
             chunk.clear();
             while (chunk.size() < piece.size()) chunk += "1\r\nx\r\n";
           }
           bool answered = false;
           while (out.bodySent < bodyBytes) {
             pollfd p{fd, POLLIN | POLLOUT, 0};
             if (::poll(&p, 1, 5000) <= 0) break;
             if (p.revents & (POLLIN | POLLERR | POLLHUP)) {
               answered = true;
               break;
             }
             // Chunks go whole, so that their framing stays intact.
             const std::size_t n =
                 chunked ? chunk.size() : std::min(chunk.size(), bodyBytes - out.bodySent);
             if (::send(fd, chunk.data(), n, MSG_NOSIGNAL) <= 0) break;
             out.bodySent += n;
           }
           if (!answered && chunked && out.bodySent >= bodyBytes)
             ::send(fd, "0\r\n\r\n", 5, MSG_NOSIGNAL);
           char buffer[4096];
           for (;;) {
             pollfd p{fd, POLLIN, 0};
             if (::poll(&p, 1, 2000) <= 0) break;
             const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
             if (n <= 0) break;
             out.received.append(buffer, static_cast<std::size_t>(n));
           }
           ::close(fd);
           return out;
         })
      .get();
}

std::string statusLine(const std::string& received) {
  return received.substr(0, received.find("\r\n"));
}

std::string getWithHeaders(int count, std::size_t valueBytes) {
  std::string head = "GET /site.css HTTP/1.1\r\nHost: localhost\r\n";
  for (int i = 0; i < count; ++i)
    head += "X-H" + std::to_string(i) + ": " + std::string(valueBytes, 'v') + "\r\n";
  return head + "Connection: close\r\n\r\n";
}

}  // namespace

TEST_F(HttpTest, BodiesStopAtTheLimitWhateverTheirFraming) {
  HttpRouteRegistry::freeze();
  const std::string post = "POST /site.css HTTP/1.1\r\nHost: localhost\r\n";
  // 64 MiB chunked: refused once the limit is passed, long before the end.
  const Exchange chunked =
      exchange(settings.port, post + "Transfer-Encoding: chunked\r\n\r\n", 64u << 20, true);
  EXPECT_EQ(statusLine(chunked.received), "HTTP/1.1 413 Payload Too Large");
  EXPECT_LT(chunked.bodySent, 40u << 20) << "the server read on";
  // Chunks of one byte: their framing counts, though the body they carry
  // stays under its own limit far longer.
  const Exchange tiny =
      exchange(settings.port, post + "Transfer-Encoding: chunked\r\n\r\n", 64u << 20, true, true);
  EXPECT_EQ(statusLine(tiny.received), "HTTP/1.1 413 Payload Too Large");
  EXPECT_LT(tiny.bodySent, 24u << 20) << "the server read on";
  // A stated length past the limit: refused without reading it all.
  const Exchange long_ =
      exchange(settings.port, post + "Content-Length: 1000000000\r\n\r\n", 64u << 20, false);
  EXPECT_EQ(statusLine(long_.received).substr(0, 12), "HTTP/1.1 413");
  EXPECT_LT(long_.bodySent, 40u << 20);
  // A small chunked body is read and answered as before (files take GET only).
  const Exchange small =
      exchange(settings.port, post + "Transfer-Encoding: chunked\r\n\r\n", 100000, true);
  EXPECT_EQ(statusLine(small.received), "HTTP/1.1 405 Method Not Allowed");
}

TEST_F(HttpTest, HeaderSectionsHaveACap) {
  HttpRouteRegistry::freeze();
  struct Case {
    int headers;
    std::size_t valueBytes;
    const char* status;
  };
  const Case cases[] = {
      {98, 10, "HTTP/1.1 200 OK"},  // with Host and Connection: 100
      {99, 10, "HTTP/1.1 431 Request Header Fields Too Large"},
      {100000, 10, "HTTP/1.1 431 Request Header Fields Too Large"},
      {40, 1500, "HTTP/1.1 200 OK"},
      {60, 1200, "HTTP/1.1 431 Request Header Fields Too Large"},  // over 64 KiB
  };
  for (const Case& c : cases) {
    const Exchange e = exchange(settings.port, getWithHeaders(c.headers, c.valueBytes), 0, false);
    EXPECT_EQ(statusLine(e.received), c.status) << c.headers << " headers of " << c.valueBytes;
  }
}

// Where a body ends must not depend on which Content-Length a reader
// takes: two that differ are answered 400 and the connection ends, so the
// bytes after the shorter body never pass for a request of their own.
TEST_F(HttpTest, ContentLengthsThatDisagreeAreABadRequest) {
  HttpRouteRegistry::freeze();
  const std::string smuggled = "GET /site.css HTTP/1.1\r\nHost: localhost\r\n\r\n";
  struct Case {
    const char* lengths;
    const char* status;
  } cases[] = {
      {"Content-Length: 5\r\nContent-Length: 41\r\n", "HTTP/1.1 400 Bad Request"},
      {"Content-Length: 5, 41\r\n", "HTTP/1.1 400 Bad Request"},
      {"Content-Length: -5\r\n", "HTTP/1.1 400 Bad Request"},
      {"Content-Length: 5\r\ncontent-length: 005\r\n", "HTTP/1.1 405 Method Not Allowed"},
      {"Content-Length: 5, 5\r\n", "HTTP/1.1 405 Method Not Allowed"},
  };
  for (const Case& c : cases) {
    const std::string head =
        "POST /site.css HTTP/1.1\r\nHost: localhost\r\n" + std::string(c.lengths) + "\r\nxxxxx";
    const Exchange e = exchange(settings.port, head + smuggled, 0, false);
    EXPECT_EQ(statusLine(e.received), c.status) << c.lengths;
    if (std::string(c.status).find("400") != std::string::npos) {
      EXPECT_EQ(e.received.find("file site.css"), std::string::npos) << c.lengths;
    }
  }
}

TEST_F(HttpTest, APostWithoutLengthHasNoBody) {
  HttpRouteRegistry::freeze();
  // No Content-Length and no Transfer-Encoding: the body is empty, answered
  // at once (not after the read time-out), and the next request on the
  // connection is read as a request.
  const std::string two =
      "POST /site.css HTTP/1.1\r\nHost: localhost\r\n\r\n"
      "GET /site.css HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n";
  const Exchange e = exchange(settings.port, two, 0, false);
  EXPECT_EQ(statusLine(e.received), "HTTP/1.1 405 Method Not Allowed");
  const std::size_t second = e.received.find("HTTP/1.1 200 OK");
  ASSERT_NE(second, std::string::npos) << e.received;
  EXPECT_NE(e.received.find("file site.css", second), std::string::npos);
}

TEST_F(HttpTest, RequestsWithinTheBoundsShareTheirConnection) {
  HttpRouteRegistry::freeze();
  // Two requests sent at once, the first with a chunked body, on one
  // connection: both are answered, the second after the first.
  const std::string two =
      "POST /site.css HTTP/1.1\r\nHost: localhost\r\nTransfer-Encoding: chunked\r\n\r\n"
      "5\r\nhello\r\n0\r\n\r\n"
      "GET /site.css HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n";
  const Exchange e = exchange(settings.port, two, 0, false);
  EXPECT_EQ(statusLine(e.received), "HTTP/1.1 405 Method Not Allowed");
  const std::size_t second = e.received.find("HTTP/1.1 200 OK");
  ASSERT_NE(second, std::string::npos) << e.received;
  EXPECT_NE(e.received.find("file site.css", second), std::string::npos);

  // Each request of a kept-alive connection has a length of its own.
  const std::string lengths =
      "POST /site.css HTTP/1.1\r\nHost: localhost\r\nContent-Length: 5\r\n\r\nhello"
      "POST /site.css HTTP/1.1\r\nHost: localhost\r\nContent-Length: 7\r\n\r\ngoodbye"
      "GET /site.css HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n";
  const Exchange k = exchange(settings.port, lengths, 0, false);
  const std::size_t again = k.received.find("HTTP/1.1", 1);
  ASSERT_NE(again, std::string::npos) << k.received;
  EXPECT_EQ(statusLine(k.received), "HTTP/1.1 405 Method Not Allowed");
  EXPECT_EQ(statusLine(k.received.substr(again)), "HTTP/1.1 405 Method Not Allowed") << k.received;
  EXPECT_NE(k.received.find("file site.css", again), std::string::npos) << k.received;
}

namespace {

// A connected socket from `source` to the server, or -1.
int connectFrom(const char* source, int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  ::inet_pton(AF_INET, source, &local.sin_addr);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
      ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// What the server sends on `fd` until it closes (`closed` set) or is silent
// for `silenceMs`.
std::string readAll(int fd, bool* closed = nullptr, int silenceMs = 20000) {
  std::string out;
  char buffer[4096];
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, silenceMs) <= 0) break;
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) {
      if (closed) *closed = true;
      break;
    }
    out.append(buffer, static_cast<std::size_t>(n));
  }
  return out;
}

}  // namespace

// One address holds at most its share of the connections, other addresses
// are served meanwhile, and a header section that trickles in ends with its
// time.
TEST_F(HttpTest, SharesAndSlowHeads) {
  HttpRouteRegistry::freeze();
  // The held connections wait for their next request for as long as the
  // test takes: on a loaded machine the first of them would otherwise reach
  // the kept-alive time-out and close before the share is full.
  server.setKeepAliveTimeoutSec(120);
  restart();
  std::vector<int> held;
  // Each held connection sends a request as soon as it is open and then
  // waits for the next.
  for (int i = 0; i < net::http::kMaxConnectionsPerShare; ++i) {
    held.push_back(connectFrom("127.0.0.2", settings.port));
    ASSERT_GE(held.back(), 0);
    const int fd = held.back();
    const std::string get = "GET /site.css HTTP/1.1\r\nHost: localhost\r\n\r\n";
    ::send(fd, get.data(), get.size(), MSG_NOSIGNAL);
    char buffer[512];
    pollfd p{fd, POLLIN, 0};
    ASSERT_GT(::poll(&p, 1, 20000), 0);
    ASSERT_GT(::recv(fd, buffer, sizeof buffer, 0), 0);
  }
  const int over = connectFrom("127.0.0.2", settings.port);
  EXPECT_EQ(statusLine(readAll(over)), "HTTP/1.1 503 Service Unavailable");
  ::close(over);
  const int other = connectFrom("127.0.0.3", settings.port);
  const std::string get = "GET /site.css HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n";
  ::send(other, get.data(), get.size(), MSG_NOSIGNAL);
  EXPECT_EQ(statusLine(readAll(other)), "HTTP/1.1 200 OK");
  ::close(other);
  for (const int fd : held) ::close(fd);

  server.setHeadTimeoutMs(300);
  restart();
  const int slow = connectFrom("127.0.0.4", settings.port);
  const std::string part = "GET /site.css HTTP/1.1\r\nHost: local";
  ::send(slow, part.data(), part.size(), MSG_NOSIGNAL);
  // The server gives up on the head and closes, long before its read
  // time-out would.
  bool closed = false;
  const std::string answer = readAll(slow, &closed, (net::http::kReadTimeoutSec - 5) * 1000);
  EXPECT_TRUE(closed);
  EXPECT_EQ(answer.find("200 OK"), std::string::npos) << answer;
  ::close(slow);
}

// Every worker taken by kept-alive connections that wait for their next
// request: a newcomer is still served, because the share holding the most
// gives up its oldest waiting connection. The held ones would wait for as
// long as the test takes, so without that the newcomer is never served.
TEST_F(HttpTest, ASaturatedPoolMakesRoomForANewcomer) {
  HttpRouteRegistry::freeze();
  server.setKeepAliveTimeoutSec(600);
  restart();
  const std::size_t workers = net::http::workerCap();
  std::vector<int> held;
  const std::string get = "GET /site.css HTTP/1.1\r\nHost: localhost\r\n\r\n";
  for (std::size_t i = 0; i < workers; ++i) {
    const std::string from =
        "127.0.1." + std::to_string(2 + i / net::http::kMaxConnectionsPerShare);
    held.push_back(connectFrom(from.c_str(), settings.port));
    ASSERT_GE(held.back(), 0);
    ::send(held.back(), get.data(), get.size(), MSG_NOSIGNAL);
    // The whole answer, its head and its body, which may come apart.
    std::string answer;
    for (std::size_t end = std::string::npos, length = 0;
         end == std::string::npos || answer.size() < end + 4 + length;) {
      char buffer[512];
      pollfd p{held.back(), POLLIN, 0};
      ASSERT_GT(::poll(&p, 1, 20000), 0) << i;
      const ssize_t n = ::recv(held.back(), buffer, sizeof buffer, 0);
      ASSERT_GT(n, 0) << i;
      answer.append(buffer, static_cast<std::size_t>(n));
      end = answer.find("\r\n\r\n");
      const std::size_t field = answer.find("Content-Length: ");
      if (end != std::string::npos && field != std::string::npos)
        length = std::stoul(answer.substr(field + 16));
    }
  }
  const int newcomer = connectFrom("127.0.2.1", settings.port);
  const std::string once = "GET /site.css HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n";
  ::send(newcomer, once.data(), once.size(), MSG_NOSIGNAL);
  EXPECT_EQ(statusLine(readAll(newcomer)), "HTTP/1.1 200 OK");
  ::close(newcomer);
  // The one given up was the oldest of a share holding the most.
  bool closed = false;
  EXPECT_EQ(readAll(held.front(), &closed), "");
  EXPECT_TRUE(closed) << "the oldest was closed";
  for (const int fd : held) ::close(fd);
}

namespace {

// One whole answer on `fd` (its head, and its body by its length), read
// while the GUI thread's events run, as the calls run there; what came
// when none came whole within the time.
std::string answerOn(int fd, int timeoutMs = 60000) {
  std::string got;
  test::waitFor(
      [&] {
        char buffer[4096];
        for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT)) > 0;)
          got.append(buffer, static_cast<std::size_t>(n));
        const std::size_t end = got.find("\r\n\r\n");
        if (end == std::string::npos) return false;
        const std::size_t field = got.find("Content-Length: ");
        const std::size_t length =
            field == std::string::npos || field > end ? 0 : std::stoul(got.substr(field + 16));
        return got.size() >= end + 4 + length;
      },
      timeoutMs);
  return got;
}

std::string bodyOf(const std::string& answer) {
  const std::size_t end = answer.find("\r\n\r\n");
  return end == std::string::npos ? std::string() : answer.substr(end + 4);
}

}  // namespace

// Eight machines keep 32 heavy calls each waiting for their turn, every
// worker and every place of the queue taken: a ninth machine's call is
// still served (the machine holding the most gives up one wait, answered
// busy in words that say the call did not run, and that connection ends),
// and it runs after at most one call of each machine ahead of it.
TEST_F(HttpTest, ANinthMachineHasItsTurnBesideEightMachinesPiles) {
  HttpRouteRegistry::freeze();
  server.setKeepAliveTimeoutSec(600);
  restart();
  markHeavyCall("HttpPile");
  std::vector<std::string> ranFor;
  addFunction("HttpPile", [&](const FunctionCall&) { ranFor.push_back(currentTurnCaller()); });
  // The pile waits for as long as the test takes to build it: its turn's
  // bound and the call's whole wait, which bounds the turn's too.
  setTurnWaitMs(600000);
  setDoorsWholeWait(std::chrono::minutes(10));
  const std::shared_ptr<void> boundBack(nullptr, [](void*) {
    setTurnWaitMs(kTurnWaitMs);
    setDoorsWholeWait(kDoorsWholeWait);
  });
  std::shared_ptr<CallTurn> held = CallTurns::get().wait("a holder", nullptr, 1000);
  ASSERT_TRUE(held);
  const std::size_t workers = net::http::workerCap();
  const std::string call = "GET /api?Function=HttpPile HTTP/1.1\r\nHost: localhost\r\n\r\n";
  std::vector<int> pile;
  for (std::size_t i = 0; i < workers; ++i) {
    const std::string from =
        "127.0.5." + std::to_string(1 + i / net::http::kMaxConnectionsPerShare);
    pile.push_back(connectFrom(from.c_str(), settings.port));
    ASSERT_GE(pile.back(), 0);
    ::send(pile.back(), call.data(), call.size(), MSG_NOSIGNAL);
  }
  ASSERT_TRUE(test::waitFor([&] { return CallTurns::get().waiting() == workers; }, 60000))
      << CallTurns::get().waiting();

  const int ninth = connectFrom("127.0.6.1", settings.port);
  const std::string once =
      "GET /api?Function=HttpPile HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n";
  ::send(ninth, once.data(), once.size(), MSG_NOSIGNAL);
  // One wait of the pile gives up its worker, then the newcomer's call
  // takes its place in the queue.
  EXPECT_TRUE(test::waitFor(
      [&] {
        return std::any_of(pile.begin(), pile.end(), [](int fd) {
          pollfd p{fd, POLLIN, 0};
          return ::poll(&p, 1, 0) > 0;
        });
      },
      20000));
  EXPECT_TRUE(test::waitFor([&] { return CallTurns::get().waiting() == workers; }))
      << "its call finds a worker and a place in the full queue";
  held.reset();
  EXPECT_EQ(statusLine(answerOn(ninth)), "HTTP/1.1 200 OK");
  ::close(ninth);
  const auto mine = std::find_if(ranFor.begin(), ranFor.end(), [](const std::string& caller) {
    return caller.rfind("127.0.6.1", 0) == 0;
  });
  ASSERT_NE(mine, ranFor.end());
  EXPECT_LE(mine - ranFor.begin(), 8) << "one call of each machine ahead at most";

  std::size_t completed = 0, busy = 0;
  for (const int fd : pile) {
    const std::string answer = answerOn(fd);
    completed += statusLine(answer) == "HTTP/1.1 200 OK";
    busy +=
        statusLine(answer) == "HTTP/1.1 503 Service Unavailable" && bodyOf(answer) == kTurnWaitBusy;
    ::close(fd);
  }
  EXPECT_EQ(busy, 1u) << "the wait given up was told its call did not run";
  EXPECT_EQ(completed, workers - 1);
}
