#pragma once
// DTLS 1.2 (RFC 6347) with the SRTP extension (RFC 5764) over OpenSSL
// memory BIOs: datagrams come in through `incoming` and leave through the
// send function, one record flight per datagram. The peer's certificate
// must match the fingerprint of the remote description.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "certificate.h"

typedef struct ssl_st SSL;
typedef struct ssl_ctx_st SSL_CTX;
typedef struct bio_st BIO;

namespace brv::rtc {

struct SrtpKeys {
  std::vector<uint8_t> local;   // key then salt, for what we send
  std::vector<uint8_t> remote;  // key then salt, for what we receive
};

class DtlsTransport {
 public:
  struct Callbacks {
    std::function<bool(const uint8_t*, size_t)> send;
    std::function<void()> connected;
    std::function<void(const std::string& reason)> failed;
    std::function<void()> closed;
    std::function<void(const uint8_t*, size_t)> data;  // application data
  };

  DtlsTransport(std::shared_ptr<Certificate> certificate, bool client, std::string fingerprintAlgorithm,
                std::string expectedFingerprint, Callbacks callbacks);
  ~DtlsTransport();

  void start();  // a client sends its first flight
  void incoming(const uint8_t* data, size_t size);
  bool send(const uint8_t* data, size_t size);
  void tick();  // retransmission timers
  void shutdown();  // sends close_notify
  bool connected() const { return state_ == State::Connected; }
  bool isClient() const { return client_; }
  // The SRTP keys once connected; empty when no SRTP profile was agreed.
  SrtpKeys srtpKeys() const;

 private:
  enum class State { Idle, Handshaking, Connected, Failed, Closed };
  static int verify(int ok, void* store);
  static int writeBio(BIO* bio, const char* data, int len);
  static long ctrlBio(BIO* bio, int cmd, long num, void* ptr);
  void afterHandshakeStep(int rc, std::vector<std::function<void()>>& events);
  void collectAppData(std::vector<std::vector<uint8_t>>& out);

  std::shared_ptr<Certificate> certificate_;
  bool client_;
  std::string algorithm_, expected_;
  Callbacks callbacks_;
  SSL_CTX* ctx_ = nullptr;
  SSL* ssl_ = nullptr;
  BIO* in_ = nullptr;
  std::recursive_mutex mutex_;
  State state_ = State::Idle;
  bool fingerprintOk_ = false;
  bool fingerprintChecked_ = false;
  SrtpKeys keys_;
};

}  // namespace brv::rtc
