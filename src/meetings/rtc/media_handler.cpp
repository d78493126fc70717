/*
 * Links handlers into a chain and passes batches and requests along it by recursion, one link
 * calling the next link's chain method. nextMutex_ guards just the pointer to the next link, so a
 * chain can be relinked while another thread walks it.
 */
#include "media_handler.h"

namespace brv::rtc {

void MediaHandler::addToChain(std::shared_ptr<MediaHandler> handler) { last()->setNext(std::move(handler)); }

void MediaHandler::setNext(std::shared_ptr<MediaHandler> handler) {
  std::lock_guard lock(nextMutex_);
  next_ = std::move(handler);
}

std::shared_ptr<MediaHandler> MediaHandler::next() const {
  std::lock_guard lock(nextMutex_);
  // The returned copy keeps the next link alive after the lock is gone, so handlers run without
  // nextMutex_ held.
  return next_;
}

std::shared_ptr<MediaHandler> MediaHandler::last() {
  // Needs this link to be owned by a shared_ptr already; otherwise std::bad_weak_ptr is thrown.
  std::shared_ptr<MediaHandler> at = shared_from_this();
  while (auto n = at->next()) at = n;
  return at;
}

void MediaHandler::mediaChain(const Description::Media& description) {
  media(description);
  if (auto n = next()) n->mediaChain(description);
}

void MediaHandler::incomingChain(message_vector& messages, const message_callback& send) {
  if (auto n = next()) n->incomingChain(messages, send);
  incoming(messages, send);
}

void MediaHandler::outgoingChain(message_vector& messages, const message_callback& send) {
  outgoing(messages, send);
  if (auto n = next()) n->outgoingChain(messages, send);
}

bool MediaHandler::requestKeyframeChain(const message_callback& send) {
  if (requestKeyframe(send)) return true;
  auto n = next();
  return n && n->requestKeyframeChain(send);
}

bool MediaHandler::requestBitrateChain(unsigned int bitrate, const message_callback& send) {
  if (requestBitrate(bitrate, send)) return true;
  auto n = next();
  return n && n->requestBitrateChain(bitrate, send);
}

}  // namespace brv::rtc
