#pragma once
// Two peer connections of this process wired to each other: candidates
// and descriptions pass straight across, as signalling would carry them.

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "meetings/rtc/peer_connection.h"

namespace brv::rtc::test {

// What a connection's thread hands the test (a channel or track it opened),
// read on the test's own thread.
template <typename T>
class Handed {
 public:
  Handed& operator=(std::shared_ptr<T> value) {
    std::lock_guard lock(mutex_);
    value_ = std::move(value);
    return *this;
  }
  std::shared_ptr<T> get() const {
    std::lock_guard lock(mutex_);
    return value_;
  }
  explicit operator bool() const { return get() != nullptr; }
  std::shared_ptr<T> operator->() const { return get(); }

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<T> value_;
};

// Polls `done` until it holds or `ms` passes (no event loop needed: the
// connections run on their own threads).
inline bool pollFor(const std::function<bool()>& done, int ms = 60000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return done();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

inline Configuration loopbackConfig() {
  Configuration c;
  c.bindAddress = "127.0.0.1";
  return c;
}

// An RTP packet of `size` bytes with the given header fields.
inline binary rtpPacket(uint32_t ssrc, uint16_t seq, uint8_t pt, size_t size = 100, uint8_t fill = 0x5A) {
  binary p(size, std::byte{fill});
  p[0] = std::byte{0x80};
  p[1] = std::byte{pt};
  p[2] = std::byte(seq >> 8);
  p[3] = std::byte(seq);
  for (int i = 0; i < 4; ++i) p[4 + i] = std::byte(0);
  for (int i = 0; i < 4; ++i) p[8 + i] = std::byte(ssrc >> (24 - 8 * i));
  return p;
}

// Wires `a` (the offerer) and `b`: trickled candidates cross over; `b`
// answers on its own. `tamper` may change the offer on its way.
inline void connectPeers(PeerConnection& a, PeerConnection& b,
                         std::function<void(std::string&)> tamper = nullptr) {
  a.onLocalCandidate([&b](Candidate c) {
    try {
      b.addRemoteCandidate(c);
    } catch (...) {
    }
  });
  b.onLocalCandidate([&a](Candidate c) {
    try {
      a.addRemoteCandidate(c);
    } catch (...) {
    }
  });
  b.onLocalDescription([&a](Description d) {
    if (d.type() == Description::Type::Answer) a.setRemoteDescription(d);
  });
  a.setLocalDescription(Description::Type::Offer);
  std::string offer = a.localDescription()->generateSdp();
  if (tamper) tamper(offer);
  b.setRemoteDescription(Description(offer, Description::Type::Offer));
}

}  // namespace brv::rtc::test
