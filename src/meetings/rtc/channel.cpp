#include "channel.h"

#include "logger.h"

namespace brv::rtc {

void Channel::onOpen(std::function<void()> callback) {
  bool openNow = false;
  {
    std::lock_guard lock(callbackMutex_);
    open_ = std::move(callback);
    openNow = open_ && isOpen();
  }
  // A channel that opened before its owner asked still tells it once.
  if (openNow) triggerOpen();
}

void Channel::onClosed(std::function<void()> callback) {
  std::lock_guard lock(callbackMutex_);
  closed_ = std::move(callback);
}

void Channel::onError(std::function<void(std::string)> callback) {
  std::lock_guard lock(callbackMutex_);
  error_ = std::move(callback);
}

namespace {

constexpr std::size_t kKeptMessages = 64;
constexpr std::size_t kKeptBytes = 1 << 20;

std::size_t sizeOf(const message_variant& m) {
  if (const auto* b = std::get_if<binary>(&m)) return b->size();
  return std::get<std::string>(m).size();
}

}  // namespace

void Channel::keep(message_variant message) {
  const std::size_t size = sizeOf(message);
  // Full: the newest is dropped, so the first messages of a channel survive.
  if (pending_.size() >= kKeptMessages || pendingBytes_ + size > kKeptBytes) return;
  pendingBytes_ += size;
  pending_.push_back(std::move(message));
}

void Channel::onMessage(std::function<void(message_variant)> callback) {
  {
    std::lock_guard lock(callbackMutex_);
    message_ = std::move(callback);
    if (!message_ || flushing_ || pending_.empty()) return;
    flushing_ = true;
  }
  // Messages that arrive meanwhile queue behind these, so order is kept.
  for (;;) {
    message_variant m;
    std::function<void(message_variant)> f;
    {
      std::lock_guard lock(callbackMutex_);
      if (pending_.empty() || !message_) {
        flushing_ = false;
        return;
      }
      m = std::move(pending_.front());
      pending_.pop_front();
      pendingBytes_ -= sizeOf(m);
      f = message_;
    }
    guarded("message", [&] { f(std::move(m)); });
  }
}

void Channel::onMessage(std::function<void(binary)> binaryCallback, std::function<void(std::string)> stringCallback) {
  onMessage([b = std::move(binaryCallback), s = std::move(stringCallback)](message_variant m) {
    if (auto* bin = std::get_if<binary>(&m)) {
      if (b) b(std::move(*bin));
    } else if (s) {
      s(std::move(std::get<std::string>(m)));
    }
  });
}

void Channel::resetCallbacks() {
  std::lock_guard lock(callbackMutex_);
  open_ = nullptr;
  closed_ = nullptr;
  error_ = nullptr;
  message_ = nullptr;
  pending_.clear();
  pendingBytes_ = 0;
}

void Channel::triggerOpen() {
  std::function<void()> f;
  {
    std::lock_guard lock(callbackMutex_);
    f = open_;
  }
  if (f) guarded("open", f);
}

void Channel::triggerClosed() {
  std::function<void()> f;
  {
    std::lock_guard lock(callbackMutex_);
    f = closed_;
  }
  if (f) guarded("closed", f);
}

void Channel::triggerError(const std::string& error) {
  std::function<void(std::string)> f;
  {
    std::lock_guard lock(callbackMutex_);
    f = error_;
  }
  if (f) guarded("error", [&] { f(error); });
}

void Channel::triggerMessage(message_variant message) {
  std::function<void(message_variant)> f;
  {
    std::lock_guard lock(callbackMutex_);
    if (!message_ || flushing_) {
      keep(std::move(message));
      return;
    }
    f = message_;
  }
  guarded("message", [&] { f(std::move(message)); });
}

}  // namespace brv::rtc
