// Reads the OSC socket on a thread of its own: datagrams are taken from the
// system as they come, whatever the GUI thread is doing, and handed on to
// the inbox (osc_inbox.h), so that none waits in the system's small buffer
// until it overflows. What the system dropped all the same before this
// thread read it (the thread given no processor while a flood filled the
// buffer) is counted from the system's own count.
#pragma once

#include <QHostAddress>
#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

#include "control/osc/osc_inbox.h"

namespace brv::osc {

class SocketReader {
 public:
  // Called on the reader's thread for each datagram read, with its time of
  // arrival set.
  using Got = std::function<void(Datagram datagram)>;
  // Called on the reader's thread after each wake, and at least every
  // kTickMs while it waits.
  using Tick = std::function<void()>;
  static constexpr int kTickMs = 100;

  SocketReader() = default;
  ~SocketReader() { stop(); }
  SocketReader(const SocketReader&) = delete;
  SocketReader& operator=(const SocketReader&) = delete;

  // Reads the bound UDP socket `fd` (which stays its owner's) until stop.
  void start(int fd, Got got, Tick tick = {});
  // Returns once the thread no longer reads; `got` is not called after.
  void stop();
  bool running() const { return thread_.joinable(); }
  // Datagrams the system dropped for want of room before they were read.
  std::uint64_t systemDrops() const { return systemDrops_.load(std::memory_order_relaxed); }

 private:
  void loop(int fd, const Got& got, const Tick& tick);

  std::thread thread_;
  int wake_ = -1;  // an eventfd that ends the loop
  std::atomic<std::uint64_t> systemDrops_{0};
};

}  // namespace brv::osc
