#pragma once
// The STUN messages of ICE connectivity checks (RFC 5389, RFC 8445):
// binding requests, responses and indications, their attributes, the
// short-term MESSAGE-INTEGRITY and the FINGERPRINT.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "endpoint.h"

namespace brv::rtc::stun {

constexpr uint16_t kBindingRequest = 0x0001;
constexpr uint16_t kBindingSuccess = 0x0101;
constexpr uint16_t kBindingError = 0x0111;
constexpr uint16_t kBindingIndication = 0x0011;

constexpr uint16_t kUsername = 0x0006;
constexpr uint16_t kMessageIntegrity = 0x0008;
constexpr uint16_t kErrorCode = 0x0009;
constexpr uint16_t kXorMappedAddress = 0x0020;
constexpr uint16_t kPriority = 0x0024;
constexpr uint16_t kUseCandidate = 0x0025;
constexpr uint16_t kFingerprint = 0x8028;
constexpr uint16_t kIceControlled = 0x8029;
constexpr uint16_t kIceControlling = 0x802A;

// A STUN header with the magic cookie: what the first bytes of a datagram
// on an ICE socket tell apart from DTLS and RTP.
bool looks(const uint8_t* data, size_t size);
inline bool isRequest(uint16_t type) { return (type & 0x0110) == 0x0000; }
inline bool isIndication(uint16_t type) { return (type & 0x0110) == 0x0010; }
inline bool isResponse(uint16_t type) { return (type & 0x0100) != 0; }
// The twelve transaction-id bytes (the message must pass `looks`).
std::string transactionId(const uint8_t* data);
// The USERNAME attribute of a well-formed message.
std::optional<std::string> username(const uint8_t* data, size_t size);

struct Message {
  uint16_t type = 0;
  std::string transactionId;
  std::optional<std::string> username;
  std::optional<uint32_t> priority;
  bool useCandidate = false;
  bool controlling = false, controlled = false;
  std::optional<Endpoint> mapped;
  int errorCode = 0;
  size_t integrityAt = 0;  // offset of MESSAGE-INTEGRITY, 0 without one
  bool fingerprintOk = true;
};

// nullopt for a truncated or malformed message or a wrong fingerprint.
std::optional<Message> parse(const uint8_t* data, size_t size);
// Whether MESSAGE-INTEGRITY is there and made with `key`.
bool integrityOk(const uint8_t* data, size_t size, const Message& message, const std::string& key);

std::string newTransactionId();

class Builder {
 public:
  Builder(uint16_t type, const std::string& transactionId);
  Builder& add(uint16_t attribute, const void* value, size_t size);
  Builder& add(uint16_t attribute, const std::string& value) { return add(attribute, value.data(), value.size()); }
  Builder& add32(uint16_t attribute, uint32_t value);
  Builder& add64(uint16_t attribute, uint64_t value);
  Builder& addXorAddress(const Endpoint& endpoint);
  // Ends a message: MESSAGE-INTEGRITY (when `key` is not empty), then
  // FINGERPRINT.
  std::vector<uint8_t> finish(const std::string& key);

 private:
  void setLength();
  std::vector<uint8_t> bytes_;
};

}  // namespace brv::rtc::stun
