/*
 * Carries media messages between the transport's sender and the channel callbacks, through a
 * handler chain when one is set. Outgoing and incoming messages travel as a batch that the chain
 * may change before the rest is sent or delivered. `mutex_` guards the description and the head of
 * the chain, and is released before a handler is called; the open and closed states are atomics.
 */
#include "track.h"

namespace brv::rtc {

Track::Track(Description::Media description, Sender sender)
    : description_(std::move(description)), sender_(std::move(sender)) {}

std::string Track::mid() const {
  std::lock_guard lock(mutex_);
  return description_.mid();
}

Description::Direction Track::direction() const {
  std::lock_guard lock(mutex_);
  return description_.direction();
}

Description::Media Track::description() const {
  std::lock_guard lock(mutex_);
  return description_;
}

void Track::setDescription(Description::Media description) {
  std::shared_ptr<MediaHandler> handler;
  {
    std::lock_guard lock(mutex_);
    // The new description's own mid is overwritten, so the section keeps its identity.
    description.setMid(description_.mid());
    description_ = std::move(description);
    handler = handler_;
  }
  // Outside the lock, since `description()` takes the same non-recursive mutex.
  if (handler) handler->mediaChain(this->description());
}

void Track::setMediaHandler(std::shared_ptr<MediaHandler> handler) {
  {
    std::lock_guard lock(mutex_);
    handler_ = handler;
  }
  if (handler) handler->mediaChain(description());
}

void Track::chainMediaHandler(std::shared_ptr<MediaHandler> handler) {
  std::shared_ptr<MediaHandler> head = getMediaHandler();
  if (!head) {
    setMediaHandler(std::move(handler));
    return;
  }
  // The new handler learns the description before it joins, as the head did in `setMediaHandler`.
  handler->mediaChain(description());
  head->addToChain(std::move(handler));
}

std::shared_ptr<MediaHandler> Track::getMediaHandler() const {
  std::lock_guard lock(mutex_);
  return handler_;
}

message_callback Track::directSend() {
  // A handler may keep this callback; the weak pointer stops it from keeping the track alive, and
  // once the track is gone or closed the callback drops messages.
  std::weak_ptr<Track> weak = weak_from_this();
  return [weak](message_ptr m) {
    if (auto self = weak.lock(); self && m && self->isOpen()) self->sender_(std::move(m));
  };
}

bool Track::sendThroughChain(message_ptr message) {
  if (!isOpen()) return false;
  message_vector batch{std::move(message)};
  if (auto handler = getMediaHandler()) handler->outgoingChain(batch, directSend());
  bool ok = true;
  // Calling `sender_` before testing `ok` sends the remaining messages even after one failed. A
  // batch the chain has emptied counts as success.
  for (auto& m : batch)
    if (m) ok = sender_(m) && ok;
  return ok;
}

bool Track::send(message_variant data) {
  auto m = make_message(std::move(data));
  if (m->type == Message::String) m->type = Message::Control;  // text is never media
  return sendThroughChain(std::move(m));
}

bool Track::send(const std::byte* data, size_t size) { return sendThroughChain(make_message(data, size)); }

bool Track::sendFrame(binary frame, FrameInfo info) {
  auto m = make_message(std::move(frame));
  m->frameInfo = std::make_shared<FrameInfo>(info);
  return sendThroughChain(std::move(m));
}

bool Track::sendFrame(const std::byte* data, size_t size, FrameInfo info) {
  return sendFrame(binary(data, data + size), info);
}

bool Track::requestKeyframe() {
  auto handler = getMediaHandler();
  return handler && handler->requestKeyframeChain(directSend());
}

bool Track::requestBitrate(unsigned int bitrate) {
  auto handler = getMediaHandler();
  return handler && handler->requestBitrateChain(bitrate, directSend());
}

void Track::close() {
  // The exchange lets one caller through, so the closed callback fires once even if both ends
  // close together.
  if (closed_.exchange(true)) return;
  triggerClosed();
}

void Track::setOpen() {
  // A closed track does not open again, and a repeated call does not fire the callback twice.
  if (closed_ || open_.exchange(true)) return;
  triggerOpen();
}

void Track::setTransportClosed() { close(); }

void Track::incoming(message_vector messages) {
  if (closed_) return;
  // Counts messages as they arrive, before the chain can drop or add some.
  received_ += messages.size();
  if (auto handler = getMediaHandler()) handler->incomingChain(messages, directSend());
  for (auto& m : messages)
    if (m) triggerMessage(binary(m->begin(), m->end()));
}

}  // namespace brv::rtc
