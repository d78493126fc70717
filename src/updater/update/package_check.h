// Checks on a downloaded update package: its file name, its size and SHA-256
// while the bytes arrive, and the Ed25519 signature over its `sha256sum`
// line ("<hex>  <name>\n") against the trusted public keys.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>

namespace brv::updater {

// The download name of a file entry: the last path component of "name",
// else of the fully decoded path of "url". Empty when that name is empty,
// "." or "..", or holds anything but A-Z, a-z, 0-9, ".", "_" and "-".
QString downloadName(const nlohmann::json& fileEntry);

// The trusted keys (base64 of raw 32-byte Ed25519 public keys): the release
// keys built into the program, plus the test key for loopback feeds.
QStringList trustedKeys(bool loopbackFeed);
// True when `signatureBase64` is a valid signature of `message` by one of
// `keysBase64`.
bool signatureValid(const QByteArray& message, const QString& signatureBase64,
                    const QStringList& keysBase64);
// The line `sha256sum` prints for a file: lower-case hex, two spaces, name.
QByteArray sha256sumLine(const QString& hexDigest, const QString& name);

// Size and SHA-256 of the bytes fed, with a cap: bytes past `expectedSize`
// (or any byte when the size is not known, below 0) are refused: add
// returns false and nothing more is counted.
class PackageDigest {
 public:
  explicit PackageDigest(std::int64_t expectedSize);
  ~PackageDigest();
  PackageDigest(const PackageDigest&) = delete;
  PackageDigest& operator=(const PackageDigest&) = delete;

  bool add(const char* data, std::int64_t size);
  std::int64_t received() const { return received_; }
  bool oversize() const { return oversize_; }
  // Lower-case hex; ends the digest (call once).
  QString finish();

 private:
  struct Ctx;
  std::unique_ptr<Ctx> ctx_;
  std::int64_t expected_;
  std::int64_t received_ = 0;
  bool oversize_ = false;
};

// The verdict on a finished download.
enum class PackageVerdict { Good, Damaged, Unsigned };
// Size, SHA-256 (compared without regard to letter case) and signature of a
// download whose digest is `hexDigest` and size `size`.
PackageVerdict checkPackage(const nlohmann::json& fileEntry, const QString& name,
                            std::int64_t size, const QString& hexDigest,
                            const QStringList& keysBase64);
// The entry's "size" read as a number and cut to a whole number (-1 when
// missing or not a number).
std::int64_t entrySize(const nlohmann::json& fileEntry);

}  // namespace brv::updater
