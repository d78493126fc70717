#pragma once
// What tracks and data channels share: their callbacks, which the owner may
// set and reset from any thread. A callback runs on the transport's threads.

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
};

}  // namespace brv::rtc
