// Costly text queries run on a small pool of threads of their own, never on
// a server's serving thread or the GUI thread. Each peer (a TCP connection,
// an HTTP client's address) has its own queue and at most one query
// running; peers take turns, so a burst from one peer waits for that peer
// alone. A job finds out itself whether its asker still waits for it.
#pragma once

#include <functional>
#include <string>

namespace brv::net {

inline constexpr int kXPathThreads = 2;

// Runs `job` on the pool after the earlier jobs of `peer`. Any thread.
void runQuery(const std::string& peer, std::function<void()> job);

}  // namespace brv::net
