#pragma once
// One UDP socket shared by every ICE transport of the process that asks
// for the same local port. A reader thread hands each datagram to the
// transport that claimed it: a STUN binding request by the local ufrag of
// its USERNAME (the part before ':'), a STUN response by its transaction
// id or else its sender, anything else by its sender's address, once a
// transport's connectivity checks have learnt that address. Datagrams
// nobody claims are dropped. The socket closes when its last user goes.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "endpoint.h"

namespace brv::rtc {

class UdpMux {
 public:
  class Listener {
   public:
    virtual ~Listener() = default;
    // On the reader thread, under the mux's lock: copy and return.
    virtual void muxDatagram(const Endpoint& from, const uint8_t* data, size_t size) = 0;
  };

  struct Counters {
    uint64_t received = 0, routed = 0, dropped = 0;
  };

  // The socket of `port` (on `bindAddress`, or on every address, IPv6 and
  // IPv4, without one), opened by the first caller. Throws
  // std::runtime_error when the port cannot be bound.
  static std::shared_ptr<UdpMux> acquire(const std::optional<std::string>& bindAddress, uint16_t port);
  // Whether this process holds a shared socket on `port`.
  static bool held(uint16_t port);

  ~UdpMux();
  UdpMux(const UdpMux&) = delete;
  UdpMux& operator=(const UdpMux&) = delete;

  uint16_t port() const { return port_; }
  int family() const { return family_; }  // AF_INET or AF_INET6
  std::optional<std::string> bindAddress() const { return bindAddress_; }

  void claimUfrag(const std::string& ufrag, Listener* listener);
  void claimAddress(const Endpoint& from, Listener* listener);
  void claimTransaction(const std::string& transactionId, Listener* listener);
  void releaseTransaction(const std::string& transactionId);
  // Drops everything `listener` claimed; no datagram reaches it afterwards.
  void release(Listener* listener);

  bool sendTo(const Endpoint& to, const uint8_t* data, size_t size);
  Counters counters() const;

  // The listener a datagram from `from` goes to, or null (tests).
  Listener* route(const Endpoint& from, const uint8_t* data, size_t size) const;

 private:
  UdpMux(int fd, int family, uint16_t port, std::optional<std::string> bindAddress, std::string key);
  void run();
  Listener* routeLocked(const Endpoint& from, const uint8_t* data, size_t size) const;

  int fd_ = -1;
  int wake_[2] = {-1, -1};
  int family_ = 0;
  uint16_t port_ = 0;
  std::optional<std::string> bindAddress_;
  std::string registryKey_;
  mutable std::mutex mutex_;
  std::unordered_map<std::string, Listener*> ufrags_, addresses_, transactions_;
  std::atomic<uint64_t> received_{0}, routed_{0}, dropped_{0};
  std::atomic<bool> stop_{false};
  std::thread reader_;
};

}  // namespace brv::rtc
