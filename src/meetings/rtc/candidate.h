#pragma once
// One ICE candidate in its SDP form ("candidate:..." of RFC 8839), with the
// media section it belongs to.

#include <cstdint>
#include <optional>
#include <string>

namespace brv::rtc {

class Candidate {
 public:
  enum class Type { Unknown, Host, ServerReflexive, PeerReflexive, Relayed };

  Candidate() = default;
  // Accepts the text with or without a leading "a=".
  explicit Candidate(std::string candidate, std::string mid = "");

  std::string candidate() const { return "candidate:" + body_; }
  std::string mid() const { return mid_; }
  void setMid(std::string mid) { mid_ = std::move(mid); }
  bool valid() const { return valid_; }

  Type type() const { return type_; }
  std::string typeString() const;
  std::string transport() const { return transport_; }  // "UDP", "TCP"
  std::string address() const { return address_; }
  uint16_t port() const { return port_; }
  uint32_t priority() const { return priority_; }

  // "a=candidate:..." for an SDP body.
  std::string attributeLine() const { return "a=" + candidate(); }
  operator std::string() const { return candidate(); }

 private:
  std::string body_;  // everything after "candidate:"
  std::string mid_;
  bool valid_ = false;
  Type type_ = Type::Unknown;
  std::string transport_, address_;
  uint16_t port_ = 0;
  uint32_t priority_ = 0;
};

}  // namespace brv::rtc
