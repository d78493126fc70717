/*
 * Reads the certificate and key from the folder and tests the pair for expiry, covered addresses
 * and a matching key. If a test fails it signs a new certificate, with the old key when that still
 * parses and with a new RSA key otherwise. ensureCertificate drives this and the helpers above it
 * each do one OpenSSL step, reporting failure as null, empty or false. publicKeyPin stands apart
 * and needs only the certificate text. Nothing is kept between calls but the two files.
 */
#include "call/certificate.h"

#include <QFile>
#include <QHostAddress>
#include <memory>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <openssl/sha.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include "app/atomic_file.h"

namespace brv::call {

namespace {

// One deleter for the OpenSSL types used here, so that each early return below releases what was
// made so far.
struct Free {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
  void operator()(X509* p) const { X509_free(p); }
  void operator()(BIO* p) const { BIO_free(p); }
  void operator()(BIGNUM* p) const { BN_free(p); }
  void operator()(X509_EXTENSION* p) const { X509_EXTENSION_free(p); }
  void operator()(GENERAL_NAMES* p) const { GENERAL_NAMES_free(p); }
  void operator()(EVP_PKEY_CTX* p) const { EVP_PKEY_CTX_free(p); }
};
template <class T>
using Owned = std::unique_ptr<T, Free>;

constexpr long kBeforeSeconds = 86400;         // one day back, for skewed clocks
constexpr long kValidSeconds = 71280000;       // 825 days
// A certificate with less than this left is replaced at the next ensureCertificate, while the old
// one still works.
constexpr long kRenewWithinSeconds = 30 * 86400;

// The pointer leads into the BIO's own buffer; the returned array is a copy and outlives the BIO.
QByteArray bioBytes(BIO* bio) {
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio, &data);
  return size > 0 ? QByteArray(data, static_cast<int>(size)) : QByteArray();
}

Owned<X509> readCertificate(const QByteArray& pem) {
  // The BIO reads the array's bytes in place, so pem must stay alive until the parse is done.
  Owned<BIO> bio(BIO_new_mem_buf(pem.constData(), static_cast<int>(pem.size())));
  if (!bio) return nullptr;
  return Owned<X509>(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
}

// An RSA private key in PEM, without a pass phrase; none for anything else.
Owned<EVP_PKEY> readKey(const QByteArray& pem) {
  Owned<BIO> bio(BIO_new_mem_buf(pem.constData(), static_cast<int>(pem.size())));
  if (!bio) return nullptr;
  // With no callback, OpenSSL takes this last argument as the pass phrase. A null here would make
  // it prompt on the terminal for an encrypted key and block the worker.
  char empty[] = "";
  Owned<EVP_PKEY> key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, empty));
  if (!key || EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_RSA) return nullptr;
  return key;
}

QList<QString> ipNames(X509* cert) {
  QList<QString> out;
  // OpenSSL hands over a newly decoded list that must be freed; it is null when the certificate
  // has no alternative names.
  Owned<GENERAL_NAMES> names(static_cast<GENERAL_NAMES*>(
      X509_get_ext_d2i(cert, NID_subject_alt_name, nullptr, nullptr)));
  if (!names) return out;
  for (int i = 0; i < sk_GENERAL_NAME_num(names.get()); ++i) {
    const GENERAL_NAME* name = sk_GENERAL_NAME_value(names.get(), i);
    if (name->type != GEN_IPADD) continue;
    const ASN1_OCTET_STRING* ip = name->d.iPAddress;
    if (ip->length == 4) {
      out << QHostAddress(quint32(ip->data[0]) << 24 | quint32(ip->data[1]) << 16 |
                          quint32(ip->data[2]) << 8 | quint32(ip->data[3]))
                 .toString();
    } else if (ip->length == 16) {
      Q_IPV6ADDR a;
      std::copy(ip->data, ip->data + 16, a.c);
      out << QHostAddress(a).toString();
    }
  }
  return out;
}

