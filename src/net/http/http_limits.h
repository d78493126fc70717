// The limits of the HTTP server in one place: worker pool, time-outs, body
// size and the login throttle.
#pragma once

#include <chrono>
#include <cstddef>

namespace brv::net::http {

inline constexpr std::size_t kBaseWorkers = 64;  // always running
inline constexpr std::size_t kMaxWorkers = 512;  // at most, under load
inline constexpr auto kExtraWorkerIdle = std::chrono::seconds(3);
inline constexpr std::size_t kKeepAliveMaxRequests = 1000;
inline constexpr int kReadTimeoutSec = 10;
inline constexpr int kWriteTimeoutSec = 10;
inline constexpr std::size_t kMaxBodyBytes = 8u << 20;  // 8 MiB

// How long a request waits for the GUI thread before it is answered Busy.
inline constexpr int kGuiTimeoutMs = 15000;

// Failed logins: this many from one peer within the window block its
// logins until the window ends.
inline constexpr int kLoginFailuresAllowed = 10;
inline constexpr auto kLoginWindow = std::chrono::seconds(60);
// Peers remembered at most; older records are dropped first.
inline constexpr std::size_t kLoginPeersTracked = 4096;

}  // namespace brv::net::http
