/*
 * Builds shared messages from a size, copied bytes, a moved buffer or a variant, and turns a
 * message back into a variant. The variant overload hands on to the buffer and byte overloads,
 * leaving stream 0 and no reliability.
 */
#include "message.h"

namespace brv::rtc {

message_ptr make_message(size_t size, Message::Type type, unsigned stream,
                         std::shared_ptr<Reliability> reliability) {
  auto m = std::make_shared<Message>(size, type);
  m->stream = stream;
  m->reliability = std::move(reliability);
  return m;
}

message_ptr make_message(const std::byte* data, size_t size, Message::Type type, unsigned stream,
                         std::shared_ptr<Reliability> reliability) {
  auto m = std::make_shared<Message>(data, data + size, type);
  m->stream = stream;
  m->reliability = std::move(reliability);
  return m;
}

message_ptr make_message(binary&& data, Message::Type type, unsigned stream,
                         std::shared_ptr<Reliability> reliability) {
  // Starts empty; the next line moves the buffer into the vector base, so the bytes are not
  // copied.
  auto m = std::make_shared<Message>(0, type);
  static_cast<binary&>(*m) = std::move(data);
  m->stream = stream;
  m->reliability = std::move(reliability);
  return m;
}

message_ptr make_message(message_variant data) {
  if (auto* b = std::get_if<binary>(&data)) return make_message(std::move(*b));
  const auto& s = std::get<std::string>(data);
  auto* p = reinterpret_cast<const std::byte*>(s.data());
  return make_message(p, s.size(), Message::String);
}

message_variant to_variant(const Message& message) {
  if (message.type == Message::String)
    return std::string(reinterpret_cast<const char*>(message.data()), message.size());
  // Control and Reset messages also come back as binary, so the variant no longer tells them
  // apart.
  return binary(message.begin(), message.end());
}

}  // namespace brv::rtc