bool expiresSoon(X509* cert) {
  // Compares the end date with now plus 30 days: a certificate with 29 days left gives true, one
  // with 31 days gives false.
  time_t limit = time(nullptr) + kRenewWithinSeconds;
  return X509_cmp_time(X509_get0_notAfter(cert), &limit) < 0;
}

Owned<EVP_PKEY> makeKey() {
  Owned<EVP_PKEY_CTX> ctx(EVP_PKEY_CTX_new_id(EVP_PKEY_RSA, nullptr));
  // OpenSSL allocates the key during generation, so it gets an owner only after every step
  // succeeded.
  EVP_PKEY* key = nullptr;
  if (!ctx || EVP_PKEY_keygen_init(ctx.get()) <= 0 ||
      EVP_PKEY_CTX_set_rsa_keygen_bits(ctx.get(), 2048) <= 0 ||
      EVP_PKEY_keygen(ctx.get(), &key) <= 0)
    return nullptr;
  return Owned<EVP_PKEY>(key);
}

bool addExtension(X509* cert, int nid, const QByteArray& value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // The certificate is both issuer and subject, as it signs itself. The "hash" key identifier is
  // computed from the subject's public key, so that key must be set before this is called.
  X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
  Owned<X509_EXTENSION> ext(X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.constData()));
  // X509_add_ext stores a copy, so the extension made here is still freed on return.
  return ext && X509_add_ext(cert, ext.get(), -1) == 1;
}

// Returns false in every case, so callers can report and leave in one statement; a null error is
// allowed.
bool fail(QString* error, const char* step) {
  if (error) *error = QStringLiteral("certificate: %1 failed").arg(QLatin1String(step));
  return false;
}

// A certificate for `names` signed with `key`, as PEM.
bool makeCertificate(EVP_PKEY* key, const QList<QString>& names, QByteArray& pem, QString* error) {
  Owned<X509> cert(X509_new());
  if (!cert) return fail(error, "X509_new");
  unsigned char serial[12];
  if (RAND_bytes(serial, sizeof serial) != 1) return fail(error, "X509_new");
  // Clearing the top bit keeps the serial a positive number that fits 12 bytes in DER without a
  // leading zero byte.
  serial[0] &= 0x7F;
  Owned<BIGNUM> number(BN_bin2bn(serial, sizeof serial, nullptr));
  // Version numbers count from zero: 2 means X.509 v3, which the extensions below require.
  if (!number || X509_set_version(cert.get(), 2) != 1 ||
      !BN_to_ASN1_INTEGER(number.get(), X509_get_serialNumber(cert.get())) ||
      !X509_gmtime_adj(X509_getm_notBefore(cert.get()), -kBeforeSeconds) ||
      !X509_gmtime_adj(X509_getm_notAfter(cert.get()), kValidSeconds) ||
      X509_set_pubkey(cert.get(), key) != 1)
    return fail(error, "X509_new");
  // The name belongs to the certificate and must not be freed here. Using it as issuer too is what
  // makes the certificate self-signed.
  X509_NAME* subject = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_UTF8,
                             reinterpret_cast<const unsigned char*>("Brivane Call"), -1, -1, 0);
  X509_NAME_add_entry_by_txt(subject, "O", MBSTRING_UTF8,
                             reinterpret_cast<const unsigned char*>("Brivane"), -1, -1, 0);
  if (X509_set_issuer_name(cert.get(), subject) != 1) return fail(error, "X509_new");
  QByteArray alt = "DNS:localhost,IP:127.0.0.1";
  for (const QString& name : names) {
    QHostAddress address;
    // Skips the loopback address, which is already in the list, and text that is no IPv4 address.
    // What is appended is the parsed address printed again, so no stray comma can add an entry.
    if (name == "127.0.0.1" || !address.setAddress(name) ||
        address.protocol() != QAbstractSocket::IPv4Protocol)
      continue;
    alt += ",IP:" + address.toString().toLatin1();
  }
  if (!addExtension(cert.get(), NID_subject_alt_name, alt) ||
      !addExtension(cert.get(), NID_basic_constraints, "critical,CA:FALSE") ||
      !addExtension(cert.get(), NID_key_usage, "critical,digitalSignature,keyEncipherment") ||
      !addExtension(cert.get(), NID_ext_key_usage, "serverAuth") ||
      !addExtension(cert.get(), NID_subject_key_identifier, "hash"))
    return fail(error, "X509 extensions");
  // Signing comes last because the signature covers all fields and extensions set above.
  if (X509_sign(cert.get(), key, EVP_sha256()) <= 0) return fail(error, "X509_sign");
  Owned<BIO> out(BIO_new(BIO_s_mem()));
  if (!out || PEM_write_bio_X509(out.get(), cert.get()) != 1) return fail(error, "PEM certificate");
  pem = bioBytes(out.get());
  return true;
}

