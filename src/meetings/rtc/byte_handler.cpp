#include "byte_handler.h"

namespace brv::rtc {

ByteHandler::ByteHandler(Incoming incoming, Request keyframe, BitrateRequest bitrate)
    : incoming_(std::move(incoming)), keyframe_(std::move(keyframe)), bitrate_(std::move(bitrate)) {}

ByteHandler::Send ByteHandler::bytesSender(const message_callback& send) {
  return [send](const std::vector<uint8_t>& packet, bool control) {
    send(make_message(reinterpret_cast<const std::byte*>(packet.data()), packet.size(),
                      control ? Message::Control : Message::Binary));
  };
}

void ByteHandler::incoming(message_vector& messages, const message_callback& send) {
  if (!incoming_) return;
  const Send out = bytesSender(send);
  message_vector kept;
  kept.reserve(messages.size());
  for (auto& m : messages) {
    if (!m) continue;
    if (incoming_(reinterpret_cast<const uint8_t*>(m->data()), m->size(), m->type == Message::Control, out))
      kept.push_back(std::move(m));
  }
  messages.swap(kept);
}

bool ByteHandler::requestKeyframe(const message_callback& send) {
  return keyframe_ && keyframe_(bytesSender(send));
}

bool ByteHandler::requestBitrate(unsigned int bitrate, const message_callback& send) {
  return bitrate_ && bitrate_(bitrate, bytesSender(send));
}

}  // namespace brv::rtc
