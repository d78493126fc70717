/*
 * Reads and writes STUN messages as big-endian bytes: a 20-byte header, then attributes padded to
 * four bytes. On the way in, `looks` guards the header, `parse` walks the attributes and notes
 * where MESSAGE-INTEGRITY sits, and `integrityOk` checks it against a key. `parse` does not verify
 * that MAC itself, so a caller that needs it must pass the same bytes to `integrityOk`. On the way
 * out, `Builder` appends attributes and `finish` closes the message.
 */
#include "stun.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <array>
#include <cstring>
#include <random>

namespace brv::rtc::stun {
namespace {

constexpr uint32_t kCookie = 0x2112A442;
constexpr uint32_t kFingerprintXor = 0x5354554E;

uint16_t get16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }
uint32_t get32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
void put16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v >> 8);
  p[1] = uint8_t(v);
}
void put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (24 - 8 * i));
}

// The common reflected CRC-32; the table is built on the first call, and the static initialisation
// makes that happen once across threads.
uint32_t crc32(const uint8_t* data, size_t size) {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 0; i < size; ++i) c = table[(c ^ data[i]) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

// HMAC-SHA1 of `data` with the header's length field set to `length`.
std::array<uint8_t, 20> hmac(const uint8_t* data, size_t size, uint16_t length, const std::string& key) {
  // The length field has to change for the MAC while the caller's bytes stay as they are, hence
  // the copy.
  std::vector<uint8_t> copy(data, data + size);
  put16(copy.data() + 2, length);
  std::array<uint8_t, 20> out{};
  unsigned outSize = 0;
  HMAC(EVP_sha1(), key.data(), int(key.size()), copy.data(), copy.size(), out.data(), &outSize);
  return out;
}

}  // namespace

bool looks(const uint8_t* data, size_t size) {
  // The two top bits are zero in STUN but not in RTP, whose version is 2. The length excludes the
  // header and is a multiple of four: a length of 8 needs at least 28 bytes. Bytes beyond that are
  // tolerated, and the walks below stop at the declared end.
  return size >= 20 && (data[0] & 0xC0) == 0 && get32(data + 4) == kCookie && (get16(data + 2) & 3) == 0 &&
         size_t(get16(data + 2)) + 20 <= size;
}

std::string transactionId(const uint8_t* data) { return std::string(reinterpret_cast<const char*>(data) + 8, 12); }

std::optional<std::string> username(const uint8_t* data, size_t size) {
  if (!looks(data, size)) return std::nullopt;
  const size_t end = 20 + get16(data + 2);
  for (size_t at = 20; at + 4 <= end;) {
    const uint16_t type = get16(data + at);
    const size_t length = get16(data + at + 2);
    if (at + 4 + length > end) return std::nullopt;
    if (type == kUsername) return std::string(reinterpret_cast<const char*>(data) + at + 4, length);
    // Values are padded but their length field is not: a length of 5 moves on by 4 + 8 = 12 bytes.
    at += 4 + ((length + 3) & ~size_t(3));
  }
  return std::nullopt;
}

std::optional<Message> parse(const uint8_t* data, size_t size) {
  if (!looks(data, size)) return std::nullopt;
  Message m;
  m.type = get16(data);
  m.transactionId = transactionId(data);
  const size_t end = 20 + get16(data + 2);
  for (size_t at = 20; at + 4 <= end;) {
    const uint16_t type = get16(data + at);
    const size_t length = get16(data + at + 2);
    const uint8_t* v = data + at + 4;
    if (at + 4 + length > end) return std::nullopt;
    // Only FINGERPRINT may follow MESSAGE-INTEGRITY.
    if (m.integrityAt && type != kFingerprint) break;
    switch (type) {
      case kUsername: m.username = std::string(reinterpret_cast<const char*>(v), length); break;
      case kPriority:
        if (length == 4) m.priority = get32(v);
        break;
      case kUseCandidate: m.useCandidate = true; break;
      case kIceControlling: m.controlling = true; break;
      case kIceControlled: m.controlled = true; break;
      case kErrorCode:
        // The hundreds and the rest travel apart: 4 and 87 give 487.
        if (length >= 4) m.errorCode = (v[2] & 7) * 100 + v[3];
        break;
      case kXorMappedAddress:
        if (length >= 8) {
          Endpoint e;
          // The port is XORed with the cookie's upper half, 0x2112: 0x3326 on the wire is port
          // 0x1234.
          e.port = uint16_t(get16(v + 2) ^ (kCookie >> 16));
          uint8_t mask[16];
          put32(mask, kCookie);
          // IPv6 needs 16 mask bytes, the cookie and then the transaction id; IPv4 uses the cookie
          // alone.
          std::memcpy(mask + 4, data + 8, 12);
          if (v[1] == 1) {
            for (int i = 0; i < 4; ++i) e.address[i] = v[4 + i] ^ mask[i];
            m.mapped = e;
          } else if (v[1] == 2 && length >= 20) {
            e.v6 = true;
            for (int i = 0; i < 16; ++i) e.address[i] = v[4 + i] ^ mask[i];
            m.mapped = e;
          }
        }
        break;
      case kMessageIntegrity:
        if (length != 20) return std::nullopt;
        // Attributes start at offset 20, so 0 is free to mean that there is none.
        m.integrityAt = at;
        break;
      case kFingerprint:
        if (length != 4) return std::nullopt;
        // Covers everything before this attribute, with the header length as received, which
        // already counts the fingerprint.
        m.fingerprintOk = (crc32(data, at) ^ kFingerprintXor) == get32(v);
        if (!m.fingerprintOk) return std::nullopt;
        break;
      default: break;
    }
    at += 4 + ((length + 3) & ~size_t(3));
  }
  return m;
}

