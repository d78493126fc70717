// Costly text queries run on a small pool of threads of their own, never on
// a server's serving thread or the GUI thread. Each peer (an address, and
// on loopback one program, whatever its connections) has its own queue and
// at most one query running; peers take turns, so a burst from one peer
// waits for that peer alone. A peer whose last query was costly runs only on the shared threads;
// one more thread takes only peers whose queries are cheap, so a cheap
// query never waits behind others' costly ones. A job finds out itself
// whether its asker still waits for it.
#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace brv::net {

// Threads for every peer, and one more for peers whose queries are cheap.
inline constexpr int kXPathThreads = 2;
// A query that took longer makes its peer a costly one for a while.
inline constexpr auto kCostlyQuery = std::chrono::milliseconds(20);
inline constexpr auto kCostlyFor = std::chrono::seconds(10);

// Runs `job` on the pool after the earlier jobs of `peer`. Any thread.
void runQuery(const std::string& peer, std::function<void()> job);

}  // namespace brv::net
