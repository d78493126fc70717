// The self-signed certificate of the call web server: kept with its key in
// the data folder, reused while it is valid and names the machine's
// addresses, and renewed otherwise. Renewing keeps a usable key, so the
// public key that guests may pin stays the same.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace brv::call {

struct CertPair {
  QByteArray certPem;
  QByteArray keyPem;  // PKCS#1 RSA private key, no pass phrase
};

// Loads or makes "call-cert.pem" and "call-key.pem" in `dir` so that the
// certificate covers `names` (IPv4 addresses) and is valid for at least 30
// more days. Blocks (key generation, files): run it on a worker thread.
// False with `error` only when the certificate could not be made.
bool ensureCertificate(const QString& dir, const QList<QString>& names, CertPair& out,
                       QString* error);

// The base64 SHA-256 of a certificate's public key (SubjectPublicKeyInfo),
// the value browsers and clients pin; empty when the PEM does not parse.
QByteArray publicKeyPin(const QByteArray& certPem);

}  // namespace brv::call
