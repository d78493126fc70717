/*
 * Runs one DTLS session over datagrams that the owner carries. Each received datagram goes into a
 * memory BIO and then drives either the handshake or the reading of application data, while
 * whatever OpenSSL writes leaves through a custom BIO to the send callback. A handshake succeeds
 * only when the peer's certificate has the expected fingerprint, and the SRTP keys are exported at
 * that moment. One mutex guards the SSL object and the state. The connected, failed, closed and
 * data callbacks run after it is released, but the send callback runs while it is held. Lost
 * flights are resent only if tick() is called regularly.
 */
#include "dtls_transport.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace brv::rtc {

namespace {

// Upper bound for a handshake datagram, given to the SSL object and also answered by ctrlBio, so
// both sources agree.
constexpr int kMtu = 1200;
constexpr size_t kSrtpKeyLen = 16, kSrtpSaltLen = 14;

// The method table is built on the first call and shared by every transport. Later calls get that
// same table and their arguments are not looked at.
BIO_METHOD* writerMethod(int (*write)(BIO*, const char*, int), long (*ctrl)(BIO*, int, long, void*)) {
  static BIO_METHOD* method = [&] {
    BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "brv dtls writer");
    BIO_meth_set_write(m, write);
    BIO_meth_set_ctrl(m, ctrl);
    // OpenSSL refuses to write to a BIO that is not marked as initialised, and this one has no
    // other setup step that would mark it.
    BIO_meth_set_create(m, [](BIO* b) {
      BIO_set_init(b, 1);
      return 1;
    });
    return m;
  }();
  return method;
}

