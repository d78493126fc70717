#pragma once
// SRTP and SRTCP (RFC 3711, AES-128 counter mode with HMAC-SHA1-80) over
// libsrtp2 with the keys of the DTLS handshake.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "dtls_transport.h"

typedef struct srtp_ctx_t_ srtp_ctx_t;

namespace brv::rtc {

class SrtpSession {
 public:
  explicit SrtpSession(const SrtpKeys& keys);
  ~SrtpSession();
  SrtpSession(const SrtpSession&) = delete;
  SrtpSession& operator=(const SrtpSession&) = delete;

  // In place; the buffer grows by the authentication tag. False on failure.
  bool protect(std::vector<uint8_t>& packet, bool rtcp);
  // In place; false for packets that fail authentication or replay checks.
  bool unprotect(std::vector<uint8_t>& packet, bool rtcp);

  std::atomic<uint64_t> rejected{0};

 private:
  srtp_ctx_t* in_ = nullptr;
  srtp_ctx_t* out_ = nullptr;
  std::mutex inMutex_, outMutex_;
};

}  // namespace brv::rtc
