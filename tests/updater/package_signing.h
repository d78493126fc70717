// Signing update packages as the release tooling does: an Ed25519
// signature over the package's `sha256sum` line, and the file entry of the
// update service's reply for it. Shared by the updater tests and benchmark.
#pragma once

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>
#include <QString>
#include <nlohmann/json.hpp>

namespace brv::test {

// The base64 Ed25519 signature of `message` by the PEM private key file.
inline QString signWithKey(const QByteArray& message, const QString& keyPath) {
  QFile file(keyPath);
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QByteArray pem = file.readAll();
  BIO* bio = BIO_new_mem_buf(pem.constData(), static_cast<int>(pem.size()));
  EVP_PKEY* key = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  if (!key) return {};
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  unsigned char signature[64];
  size_t length = sizeof signature;
  const bool ok = EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key) == 1 &&
                  EVP_DigestSign(ctx, signature, &length,
                                 reinterpret_cast<const unsigned char*>(message.constData()),
                                 message.size()) == 1;
  EVP_MD_CTX_free(ctx);
  EVP_PKEY_free(key);
  return ok ? QString::fromLatin1(
                  QByteArray(reinterpret_cast<const char*>(signature), int(length)).toBase64())
            : QString();
}

inline QString sha256Hex(const QByteArray& bytes) {
  return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// A signed entry for a package whose SHA-256 is `hex` and size `size`.
inline nlohmann::json signedEntryFor(const QString& hex, qint64 size, const QString& name,
                                     const QString& url, const QString& keyPath) {
  nlohmann::json entry;
  entry["name"] = name.toStdString();
  entry["url"] = url.toStdString();
  entry["size"] = size;
  entry["sha256"] = hex.toStdString();
  entry["signature"] = signWithKey((hex + "  " + name + "\n").toUtf8(), keyPath).toStdString();
  return entry;
}

// A file entry for `bytes` saved as `name`, signed with `keyPath`.
inline nlohmann::json signedEntry(const QByteArray& bytes, const QString& name,
                                  const QString& url, const QString& keyPath) {
  return signedEntryFor(sha256Hex(bytes), bytes.size(), name, url, keyPath);
}

}  // namespace brv::test
