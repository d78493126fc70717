/*
 * Decides whether a downloaded package may be used. downloadName gives the name to save under,
 * PackageDigest hashes the bytes as they arrive and stops at the announced size, and checkPackage
 * gives the verdict once the digest is finished. The signature covers the digest and the name
 * together, so the name passed to checkPackage must be the one that was signed.
 */
#include "updater/update/package_check.h"

#include <openssl/evp.h>

#include <QUrl>
#include <algorithm>
#include <cmath>

namespace brv::updater {

namespace {

// The key of the test packages (tests/updater/data/update-test-key.pem),
// trusted only for feeds on this computer's loopback addresses.
constexpr const char* kLoopbackTestKey = "V+Y2rMgeyvE52RZYHmkIUPaZZL9FAFUsk5LbLpxBbMw=";

QString member(const nlohmann::json& entry, const char* key) {
  if (!entry.is_object()) return {};
  const auto it = entry.find(key);
  return it != entry.end() && it->is_string() ? QString::fromStdString(it->get<std::string>())
                                              : QString();
}

// An allow-list, so separators, blanks, control characters and non-ASCII letters are all refused;
// "." and ".." pass the character test and need their own check.
bool nameUsable(const QString& name) {
  if (name.isEmpty() || name == "." || name == "..") return false;
  for (const QChar c : name) {
    const ushort u = c.unicode();
    const bool ok = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') ||
                    u == '.' || u == '_' || u == '-';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

QString downloadName(const nlohmann::json& fileEntry) {
  QString name = member(fileEntry, "name").section('/', -1);
  // The URL is used only when "name" gives nothing, as with a missing member or "dir/". A name
  // that is present but unusable, such as "a b", yields an empty result and does not fall back.
  if (name.isEmpty())
    name = QUrl(member(fileEntry, "url")).path(QUrl::FullyDecoded).section('/', -1);
  return nameUsable(name) ? name : QString();
}

QStringList trustedKeys(bool loopbackFeed) {
  QStringList keys = QString(BRV_UPDATE_KEYS).split(';', Qt::SkipEmptyParts);
  // Blanks around a separator are dropped, so "k1; k2;" gives "k1" and "k2". A part of blanks
  // alone becomes an empty key, which signatureValid skips for its length.
  for (QString& k : keys) k = k.trimmed();
  if (loopbackFeed) keys << kLoopbackTestKey;
  return keys;
}

bool signatureValid(const QByteArray& message, const QString& signatureBase64,
                    const QStringList& keysBase64) {
  const auto decoded =
      QByteArray::fromBase64Encoding(signatureBase64.trimmed().toLatin1(),
                                     QByteArray::AbortOnBase64DecodingErrors);
  // An Ed25519 signature is exactly 64 bytes; bad base64 or another length is refused before a key
  // is tried.
  if (!decoded || decoded.decoded.size() != 64) return false;
  const QByteArray& signature = decoded.decoded;
  for (const QString& keyText : keysBase64) {
    const QByteArray raw = QByteArray::fromBase64(keyText.toLatin1());
    // A key of the wrong length is passed over, so one bad entry does not stop the others from
    // being tried. With no usable key the result is false.
    if (raw.size() != 32) continue;
    EVP_PKEY* key = EVP_PKEY_new_raw_public_key(
        EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(raw.constData()), 32);
    if (!key) continue;
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    // Ed25519 hashes internally, so the digest type must be null and the message is verified in a
    // single call. Only a return of 1 means valid; 0 and negative values are failures.
    const bool ok =
        ctx && EVP_DigestVerifyInit(ctx, nullptr, nullptr, nullptr, key) == 1 &&
        EVP_DigestVerify(ctx, reinterpret_cast<const unsigned char*>(signature.constData()),
                         signature.size(),
                         reinterpret_cast<const unsigned char*>(message.constData()),
                         message.size()) == 1;
    EVP_MD_CTX_free(ctx);
    EVP_PKEY_free(key);
    if (ok) return true;
  }
  return false;
}

QByteArray sha256sumLine(const QString& hexDigest, const QString& name) {
  return (hexDigest.toLower() + "  " + name + "\n").toUtf8();
}

struct PackageDigest::Ctx {
  EVP_MD_CTX* md = EVP_MD_CTX_new();
  ~Ctx() { EVP_MD_CTX_free(md); }
};

PackageDigest::PackageDigest(std::int64_t expectedSize)
    : ctx_(std::make_unique<Ctx>()), expected_(expectedSize) {
  EVP_DigestInit_ex(ctx_->md, EVP_sha256(), nullptr);
}

PackageDigest::~PackageDigest() = default;

bool PackageDigest::add(const char* data, std::int64_t size) {
  if (oversize_) return false;
  // With 1000 expected and 900 received, a block of 200 is refused whole and received_ stays at
  // 900. An unknown size of -1 is raised to 0, so the first byte is already too many.
  if (received_ + size > std::max<std::int64_t>(expected_, 0)) {
    oversize_ = true;
    return false;
  }
  EVP_DigestUpdate(ctx_->md, data, static_cast<size_t>(size));
  received_ += size;
  return true;
}

QString PackageDigest::finish() {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_DigestFinal_ex(ctx_->md, out, &length);
  return QString::fromLatin1(
      QByteArray(reinterpret_cast<const char*>(out), static_cast<int>(length)).toHex());
}

std::int64_t entrySize(const nlohmann::json& fileEntry) {
  if (!fileEntry.is_object()) return -1;
  const auto it = fileEntry.find("size");
  if (it == fileEntry.end() || !it->is_number()) return -1;
  const double v = it->get<double>();
  // 1048576.9 becomes 1048576 and a negative number becomes -1. No real file size equals -1, so
  // checkPackage then reports Damaged.
  return v >= 0 && std::isfinite(v) ? static_cast<std::int64_t>(v) : -1;
}

PackageVerdict checkPackage(const nlohmann::json& fileEntry, const QString& name,
                            std::int64_t size, const QString& hexDigest,
                            const QStringList& keysBase64) {
  if (size != entrySize(fileEntry) || hexDigest.toLower() != member(fileEntry, "sha256").toLower())
    return PackageVerdict::Damaged;
  // The signed line is rebuilt from the computed digest, not from the entry's "sha256".
  if (!signatureValid(sha256sumLine(hexDigest, name), member(fileEntry, "signature"), keysBase64))
    return PackageVerdict::Unsigned;
  return PackageVerdict::Good;
}

}  // namespace brv::updater
