#include "configuration.h"

#include <stdexcept>

namespace brv::rtc {

IceServer::IceServer(const std::string& url) {
  std::string rest;
  if (url.rfind("stun:", 0) == 0) {
    type = Type::Stun;
    rest = url.substr(5);
  } else if (url.rfind("stuns:", 0) == 0) {
    type = Type::Stun;
    rest = url.substr(6);
  } else if (url.rfind("turn:", 0) == 0) {
    type = Type::Turn;
    rest = url.substr(5);
  } else if (url.rfind("turns:", 0) == 0) {
    type = Type::Turn;
    relayType = RelayType::TurnTls;
    port = 5349;
    rest = url.substr(6);
  } else {
    throw std::invalid_argument("unknown ICE server scheme: " + url);
  }
  if (const size_t q = rest.find('?'); q != std::string::npos) {
    const std::string query = rest.substr(q + 1);
    rest.resize(q);
    if (query == "transport=tcp" && relayType != RelayType::TurnTls) relayType = RelayType::TurnTcp;
  }
  if (const size_t at = rest.rfind('@'); at != std::string::npos) {
    const std::string cred = rest.substr(0, at);
    rest = rest.substr(at + 1);
    const size_t colon = cred.find(':');
    username = cred.substr(0, colon);
    if (colon != std::string::npos) password = cred.substr(colon + 1);
  }
  std::string portText;
  if (!rest.empty() && rest[0] == '[') {
    const size_t close = rest.find(']');
    if (close == std::string::npos) throw std::invalid_argument("bad ICE server address: " + url);
    hostname = rest.substr(1, close - 1);
    if (close + 1 < rest.size() && rest[close + 1] == ':') portText = rest.substr(close + 2);
  } else {
    const size_t colon = rest.rfind(':');
    hostname = rest.substr(0, colon);
    if (colon != std::string::npos) portText = rest.substr(colon + 1);
  }
  if (hostname.empty()) throw std::invalid_argument("ICE server without host: " + url);
  if (!portText.empty()) {
    unsigned long p = 0;
    try {
      p = std::stoul(portText);
    } catch (...) {
      throw std::invalid_argument("bad ICE server port: " + url);
    }
    if (p == 0 || p > 65535) throw std::invalid_argument("bad ICE server port: " + url);
    port = uint16_t(p);
  }
}

IceServer::IceServer(std::string host, uint16_t p) : hostname(std::move(host)), port(p), type(Type::Stun) {}

IceServer::IceServer(std::string host, uint16_t p, std::string user, std::string pass, RelayType relay)
    : hostname(std::move(host)), port(p), type(Type::Turn), username(std::move(user)),
      password(std::move(pass)), relayType(relay) {}

bool sharesUdpPort(const Configuration& config) {
  if (!config.enableIceUdpMux || config.portRangeBegin == 0 || config.portRangeBegin != config.portRangeEnd)
    return false;
  if (config.iceTransportPolicy == TransportPolicy::Relay) return false;
  for (const auto& server : config.iceServers)
    if (server.type == IceServer::Type::Turn) return false;
  return true;
}

}  // namespace brv::rtc
