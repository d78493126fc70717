#include "control/ptz/ptz_target.h"

#include <algorithm>
#include <cctype>

#include "state/input_state.h"

namespace brv::ptz {

namespace {

// The longest host name DNS can carry.
constexpr std::size_t kMaxHostLength = 253;

std::string trimmed(const std::string& text) {
  std::size_t b = 0, e = text.size();
  while (b < e && std::isspace(static_cast<unsigned char>(text[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1]))) --e;
  return text.substr(b, e - b);
}

// A scheme of lower-case letters before "://" ("http://"); an upper-case
// one is kept and ends up as the host.
std::size_t schemeLength(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] >= 'a' && text[i] <= 'z') ++i;
  if (i > 0 && text.compare(i, 3, "://") == 0) return i + 3;
  return 0;
}

// The port text after a colon: 1..65535 sets it, a number out of range
// makes the address unusable (false), anything else keeps the default.
bool readPort(const std::string& text, int& port) {
  if (text.empty()) return true;
  long value = 0;
  for (char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return true;
    value = std::min(value * 10 + (c - '0'), 1000000L);
  }
  if (value > 65535) return false;
  if (value > 0) port = static_cast<int>(value);
  return true;
}

}  // namespace

Target parseAddress(const std::string& address, Protocol protocol, int defaultPort) {
  Target t{protocol, {}, defaultPort};
  std::string text = trimmed(address);
  text.erase(0, schemeLength(text));
  if (const auto slash = text.find('/'); slash != std::string::npos) text.resize(slash);

  std::string host;
  if (!text.empty() && text[0] == '[') {
    // "[v6]" or "[v6]:port"
    const auto close = text.find(']');
    if (close == std::string::npos) return t;
    host = text.substr(1, close - 1);
    const std::string rest = text.substr(close + 1);
    if (!rest.empty()) {
      if (rest[0] != ':' || !readPort(rest.substr(1), t.port)) return t;
    }
  } else if (std::count(text.begin(), text.end(), ':') >= 2) {
    host = text;  // a bare IPv6 address carries no port
  } else {
    const auto colon = text.rfind(':');
    if (colon != std::string::npos && colon > 0) {
      if (!readPort(text.substr(colon + 1), t.port)) return t;
      text.resize(colon);
    } else if (colon == 0) {
      text.clear();
    }
    host = text;
  }
  if (host.size() > kMaxHostLength) return t;
  t.host = host;
  return t;
}

Target parseAddress(const InputState& input, Protocol protocol, int defaultPort) {
  return parseAddress(input.ptz ? input.ptz->address : std::string(), protocol, defaultPort);
}

Target targetOf(const InputState& input) {
  const std::string type = input.ptz ? input.ptz->deviceType : std::string("None");
  if (type == "PTZ Optics VISCA UDP" || type == "iSmart VISCA UDP")
    return parseAddress(input, Protocol::ViscaUdp, 1259);
  if (type == "Sony VISCA over IP" || type == "Sony CGI PTZ")
    return parseAddress(input, Protocol::ViscaIp, 52381);
  if (type == "Panasonic CGI PTZ") return parseAddress(input, Protocol::Panasonic, 80);
  if (input.type == "NDI" && (type == "None" || type == "NDI PTZ")) return {Protocol::None, {}, 0};
  return {Protocol::Digital, {}, 0};
}

}  // namespace brv::ptz