bool keyPem(EVP_PKEY* key, QByteArray& pem, QString* error) {
  Owned<BIO> out(BIO_new(BIO_s_mem()));
  // The traditional (PKCS#1) form, unencrypted.
  if (!out || PEM_write_bio_PrivateKey_traditional(out.get(), key, nullptr, nullptr, 0, nullptr,
                                                    nullptr) != 1)
    return fail(error, "PEM key");
  pem = bioBytes(out.get());
  return true;
}

// A missing or unreadable file gives an empty array, which ensureCertificate treats like a first
// run.
QByteArray readAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

bool ensureCertificate(const QString& dir, const QList<QString>& names, CertPair& out,
                       QString* error) {
  const QString certPath = dir + "/call-cert.pem";
  const QString keyPath = dir + "/call-key.pem";
  const QByteArray certText = readAll(certPath);
  const QByteArray keyText = readAll(keyPath);
  Owned<EVP_PKEY> key = keyText.isEmpty() ? nullptr : readKey(keyText);
  if (key && !certText.isEmpty()) {
    if (Owned<X509> cert = readCertificate(certText); cert && !expiresSoon(cert.get())) {
      const QList<QString> covered = ipNames(cert.get());
      bool all = true;
      // Coverage is a text comparison, so names must be in plain dotted form. An empty list counts
      // as covered.
      for (const QString& name : names) all = all && covered.contains(name);
      // The certificate must belong to the key beside it.
      if (all && X509_check_private_key(cert.get(), key.get()) == 1) {
        out = {certText, keyText};
        return true;
      }
    }
  }
  // A new certificate; a key that still parses is kept, so its public-key
  // fingerprint stays stable for clients that pinned it.
  const bool newKey = !key;
  if (newKey && !(key = makeKey())) return fail(error, "RSA key generation");
  // Filled apart from out, which therefore stays untouched when a step below fails.
  CertPair pair;
  if (!makeCertificate(key.get(), names, pair.certPem, error)) return false;
  if (newKey) {
    if (!keyPem(key.get(), pair.keyPem, error)) return false;
  } else {
    // The file's bytes are passed on as they are, so a kept key is neither encoded again nor
    // rewritten.
    pair.keyPem = keyText;
  }
  // A failed save is not reported: the pair still serves this run.
  if (!newKey || writeFileAtomically(keyPath, pair.keyPem, {.ownerOnly = true}) ==
                     AtomicWriteResult::Written)
    writeFileAtomically(certPath, pair.certPem);
  // A new key is saved before its certificate, and the certificate only if that worked. Should a
  // run stop between the two writes, the next finds a key that parses beside a certificate that
  // does not match, and signs a new one with that key.
  out = pair;
  return true;
}

QByteArray publicKeyPin(const QByteArray& certPem) {
  Owned<X509> cert = readCertificate(certPem);
  if (!cert) return {};
  unsigned char* der = nullptr;
  // With a null pointer OpenSSL allocates the DER buffer, which is why it is freed below. The
  // encoding holds the key and its algorithm but no dates or names, so a renewal with the same key
  // gives the same pin.
  const int size = i2d_X509_PUBKEY(X509_get_X509_PUBKEY(cert.get()), &der);
  if (size <= 0) return {};
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(der, static_cast<size_t>(size), digest);
  OPENSSL_free(der);
  return QByteArray(reinterpret_cast<const char*>(digest), sizeof digest).toBase64();
}

}  // namespace brv::call
