#include "app/remote_connect.h"

#include <dlfcn.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <QByteArray>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace brv {

namespace {

thread_local const RemoteAddressRule* tRemoteConnectRule = nullptr;

using GetaddrinfoFunction = int (*)(const char*, const char*, const addrinfo*, addrinfo**);

// The C library's getaddrinfo, which the one below stands in front of.
GetaddrinfoFunction systemGetaddrinfo() {
  static const auto found = reinterpret_cast<GetaddrinfoFunction>(dlsym(RTLD_NEXT, "getaddrinfo"));
  return found;
}

// The port a service names: a number, or a name of the services database.
int remoteServicePort(const char* service, int socktype) {
  if (!service || !*service) return 0;
  char* end = nullptr;
  const long number = std::strtol(service, &end, 10);
  if (end && *end == '\0') return number >= 0 && number <= 65535 ? static_cast<int>(number) : -1;
  servent entry{};
  servent* found = nullptr;
  char buffer[1024];
  getservbyname_r(service, socktype == SOCK_DGRAM ? "udp" : "tcp", &entry, buffer, sizeof buffer,
                  &found);
  return found ? ntohs(static_cast<uint16_t>(found->s_port)) : -1;
}

// One entry laid out as the C library lays out its own (the socket address
// in the same block, the canonical name apart), so freeaddrinfo frees it.
addrinfo* remoteAnswerEntry(const QHostAddress& address, int port, int socktype, int protocol) {
  const bool v6 = address.protocol() == QAbstractSocket::IPv6Protocol;
  const socklen_t length = v6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
  auto* entry = static_cast<addrinfo*>(std::calloc(1, sizeof(addrinfo) + length));
  if (!entry) return nullptr;
  entry->ai_family = v6 ? AF_INET6 : AF_INET;
  entry->ai_socktype = socktype;
  entry->ai_protocol = protocol;
  entry->ai_addrlen = length;
  entry->ai_addr = reinterpret_cast<sockaddr*>(entry + 1);
  if (v6) {
    auto* in6 = reinterpret_cast<sockaddr_in6*>(entry->ai_addr);
    in6->sin6_family = AF_INET6;
    in6->sin6_port = htons(static_cast<uint16_t>(port));
    const Q_IPV6ADDR bytes = address.toIPv6Address();
    std::memcpy(&in6->sin6_addr, &bytes, sizeof bytes);
    const QString scope = address.scopeId();
    if (!scope.isEmpty()) {
      bool numeric = false;
      const uint index = scope.toUInt(&numeric);
      in6->sin6_scope_id = numeric ? index : if_nametoindex(scope.toLatin1().constData());
    }
  } else {
    auto* in4 = reinterpret_cast<sockaddr_in*>(entry->ai_addr);
    in4->sin_family = AF_INET;
    in4->sin_port = htons(static_cast<uint16_t>(port));
    in4->sin_addr.s_addr = htonl(address.toIPv4Address());
  }
  return entry;
}

// The kinds of socket an answer has entries for: the one asked, else a
// stream's and a datagram's.
std::vector<std::pair<int, int>> remoteAnswerKinds(const addrinfo* hints) {
  const int socktype = hints ? hints->ai_socktype : 0;
  const int protocol = hints ? hints->ai_protocol : 0;
  auto defaultProtocol = [&](int type) {
    if (protocol) return protocol;
    return type == SOCK_STREAM ? int(IPPROTO_TCP) : type == SOCK_DGRAM ? int(IPPROTO_UDP) : 0;
  };
  if (socktype) return {{socktype, defaultProtocol(socktype)}};
  return {{SOCK_STREAM, defaultProtocol(SOCK_STREAM)}, {SOCK_DGRAM, defaultProtocol(SOCK_DGRAM)}};
}

int resolveForRemoteCaller(const RemoteAddressRule& rule, const char* node, const char* service,
                           const addrinfo* hints, addrinfo** result) {
  const int flags = hints ? hints->ai_flags : 0;
  const int family = hints ? hints->ai_family : AF_UNSPEC;
  const std::vector<std::pair<int, int>> kinds = remoteAnswerKinds(hints);
  const int port = remoteServicePort(service, kinds.front().first);
  if (port < 0) return EAI_SERVICE;
  // No node is this machine's loopback to one who connects.
  const QString host = node ? QString::fromUtf8(node) : QStringLiteral("127.0.0.1");
  QHostAddress literal;
  if ((flags & AI_NUMERICHOST) && !literal.setAddress(host)) return EAI_NONAME;
  const ApprovedAddresses approved = approvedAddresses(host, port, rule);
  if (approved.addresses.isEmpty()) {
    qWarning("network: a connection for a remote caller to %s port %d is refused: %s",
             host.toUtf8().constData(), port, qPrintable(approved.refusal));
    return EAI_FAIL;
  }
  addrinfo* first = nullptr;
  addrinfo** next = &first;
  for (QHostAddress address : approved.addresses) {
    const bool v6 = address.protocol() == QAbstractSocket::IPv6Protocol;
    if (family == AF_INET && v6) {
      bool mapped = false;
      const quint32 v4 = address.toIPv4Address(&mapped);
      if (!mapped) continue;
      address = QHostAddress(v4);
    } else if (family == AF_INET6 && !v6) {
      if (!(flags & AI_V4MAPPED)) continue;
      // Qt gives an IPv4 address's IPv6 form as the mapped one.
      address = QHostAddress(address.toIPv6Address());
    }
    for (const auto& [socktype, protocol] : kinds) {
      addrinfo* entry = remoteAnswerEntry(address, port, socktype, protocol);
      if (!entry) {
        freeaddrinfo(first);
        return EAI_MEMORY;
      }
      *next = entry;
      next = &entry->ai_next;
    }
  }
  if (!first) return EAI_ADDRFAMILY;
  if ((flags & AI_CANONNAME) && node) first->ai_canonname = strdup(node);
  *result = first;
  return 0;
}

}  // namespace

RemoteConnectScope::RemoteConnectScope(RemoteAddressRule rule)
    : rule_(std::move(rule)), outer_(tRemoteConnectRule) {
  tRemoteConnectRule = &rule_;
}

RemoteConnectScope::~RemoteConnectScope() { tRemoteConnectRule = outer_; }

}  // namespace brv

// Stands in front of the C library's getaddrinfo for the whole process, so
// the libraries a remote caller's connection goes through resolve by the
// rule of the thread's RemoteConnectScope; without one it is the C
// library's own.
extern "C" int getaddrinfo(const char* __restrict node, const char* __restrict service,
                           const addrinfo* __restrict hints, addrinfo** __restrict result) {
  const brv::RemoteAddressRule* rule = brv::tRemoteConnectRule;
  const brv::GetaddrinfoFunction system = brv::systemGetaddrinfo();
  if (!rule || (hints && (hints->ai_flags & AI_PASSIVE)))
    return system ? system(node, service, hints, result) : EAI_SYSTEM;
  // What approvedAddresses looks up goes to the C library's own (on the
  // lookup's worker, which has no scope); nothing here comes back in.
  brv::tRemoteConnectRule = nullptr;
  const int answer = brv::resolveForRemoteCaller(*rule, node, service, hints, result);
  brv::tRemoteConnectRule = rule;
  return answer;
}