bool integrityOk(const uint8_t* data, size_t size, const Message& message, const std::string& key) {
  // 24 is the attribute header of 4 plus the 20-byte MAC.
  if (!message.integrityAt || message.integrityAt + 24 > size) return false;
  // The MAC was made as if the message ended with this attribute, so a later FINGERPRINT must not
  // count. With the attribute at 44 the length is 44 - 20 + 24 = 48, even where the header says
  // 56.
  const auto mac = hmac(data, message.integrityAt, uint16_t(message.integrityAt - 20 + 24), key);
  // Takes the same time wherever the first difference is, so timing does not tell how much of a
  // MAC matched.
  return CRYPTO_memcmp(mac.data(), data + message.integrityAt + 4, 20) == 0;
}

std::string newTransactionId() {
  std::string id(12, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(id.data()), 12) != 1) {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    for (auto& c : id) c = char(random());
  }
  return id;
}

Builder::Builder(uint16_t type, const std::string& transactionId) : bytes_(20, 0) {
  put16(bytes_.data(), type);
  put32(bytes_.data() + 4, kCookie);
  // A shorter id leaves zeros at the end and a longer one is cut to 12 bytes.
  std::memcpy(bytes_.data() + 8, transactionId.data(), std::min<size_t>(12, transactionId.size()));
}

Builder& Builder::add(uint16_t attribute, const void* value, size_t size) {
  const size_t at = bytes_.size();
  // Zero-fills the padding too. Five bytes of value grow the message by 12, while the attribute's
  // length field says 5. The resize may move the buffer, so `value` must not point into it.
  bytes_.resize(at + 4 + ((size + 3) & ~size_t(3)), 0);
  put16(bytes_.data() + at, attribute);
  put16(bytes_.data() + at + 2, uint16_t(size));
  if (size) std::memcpy(bytes_.data() + at + 4, value, size);
  setLength();
  return *this;
}

Builder& Builder::add32(uint16_t attribute, uint32_t value) {
  uint8_t v[4];
  put32(v, value);
  return add(attribute, v, 4);
}

Builder& Builder::add64(uint16_t attribute, uint64_t value) {
  uint8_t v[8];
  put32(v, uint32_t(value >> 32));
  put32(v + 4, uint32_t(value));
  return add(attribute, v, 8);
}

Builder& Builder::addXorAddress(const Endpoint& endpoint) {
  uint8_t v[20] = {};
  v[1] = endpoint.v6 ? 2 : 1;
  put16(v + 2, uint16_t(endpoint.port ^ (kCookie >> 16)));
  uint8_t mask[16];
  put32(mask, kCookie);
  // The mask takes the transaction id from the header, which the constructor has already written.
  std::memcpy(mask + 4, bytes_.data() + 8, 12);
  const int n = endpoint.v6 ? 16 : 4;
  for (int i = 0; i < n; ++i) v[4 + i] = endpoint.address[i] ^ mask[i];
  return add(kXorMappedAddress, v, size_t(4 + n));
}

std::vector<uint8_t> Builder::finish(const std::string& key) {
  if (!key.empty()) {
    const size_t at = bytes_.size();
    // The length counts the 24 bytes of the attribute before it is added, matching what
    // `integrityOk` computes.
    const auto mac = hmac(bytes_.data(), at, uint16_t(at - 20 + 24), key);
    add(kMessageIntegrity, mac.data(), mac.size());
  }
  const size_t at = bytes_.size();
  // The 8 bytes of FINGERPRINT must be in the length before the CRC is taken, because the receiver
  // computes it over the final header.
  put16(bytes_.data() + 2, uint16_t(at - 20 + 8));
  const uint32_t fingerprint = crc32(bytes_.data(), at) ^ kFingerprintXor;
  add32(kFingerprint, fingerprint);
  // Moves the buffer out, so a builder is good for one message.
  return std::move(bytes_);
}

void Builder::setLength() { put16(bytes_.data() + 2, uint16_t(bytes_.size() - 20)); }

}  // namespace brv::rtc::stun
