#pragma once
// SCTP (RFC 8261) over the DTLS connection with usrsctp: one association,
// messages by stream and payload protocol id, stream resets for closing.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "message.h"

struct socket;

namespace brv::rtc {

class SctpTransport : public std::enable_shared_from_this<SctpTransport> {
 public:
  // Payload protocol identifiers of WebRTC data channels (RFC 8831).
  enum Ppid : uint32_t { Dcep = 50, String = 51, Binary = 53, StringEmpty = 56, BinaryEmpty = 57 };
  // Largest message taken from the peer (the max-message-size we announce).
  static constexpr size_t kMaxMessageBytes = 262144;

  struct Callbacks {
    std::function<bool(const uint8_t*, size_t)> send;  // to DTLS
    std::function<void()> connected;
    std::function<void()> closed;
    std::function<void(uint16_t stream, uint32_t ppid, std::vector<uint8_t> data)> message;
    std::function<void(uint16_t stream)> reset;  // the peer closed a stream
  };

  static std::shared_ptr<SctpTransport> create(uint16_t localPort, uint16_t remotePort, Callbacks callbacks);
  ~SctpTransport();

  void start();  // connects (both ends do)
  void stop();
  void incoming(const uint8_t* data, size_t size);  // from DTLS
  // Queues what the association cannot take yet (up to kMaxQueuedBytes);
  // false when the queue is full or the association is down.
  bool send(uint16_t stream, uint32_t ppid, const uint8_t* data, size_t size, const Reliability* reliability);
  static constexpr size_t kMaxQueuedBytes = 16 * 1024 * 1024;
  // From usrsctp when send buffer space frees up.
  void flush();
  void resetStream(uint16_t stream);
  bool connected() const { return connected_; }

  // From usrsctp's threads.
  bool output(const uint8_t* data, size_t size);
  void onNotification(const uint8_t* data, size_t len);
  void onData(uint16_t stream, uint32_t ppid, const uint8_t* data, size_t len, bool complete);

 private:
  SctpTransport(uint16_t localPort, uint16_t remotePort, Callbacks callbacks);

  uintptr_t id_;
  uint16_t localPort_, remotePort_;
  Callbacks callbacks_;
  // Published once bound and connecting: a packet fed to usrsctp before
  // that would be out of the blue, and answered with an ABORT.
  std::atomic<struct socket*> sock_{nullptr};
  std::atomic<bool> connected_{false};
  std::atomic<bool> stopping_{false}, stopped_{false};
  struct Pending {
    uint16_t stream;
    uint32_t ppid;
    std::vector<uint8_t> data;
    std::optional<Reliability> reliability;
  };
  // 1 sent, 0 would block, -1 failed.
  int sendNow(uint16_t stream, uint32_t ppid, const uint8_t* data, size_t size, const Reliability* reliability);
  std::mutex sendMutex_;
  std::vector<Pending> queue_;
  size_t queueHead_ = 0, queuedBytes_ = 0;
  std::mutex partialMutex_;
  std::map<uint16_t, std::vector<uint8_t>> partial_;
  std::map<uint16_t, bool> oversized_;
};

}  // namespace brv::rtc
