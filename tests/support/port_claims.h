// The ports a test claimed (free_port.h), given back when the test ends:
// the test program's entry (test_main.cpp) releases them after each test,
// so that a program repeating its tests a thousand times holds no more
// claims than one test makes, and the ports go back to the programs beside
// it. A claim made outside a test (a benchmark's) lasts until the program
// ends. Any thread.
#pragma once

#include <unistd.h>

#include <mutex>
#include <vector>

namespace brv::test {

namespace port_claims_detail {
inline std::mutex& mutex() {
  static std::mutex m;
  return m;
}
inline std::vector<int>& open() {
  static std::vector<int> fds;
  return fds;
}
}  // namespace port_claims_detail

// Keeps the open file that holds a claim, to be released with the others.
inline void keepPortClaim(int fd) {
  std::lock_guard lock(port_claims_detail::mutex());
  port_claims_detail::open().push_back(fd);
}

// Gives back one claim now (a port found taken after all).
inline void dropPortClaim(int fd) {
  {
    std::lock_guard lock(port_claims_detail::mutex());
    std::vector<int>& fds = port_claims_detail::open();
    std::erase(fds, fd);
  }
  ::close(fd);
}

// Gives back every claim kept so far (closing a file drops its lock).
inline void releasePortClaims() {
  std::vector<int> fds;
  {
    std::lock_guard lock(port_claims_detail::mutex());
    fds.swap(port_claims_detail::open());
  }
  for (const int fd : fds) ::close(fd);
}

}  // namespace brv::test
