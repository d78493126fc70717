// The limits of the HTTP server in one place: worker pool, time-outs, body
// size and the login throttle.
#pragma once

#include <chrono>
#include <cstddef>

namespace brv::net::http {

inline constexpr std::size_t kBaseWorkers = 64;  // always running
inline constexpr std::size_t kMaxWorkers = 256;  // at most, under load
// The largest worker count in force: kMaxWorkers, fewer when the open-file
// limit leaves no descriptor for as many connections.
std::size_t workerCap();
inline constexpr auto kExtraWorkerIdle = std::chrono::seconds(3);
inline constexpr std::size_t kKeepAliveMaxRequests = 1000;
// How long a kept-alive connection waits for its next request.
inline constexpr int kKeepAliveTimeoutSec = 5;
inline constexpr int kReadTimeoutSec = 10;
// A request's header section must arrive within this long of its first
// byte, however slowly it trickles in.
inline constexpr int kHeadTimeoutMs = 10000;
// Connections one peer address holds at once (on loopback, one program);
// 503 beyond. When every worker is taken, the share holding the most gives
// up its oldest connection that waits for a request.
inline constexpr int kMaxConnectionsPerShare = 32;
inline constexpr int kWriteTimeoutSec = 10;
inline constexpr std::size_t kMaxBodyBytes = 8u << 20;  // 8 MiB
// A body of any kind stops being read here: kMaxBodyBytes and room for the
// framing of a chunked body; 413 beyond.
inline constexpr std::size_t kMaxBodyWireBytes = kMaxBodyBytes + (1u << 20);
// The header section: at most this many headers and bytes; 431 beyond.
inline constexpr std::size_t kMaxHeaderLines = 100;
inline constexpr std::size_t kMaxHeaderBytes = 64u << 10;
// After answering 431 or 413, what the peer still sends is read and
// dropped for this long (or this much) before the connection closes.
inline constexpr auto kRefusalDrain = std::chrono::seconds(2);
inline constexpr std::size_t kRefusalDrainBytes = 64u << 20;
// A reply larger than this gives freed memory back to the system.
inline constexpr std::size_t kTrimAfterReplyBytes = 1u << 20;

// Failed logins: this many from one peer within the window block its
// logins until the window ends.
inline constexpr int kLoginFailuresAllowed = 10;
inline constexpr auto kLoginWindow = std::chrono::seconds(60);
// Failed logins of all clients together within the window before a client
// that has not logged in right waits (net/http/shared_guess_limit.h).
inline constexpr int kLoginFailuresAllClients = 30;
// Peers remembered at most; older records are dropped first.
inline constexpr std::size_t kLoginPeersTracked = 4096;

}  // namespace brv::net::http
