#pragma once
// What tracks and data channels share: their callbacks, which the owner may
// set and reset from any thread. A callback runs on the transport's threads.

#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

#include "message.h"

namespace brv::rtc {

class Channel {
 public:
  virtual ~Channel() = default;

  virtual bool isOpen() const = 0;
  virtual bool isClosed() const = 0;
  virtual void close() = 0;

  void onOpen(std::function<void()> callback);
  void onClosed(std::function<void()> callback);
  void onError(std::function<void(std::string)> callback);
  // Messages that came before a message callback was set (a peer may send
  // at once on a channel it opened, before our owner has attached) are kept,
  // at most 64 of them and 1 MiB, and handed to the callback first, in order.
  void onMessage(std::function<void(message_variant)> callback);
  void onMessage(std::function<void(binary)> binaryCallback, std::function<void(std::string)> stringCallback);
  // Clears every callback; none runs after this returns, except one that
  // had already started.
  void resetCallbacks();

 protected:
  void triggerOpen();
  void triggerClosed();
  void triggerError(const std::string& error);
  void triggerMessage(message_variant message);

 private:
  mutable std::mutex callbackMutex_;
  std::function<void()> open_, closed_;
  std::function<void(std::string)> error_;
  std::function<void(message_variant)> message_;
  std::deque<message_variant> pending_;  // messages without a callback yet
  std::size_t pendingBytes_ = 0;
  bool flushing_ = false;  // pending messages are being handed over

  void keep(message_variant message);
};

}  // namespace brv::rtc
