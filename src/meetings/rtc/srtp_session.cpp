/*
 * Encrypts outgoing and decrypts incoming RTP and RTCP packets in place through two libsrtp
 * sessions, one per direction. The constructor starts the library once per process, then keys the
 * inbound session with the remote key and the outbound one with the local key. Each direction has
 * its own mutex, so sending and receiving do not wait for each other.
 */
#include "srtp_session.h"

#include <srtp2/srtp.h>

#include <mutex>
#include <stdexcept>

namespace brv::rtc {

namespace {

void initOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (srtp_init() != srtp_err_status_ok) throw std::runtime_error("libsrtp could not start");
  });
}

srtp_t makeSession(const std::vector<uint8_t>& key, srtp_ssrc_type_t type) {
  // 16 bytes of AES key and 14 of salt; libsrtp gets only a pointer, so the length has to be
  // checked here.
  if (key.size() != 30) throw std::invalid_argument("SRTP key of the wrong length");
  srtp_policy_t policy{};
  srtp_crypto_policy_set_aes_cm_128_hmac_sha1_80(&policy.rtp);
  srtp_crypto_policy_set_aes_cm_128_hmac_sha1_80(&policy.rtcp);
  policy.ssrc.type = type;
  policy.key = const_cast<uint8_t*>(key.data());
  policy.window_size = 1024;
  // Negative acknowledgements send a packet again as it was.
  policy.allow_repeat_tx = 1;
  policy.next = nullptr;
  srtp_t session = nullptr;
  if (srtp_create(&session, &policy) != srtp_err_status_ok) throw std::runtime_error("SRTP session could not be made");
  return session;
}

}  // namespace

SrtpSession::SrtpSession(const SrtpKeys& keys) {
  initOnce();
  in_ = makeSession(keys.remote, ssrc_any_inbound);
  out_ = makeSession(keys.local, ssrc_any_outbound);
}

SrtpSession::~SrtpSession() {
  if (in_) srtp_dealloc(in_);
  if (out_) srtp_dealloc(out_);
}

bool SrtpSession::protect(std::vector<uint8_t>& packet, bool rtcp) {
  const size_t size = packet.size();
  // libsrtp writes the tag behind the payload, so the room must exist before the call; `len` then
  // gives the size really used.
  packet.resize(size + SRTP_MAX_TRAILER_LEN);
  int len = int(size);
  srtp_err_status_t rc;
  {
    std::lock_guard lock(outMutex_);
    rc = rtcp ? srtp_protect_rtcp(out_, packet.data(), &len) : srtp_protect(out_, packet.data(), &len);
  }
  if (rc != srtp_err_status_ok) {
    packet.resize(size);
    return false;
  }
  packet.resize(size_t(len));
  return true;
}

bool SrtpSession::unprotect(std::vector<uint8_t>& packet, bool rtcp) {
  int len = int(packet.size());
  srtp_err_status_t rc;
  {
    std::lock_guard lock(inMutex_);
    rc = rtcp ? srtp_unprotect_rtcp(in_, packet.data(), &len) : srtp_unprotect(in_, packet.data(), &len);
  }
  if (rc != srtp_err_status_ok) {
    ++rejected;
    return false;
  }
  packet.resize(size_t(len));
  return true;
}

}  // namespace brv::rtc
