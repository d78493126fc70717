#pragma once
// Messages that travel through a track's handler chain and a data channel:
// RTP packets are binary messages, RTCP packets control messages.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace brv::rtc {

using binary = std::vector<std::byte>;
using message_variant = std::variant<binary, std::string>;

// How a data-channel message is delivered (SCTP partial reliability).
struct Reliability {
  bool unordered = false;
  std::optional<unsigned> maxRetransmits;
  std::optional<std::chrono::milliseconds> maxPacketLifeTime;
};

// Timing of a whole media frame handed to Track::sendFrame.
struct FrameInfo {
  FrameInfo(uint32_t ts = 0) : timestamp(ts) {}
  uint32_t timestamp = 0;  // RTP time stamp of the frame
  uint8_t payloadType = 0;  // 0 = the packetiser's own
};

struct Message : binary {
  enum Type { Binary, String, Control, Reset };
  Message(size_t size = 0, Type t = Binary) : binary(size), type(t) {}
  template <typename It>
  Message(It begin, It end, Type t = Binary) : binary(begin, end), type(t) {}

  Type type = Binary;
  unsigned stream = 0;  // data-channel stream id; unused on tracks
  std::shared_ptr<Reliability> reliability;
  std::shared_ptr<FrameInfo> frameInfo;
};

using message_ptr = std::shared_ptr<Message>;
using message_vector = std::vector<message_ptr>;
using message_callback = std::function<void(message_ptr)>;

message_ptr make_message(size_t size, Message::Type type = Message::Binary, unsigned stream = 0,
                         std::shared_ptr<Reliability> reliability = nullptr);
message_ptr make_message(const std::byte* data, size_t size, Message::Type type = Message::Binary,
                         unsigned stream = 0, std::shared_ptr<Reliability> reliability = nullptr);
message_ptr make_message(binary&& data, Message::Type type = Message::Binary, unsigned stream = 0,
                         std::shared_ptr<Reliability> reliability = nullptr);
// A binary or text variant as a message (text keeps the String type).
message_ptr make_message(message_variant data);
// The message as a variant again (String messages as text).
message_variant to_variant(const Message& message);

}  // namespace brv::rtc
