// Name lookups a thread makes for a remote caller: answered with the
// addresses the rule approved, in the form the caller asked for, or
// refused; lookups for listening and other threads' lookups are the C
// library's.
#include <gtest/gtest.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <QHostAddress>
#include <thread>

#include "app/host_lookup.h"
#include "app/remote_connect.h"

using namespace brv;

namespace {

struct Answer {
  int code = 0;
  // "address port socktype" for each entry.
  std::vector<std::string> entries;
};

Answer lookUp(const char* node, const char* service, int family = AF_UNSPEC, int socktype = 0,
              int flags = 0) {
  addrinfo hints{};
  hints.ai_family = family;
  hints.ai_socktype = socktype;
  hints.ai_flags = flags;
  addrinfo* found = nullptr;
  Answer answer;
  answer.code = getaddrinfo(node, service, &hints, &found);
  for (const addrinfo* at = found; at; at = at->ai_next) {
    const QHostAddress address(at->ai_addr);
    const int port = at->ai_family == AF_INET6
                         ? ntohs(reinterpret_cast<const sockaddr_in6*>(at->ai_addr)->sin6_port)
                         : ntohs(reinterpret_cast<const sockaddr_in*>(at->ai_addr)->sin_port);
    answer.entries.push_back(address.toString().toStdString() + " " + std::to_string(port) + " " +
                             (at->ai_socktype == SOCK_STREAM ? "stream" : "dgram"));
  }
  if (found) freeaddrinfo(found);
  return answer;
}

}  // namespace

TEST(RemoteConnect, LookupsInTheScopeGiveOnlyApprovedAddresses) {
  setHostResolverForTests([](const QString& name) -> QList<QHostAddress> {
    if (name == "cam.example") return {QHostAddress("10.0.0.5"), QHostAddress("2001:db8::5")};
    if (name == "both.example") return {QHostAddress("10.0.0.5"), QHostAddress("127.0.0.1")};
    return {};
  });
  RemoteAddressRule rule;
  rule.localAddresses = {"127.0.0.1:3000"};
  {
    RemoteConnectScope scope(rule);
    struct Case {
      const char* node;
      const char* service;
      int family, socktype, flags;
      Answer expected;
    } cases[] = {
        {"cam.example",
         "554",
         AF_UNSPEC,
         SOCK_STREAM,
         0,
         {0, {"10.0.0.5 554 stream", "2001:db8::5 554 stream"}}},
        {"cam.example", "554", AF_INET, 0, 0, {0, {"10.0.0.5 554 stream", "10.0.0.5 554 dgram"}}},
        {"cam.example",
         "80",
         AF_INET6,
         SOCK_STREAM,
         AI_V4MAPPED,
         {0, {"::ffff:10.0.0.5 80 stream", "2001:db8::5 80 stream"}}},
        {"cam.example", "80", AF_INET6, SOCK_STREAM, 0, {0, {"2001:db8::5 80 stream"}}},
        {"127.0.0.1", "3000", AF_INET, SOCK_STREAM, 0, {0, {"127.0.0.1 3000 stream"}}},
        // Refused: an answer with loopback in it, loopback, no node, a
        // name where only a literal may be, and names that do not resolve.
        {"both.example", "80", AF_UNSPEC, SOCK_STREAM, 0, {EAI_FAIL, {}}},
        {"127.0.0.1", "8000", AF_UNSPEC, SOCK_STREAM, 0, {EAI_FAIL, {}}},
        {nullptr, "8000", AF_UNSPEC, SOCK_STREAM, 0, {EAI_FAIL, {}}},
        {"cam.example", "80", AF_UNSPEC, SOCK_STREAM, AI_NUMERICHOST, {EAI_NONAME, {}}},
        {"down.example", "80", AF_UNSPEC, SOCK_STREAM, 0, {EAI_FAIL, {}}},
        // Listening is no connection: the C library's own answer.
        {nullptr, "8000", AF_INET, SOCK_DGRAM, AI_PASSIVE, {0, {"0.0.0.0 8000 dgram"}}},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.node ? c.node : "(none)") + ":" + c.service);
      const Answer answer = lookUp(c.node, c.service, c.family, c.socktype, c.flags);
      EXPECT_EQ(answer.code, c.expected.code);
      EXPECT_EQ(answer.entries, c.expected.entries);
    }
    // Another thread resolves as ever.
    Answer elsewhere;
    std::thread([&] { elsewhere = lookUp("127.0.0.1", "8000", AF_INET, SOCK_STREAM); }).join();
    EXPECT_EQ(elsewhere.entries, std::vector<std::string>{"127.0.0.1 8000 stream"});
  }
  // And so does this one after the scope.
  EXPECT_EQ(lookUp("127.0.0.1", "8000", AF_INET, SOCK_STREAM).entries,
            std::vector<std::string>{"127.0.0.1 8000 stream"});
  setHostResolverForTests({});
}
