#pragma once
// The connection's own self-signed certificate (ECDSA P-256) and the
// fingerprint that the session description announces for it.

#include <memory>
#include <string>

typedef struct x509_st X509;
typedef struct evp_pkey_st EVP_PKEY;

namespace brv::rtc {

class Certificate {
 public:
  static std::shared_ptr<Certificate> generate();
  ~Certificate();
  X509* x509() const { return x509_; }
  EVP_PKEY* key() const { return key_; }
  std::string fingerprint() const { return fingerprint_; }  // sha-256, "AB:CD:..."

 private:
  Certificate() = default;
  X509* x509_ = nullptr;
  EVP_PKEY* key_ = nullptr;
  std::string fingerprint_;
};

// The fingerprint of `cert` with the named hash ("sha-256"), empty when the
// hash is unknown.
std::string certificateFingerprint(X509* cert, const std::string& algorithm);

}  // namespace brv::rtc
