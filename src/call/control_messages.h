// The JSON text messages the two ends of a call exchange on the control
// channel: what is parsed out of a received one, and the ones this side
// sends. Sent messages are compact, with keys in ascending order.
#pragma once

#include <optional>
#include <string>

namespace brv::call {

// Chat lines longer than this many bytes are cut, at a character boundary.
inline constexpr std::size_t kMaxChatBytes = 1000;
// Received texts longer than this are not parsed.
inline constexpr std::size_t kMaxControlBytes = 65536;

// The picture a called host asks for, clamped to what a call may send.
struct RemoteVideo {
  int width = 0;   // 0: not given (the input's own setting stays)
  int height = 0;
  int fps = 0;
  int maxKbps = 0;
  bool operator==(const RemoteVideo&) const = default;
};

struct ControlMessage {
  std::string type;             // empty for text that is no message
  std::string text;             // "chat": the line, already cut
  std::optional<RemoteVideo> video;  // "settings" with a "video" object
};

// The message a received text holds; `type` stays empty for text that is
// not a JSON object with a string "type", or is too long to read.
ControlMessage parseControl(const std::string& text);

// `text` cut to at most `bytes` bytes without splitting a UTF-8 character.
std::string cutUtf8(const std::string& text, std::size_t bytes);

std::string chatMessage(const std::string& from, const std::string& text);
std::string byeMessage();
std::string awayMessage();
std::string reconnectMessage();

}  // namespace brv::call
