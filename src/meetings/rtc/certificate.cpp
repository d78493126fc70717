#include "certificate.h"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/x509.h>

#include <stdexcept>

namespace brv::rtc {

std::shared_ptr<Certificate> Certificate::generate() {
  std::shared_ptr<Certificate> c(new Certificate);
  c->key_ = EVP_EC_gen("P-256");
  c->x509_ = X509_new();
  if (!c->key_ || !c->x509_) throw std::runtime_error("certificate could not be made");
  unsigned char serial[8];
  RAND_bytes(serial, sizeof serial);
  uint64_t s = 0;
  for (unsigned char b : serial) s = (s << 8) | b;
  ASN1_INTEGER_set_uint64(X509_get_serialNumber(c->x509_), s >> 1);
  X509_set_version(c->x509_, 2);
  X509_gmtime_adj(X509_getm_notBefore(c->x509_), -3600);
  X509_gmtime_adj(X509_getm_notAfter(c->x509_), 30L * 24 * 3600);
  X509_set_pubkey(c->x509_, c->key_);
  X509_NAME* name = X509_get_subject_name(c->x509_);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("brivane"), -1, -1, 0);
  X509_set_issuer_name(c->x509_, name);
  if (!X509_sign(c->x509_, c->key_, EVP_sha256())) throw std::runtime_error("certificate could not be signed");
  c->fingerprint_ = certificateFingerprint(c->x509_, "sha-256");
  return c;
}

Certificate::~Certificate() {
  X509_free(x509_);
  EVP_PKEY_free(key_);
}

std::string certificateFingerprint(X509* cert, const std::string& algorithm) {
  const EVP_MD* md = algorithm == "sha-1"     ? EVP_sha1()
                     : algorithm == "sha-224" ? EVP_sha224()
                     : algorithm == "sha-256" ? EVP_sha256()
                     : algorithm == "sha-384" ? EVP_sha384()
                     : algorithm == "sha-512" ? EVP_sha512()
                                              : nullptr;
  if (!md || !cert) return {};
  unsigned char buf[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (!X509_digest(cert, md, buf, &len)) return {};
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned i = 0; i < len; ++i) {
    if (i) out += ':';
    out += hex[buf[i] >> 4];
    out += hex[buf[i] & 15];
  }
  return out;
}

}  // namespace brv::rtc
