/*
 * Turns received control-channel text into a ControlMessage and builds the texts this side sends.
 * Unusable text gives an empty type, while a bad or absent field inside a known message reads as 0
 * or stays unset. Numbers from the other end pass through boundedNumber and then a range limit
 * before they reach a RemoteVideo.
 */
#include "call/control_messages.h"
#include "state/json_reader.h"

#include <algorithm>

#include <nlohmann/json.hpp>

namespace brv::call {

namespace {

using nlohmann::json;

// An integer member, or 0 when absent or not a boundedNumber.
int boundedNumber(const json& object, const char* name) {
  const auto it = object.find(name);
  if (it == object.end() || !it->is_number()) return 0;
  // Saturated before the cast, since converting an out-of-range double to int is undefined: 1e12
  // gives 1000000, and 29.97 gives 29.
  const double v = it->get<double>();
  return v >= 1e6 ? 1000000 : v <= -1e6 ? -1000000 : static_cast<int>(v);
}

// Zero and negative values mean not given. Others are clamped, then rounded down to even: 1281
// gives 1280, and 100 with a low of 160 gives 160.
int clampEven(int value, int low, int high) {
  if (value <= 0) return 0;
  return std::clamp(value, low, high) & ~1;
}

// The replace handler turns invalid UTF-8 into U+FFFD, where the default one would throw out of
// dump().
std::string compact(const json& message) {
  return message.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace

std::string cutUtf8(const std::string& text, std::size_t bytes) {
  if (text.size() <= bytes) return text;
  std::size_t end = bytes;
  // Step back over continuation bytes to the start of the cut character.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

ControlMessage parseControl(const std::string& text) {
  ControlMessage out;
  if (text.size() > kMaxControlBytes) return out;
  const json message = brv::readJson(text);
  if (!message.is_object()) return out;
  const auto type = message.find("type");
  if (type == message.end() || !type->is_string()) return out;
  out.type = type->get<std::string>();
  if (out.type == "chat") {
    const auto line = message.find("text");
    if (line != message.end() && line->is_string())
      out.text = cutUtf8(line->get<std::string>(), kMaxChatBytes);
  } else if (out.type == "settings") {
    const auto video = message.find("video");
    if (video != message.end() && video->is_object()) {
      RemoteVideo v;
      v.width = clampEven(boundedNumber(*video, "width"), 160, 3840);
      v.height = clampEven(boundedNumber(*video, "height"), 90, 2160);
      const int fps = boundedNumber(*video, "fps");
      v.fps = fps > 0 ? std::min(fps, 60) : 0;
      const int kbps = boundedNumber(*video, "maxKbps");
      v.maxKbps = kbps > 0 ? std::clamp(kbps, 50, 20000) : 0;
      out.video = v;
    }
  }
  return out;
}

std::string chatMessage(const std::string& from, const std::string& text) {
  return compact({{"type", "chat"}, {"from", from}, {"text", text}});
}
std::string byeMessage() { return R"({"type":"bye"})"; }
std::string awayMessage() { return R"({"type":"away"})"; }
std::string reconnectMessage() { return R"({"type":"reconnect"})"; }

}  // namespace brv::call