std::string upper(std::string s) {
  for (auto& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Takes the oldest queued error, which is nearest the cause, and drops the rest, because the queue
// belongs to the thread and would otherwise colour later SSL calls on it.
std::string sslError() {
  const unsigned long e = ERR_get_error();
  if (!e) return "DTLS handshake failed";
  char buf[256];
  ERR_error_string_n(e, buf, sizeof buf);
  ERR_clear_error();
  return buf;
}

}  // namespace

DtlsTransport::DtlsTransport(std::shared_ptr<Certificate> certificate, bool client, std::string algorithm,
                             std::string expected, Callbacks callbacks)
    : certificate_(std::move(certificate)), client_(client), algorithm_(std::move(algorithm)),
      expected_(upper(std::move(expected))), callbacks_(std::move(callbacks)) {
  ctx_ = SSL_CTX_new(DTLS_method());
  if (!ctx_) throw std::runtime_error("DTLS context could not be made");
  SSL_CTX_set_min_proto_version(ctx_, DTLS1_2_VERSION);
  SSL_CTX_set_max_proto_version(ctx_, DTLS1_2_VERSION);
  SSL_CTX_use_certificate(ctx_, certificate_->x509());
  SSL_CTX_use_PrivateKey(ctx_, certificate_->key());
  // With NO_QUERY_MTU OpenSSL keeps the sizes set below instead of asking the BIO for one.
  SSL_CTX_set_options(ctx_, SSL_OP_NO_QUERY_MTU | SSL_OP_NO_TICKET);
  SSL_CTX_set_read_ahead(ctx_, 1);
  // Any certificate is taken on its own; its fingerprint decides.
  SSL_CTX_set_verify(ctx_, SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT, nullptr);
  // Replaces OpenSSL's chain check entirely. verify() only records its finding, so the result is
  // read back from fingerprintOk_, and returning 0 here aborts the handshake.
  SSL_CTX_set_cert_verify_callback(
      ctx_,
      [](X509_STORE_CTX* store, void* arg) {
        verify(0, store);
        return static_cast<DtlsTransport*>(arg)->fingerprintOk_ ? 1 : 0;
      },
      this);
  // Unlike most OpenSSL calls, this one returns 0 on success.
  if (SSL_CTX_set_tlsext_use_srtp(ctx_, "SRTP_AES128_CM_SHA1_80") != 0)
    throw std::runtime_error("DTLS-SRTP could not be enabled");

  ssl_ = SSL_new(ctx_);
  // verify() finds its way back to this object through slot 0.
  SSL_set_ex_data(ssl_, 0, this);
  in_ = BIO_new(BIO_s_mem());
  // An empty memory BIO normally reads as end of file. With -1 it reads as "try again", so OpenSSL
  // waits for the next datagram instead of failing.
  BIO_set_mem_eof_return(in_, -1);
  BIO* out = BIO_new(writerMethod(&writeBio, &ctrlBio));
  BIO_set_data(out, this);
  // The SSL object owns both BIOs from here on and SSL_free releases them; in_ is only a borrowed
  // pointer for incoming().
  SSL_set_bio(ssl_, in_, out);
  SSL_set_mtu(ssl_, kMtu);
  DTLS_set_link_mtu(ssl_, kMtu);
  if (client_)
    SSL_set_connect_state(ssl_);
  else
    SSL_set_accept_state(ssl_);
}

DtlsTransport::~DtlsTransport() {
  std::lock_guard lock(mutex_);
  SSL_free(ssl_);
  SSL_CTX_free(ctx_);
}

int DtlsTransport::verify(int, void* storePtr) {
  auto* store = static_cast<X509_STORE_CTX*>(storePtr);
  SSL* ssl = static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
  auto* self = ssl ? static_cast<DtlsTransport*>(SSL_get_ex_data(ssl, 0)) : nullptr;
  if (!self) return 0;
  X509* cert = X509_STORE_CTX_get0_cert(store);
  const std::string got = certificateFingerprint(cert, self->algorithm_);
  self->fingerprintChecked_ = true;
  // An empty fingerprint never matches, even against an empty expectation. The comparison is
  // exact, and expected_ was put in upper case by the constructor.
  self->fingerprintOk_ = !got.empty() && got == self->expected_;
  return 1;
}

// Called by OpenSSL from within handshake, write, timeout and shutdown calls, so mutex_ is held
// while the send callback runs. The mutex is recursive, so that callback may call back into this
// object on the same thread.
int DtlsTransport::writeBio(BIO* bio, const char* data, int len) {
  auto* self = static_cast<DtlsTransport*>(BIO_get_data(bio));
  if (self && self->callbacks_.send) self->callbacks_.send(reinterpret_cast<const uint8_t*>(data), size_t(len));
  return len;  // a lost datagram is the retransmission timer's business
}

long DtlsTransport::ctrlBio(BIO*, int cmd, long, void*) {
  switch (cmd) {
    // OpenSSL flushes after each flight and takes anything but a positive answer as a failure.
    case BIO_CTRL_FLUSH: return 1;
    case BIO_CTRL_DGRAM_QUERY_MTU: return kMtu;
    case BIO_CTRL_WPENDING:
    case BIO_CTRL_PENDING: return 0;
    default: return 0;
  }
}

void DtlsTransport::start() {
  std::vector<std::function<void()>> events;
  {
    std::lock_guard lock(mutex_);
    if (state_ != State::Idle) return;
    state_ = State::Handshaking;
    // A server sends nothing here; its handshake advances when the first datagram arrives.
    if (client_) afterHandshakeStep(SSL_do_handshake(ssl_), events);
  }
  for (auto& e : events) e();
}

// Evaluates the result of SSL_do_handshake. The caller holds mutex_ and must run the queued events
// after releasing it.
void DtlsTransport::afterHandshakeStep(int rc, std::vector<std::function<void()>>& events) {
  if (rc == 1) {
    // Also catches a handshake that finished without the certificate callback having run, since
    // the flag starts out false.
    if (!fingerprintOk_) {
      state_ = State::Failed;
      events.push_back([this] { if (callbacks_.failed) callbacks_.failed("the DTLS fingerprint does not match"); });
      return;
    }
    state_ = State::Connected;
    if (SRTP_PROTECTION_PROFILE* profile = SSL_get_selected_srtp_profile(ssl_);
        profile && profile->id == SRTP_AES128_CM_SHA1_80) {
      // The 60 exported bytes hold the client key at 0-15, the server key at 16-31, the client
      // salt at 32-45 and the server salt at 46-59. join() pairs each key with its salt into 30
      // bytes.
      uint8_t material[2 * (kSrtpKeyLen + kSrtpSaltLen)];
      static const char label[] = "EXTRACTOR-dtls_srtp";
      // The label goes in without its terminating zero, 19 characters, because both ends must
      // derive from identical bytes.
      if (SSL_export_keying_material(ssl_, material, sizeof material, label, sizeof label - 1, nullptr, 0, 0) == 1) {
        const uint8_t* clientKey = material;
        const uint8_t* serverKey = material + kSrtpKeyLen;
        const uint8_t* clientSalt = material + 2 * kSrtpKeyLen;
        const uint8_t* serverSalt = clientSalt + kSrtpSaltLen;
        auto join = [](const uint8_t* k, const uint8_t* s) {
          std::vector<uint8_t> v(kSrtpKeyLen + kSrtpSaltLen);
          std::copy(k, k + kSrtpKeyLen, v.begin());
          std::copy(s, s + kSrtpSaltLen, v.begin() + kSrtpKeyLen);
          return v;
        };
        // Each side protects with its own role's key, so a client's local keys are the server's
        // remote keys.
        keys_.local = client_ ? join(clientKey, clientSalt) : join(serverKey, serverSalt);
        keys_.remote = client_ ? join(serverKey, serverSalt) : join(clientKey, clientSalt);
      }
    }
    // Queued after keys_ is filled, so the connected callback can already fetch them with
    // srtpKeys().
    events.push_back([this] { if (callbacks_.connected) callbacks_.connected(); });
    return;
  }
  const int err = SSL_get_error(ssl_, rc);
  // The handshake merely needs another datagram; the state stays Handshaking.
  if (err == SSL_ERROR_WANT_READ || err == SSL_ERROR_WANT_WRITE) return;
  state_ = State::Failed;
  const std::string reason = fingerprintChecked_ && !fingerprintOk_ ? "the DTLS fingerprint does not match" : sslError();
  ERR_clear_error();
  events.push_back([this, reason] { if (callbacks_.failed) callbacks_.failed(reason); });
}

void DtlsTransport::collectAppData(std::vector<std::vector<uint8_t>>& out) {
  uint8_t buf[65536];
  // One datagram can carry several records and SSL_read returns at most one of them, so it is read
  // until nothing is left.
  for (;;) {
    const int n = SSL_read(ssl_, buf, sizeof buf);
    if (n > 0) {
      out.emplace_back(buf, buf + n);
      continue;
    }
    const int err = SSL_get_error(ssl_, n);
    // The peer sent close_notify. Other results leave the state as it is.
    if (err == SSL_ERROR_ZERO_RETURN) state_ = State::Closed;
    ERR_clear_error();
    return;
  }
}

void DtlsTransport::incoming(const uint8_t* data, size_t size) {
  std::vector<std::function<void()>> events;
  std::vector<std::vector<uint8_t>> appData;
  {
    std::lock_guard lock(mutex_);
    if (state_ == State::Failed || state_ == State::Closed) return;
    BIO_write(in_, data, int(size));
    // A datagram that arrives before start() begins the handshake itself, and a later start() then
    // does nothing.
    if (state_ == State::Idle) state_ = State::Handshaking;
    if (state_ == State::Handshaking) afterHandshakeStep(SSL_do_handshake(ssl_), events);
    // Tested anew rather than as an else, because the datagram that completes the handshake may
    // also carry application data.
    if (state_ == State::Connected) {
      collectAppData(appData);
      if (state_ == State::Closed) events.push_back([this] { if (callbacks_.closed) callbacks_.closed(); });
    }
    (void)BIO_reset(in_);
  }
  for (auto& e : events) e();
  for (const auto& d : appData)
    if (callbacks_.data) callbacks_.data(d.data(), d.size());
}

bool DtlsTransport::send(const uint8_t* data, size_t size) {
  std::lock_guard lock(mutex_);
  if (state_ != State::Connected) return false;
  const int n = SSL_write(ssl_, data, int(size));
  ERR_clear_error();
  return n == int(size);
}

void DtlsTransport::tick() {
  std::vector<std::function<void()>> events;
  {
    std::lock_guard lock(mutex_);
    if (state_ != State::Handshaking) return;
    timeval tv{};
    // Returns 1 only while a retransmission timer is running, and a remaining time of zero means
    // it has expired.
    if (DTLSv1_get_timeout(ssl_, &tv) == 1 && tv.tv_sec == 0 && tv.tv_usec == 0) {
      // Resends the last flight and doubles the wait; a negative result ends the attempt.
      if (DTLSv1_handle_timeout(ssl_) < 0) {
        state_ = State::Failed;
        events.push_back([this] { if (callbacks_.failed) callbacks_.failed("the DTLS handshake timed out"); });
      }
    }
  }
  for (auto& e : events) e();
}

// Does not call the closed callback, which is kept for a close by the peer. Afterwards incoming(),
// start() and send() have no effect.
void DtlsTransport::shutdown() {
  std::lock_guard lock(mutex_);
  if (state_ == State::Connected) SSL_shutdown(ssl_);
  state_ = State::Closed;
}

SrtpKeys DtlsTransport::srtpKeys() const {
  std::lock_guard lock(const_cast<std::recursive_mutex&>(mutex_));
  return keys_;
}

}  // namespace brv::rtc
