#include <QFile>
#include <QSslCertificate>
#include <QSslKey>
#include <QTemporaryDir>
#include <sys/stat.h>

#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include "call/certificate.h"
#include "support/test_support.h"

namespace brv::call {
namespace {

// The certificate file rewritten with its expiry `days` from now, signed
// with the key beside it, so that only the date differs.
void expireIn(const QString& dir, int days) {
  const QByteArray keyPem = test::readFile(dir + "/call-key.pem");
  const QByteArray certPem = test::readFile(dir + "/call-cert.pem");
  BIO* kb = BIO_new_mem_buf(keyPem.constData(), static_cast<int>(keyPem.size()));
  EVP_PKEY* key = PEM_read_bio_PrivateKey(kb, nullptr, nullptr, nullptr);
  BIO* cb = BIO_new_mem_buf(certPem.constData(), static_cast<int>(certPem.size()));
  X509* cert = PEM_read_bio_X509(cb, nullptr, nullptr, nullptr);
  ASSERT_TRUE(key && cert);
  X509_gmtime_adj(X509_getm_notAfter(cert), static_cast<long>(days) * 86400);
  X509_sign(cert, key, EVP_sha256());
  BIO* out = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(out, cert);
  char* data = nullptr;
  const long size = BIO_get_mem_data(out, &data);
  ASSERT_TRUE(test::writeFile(dir + "/call-cert.pem", QByteArray(data, static_cast<int>(size))));
  BIO_free(out);
  BIO_free(cb);
  BIO_free(kb);
  X509_free(cert);
  EVP_PKEY_free(key);
}

QStringList ipNames(const QByteArray& pem) {
  QStringList out;
  const QSslCertificate cert(pem, QSsl::Pem);
  for (const QString& ip : cert.subjectAlternativeNames().values(QSsl::IpAddressEntry)) out << ip;
  out.sort();
  return out;
}

TEST(CallCertificate, MadeOnceWithAnOwnerOnlyKeyAndReused) {
  QTemporaryDir dir;
  CertPair first, second;
  QString error;
  ASSERT_TRUE(ensureCertificate(dir.path(), {"192.168.1.20", "127.0.0.1", "fd00::5", "host.lan"},
                                first, &error))
      << error.toStdString();
  struct stat info {};
  ASSERT_EQ(::stat(QFile::encodeName(dir.path() + "/call-key.pem").constData(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_TRUE(QFile::exists(dir.path() + "/call-cert.pem"));
  EXPECT_TRUE(first.keyPem.startsWith("-----BEGIN RSA PRIVATE KEY-----"));
  const QSslCertificate cert(first.certPem, QSsl::Pem);
  EXPECT_EQ(cert.subjectInfo(QSslCertificate::CommonName).value(0), "Brivane Call");
  EXPECT_EQ(cert.subjectInfo(QSslCertificate::Organization).value(0), "Brivane");
  // One loopback entry, no IPv6 address or host name.
  EXPECT_EQ(ipNames(first.certPem), QStringList({"127.0.0.1", "192.168.1.20"}));
  EXPECT_EQ(cert.subjectAlternativeNames().values(QSsl::DnsEntry), QStringList({"localhost"}));
  EXPECT_FALSE(QSslKey(first.keyPem, QSsl::Rsa, QSsl::Pem, QSsl::PrivateKey).isNull());
  ASSERT_TRUE(ensureCertificate(dir.path(), {"192.168.1.20"}, second, nullptr));
  EXPECT_EQ(second.certPem, first.certPem);
  EXPECT_EQ(second.keyPem, first.keyPem);
}

TEST(CallCertificate, RenewalByExpiryAndAddressesKeepsTheKey) {
  QTemporaryDir dir;
  CertPair made;
  ASSERT_TRUE(ensureCertificate(dir.path(), {"192.168.1.20", "10.0.0.5"}, made, nullptr));
  const QByteArray pin = publicKeyPin(made.certPem);
  ASSERT_FALSE(pin.isEmpty());
  struct Case {
    int days;  // 0: leave the date
    QList<QString> names;
    bool renewed;
  } cases[] = {
      {31, {"10.0.0.5"}, false},
      {0, {}, false},
      {29, {"10.0.0.5"}, true},
      {0, {"192.168.1.21"}, true},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(ensureCertificate(dir.path(), {"192.168.1.20", "10.0.0.5"}, made, nullptr));
    if (c.days) expireIn(dir.path(), c.days);
    const QByteArray before = test::readFile(dir.path() + "/call-cert.pem");
    CertPair out;
    ASSERT_TRUE(ensureCertificate(dir.path(), c.names, out, nullptr));
    EXPECT_EQ(out.certPem != before, c.renewed) << c.days;
    EXPECT_EQ(out.certPem, test::readFile(dir.path() + "/call-cert.pem"));
    // The public key, and so a pinned fingerprint, stays.
    EXPECT_EQ(publicKeyPin(out.certPem), pin) << c.days;
    EXPECT_EQ(out.keyPem, made.keyPem);
  }
}

TEST(CallCertificate, ABadKeyMakesANewPair) {
  QTemporaryDir dir;
  CertPair made, again;
  ASSERT_TRUE(ensureCertificate(dir.path(), {}, made, nullptr));
  ASSERT_TRUE(test::writeFile(dir.path() + "/call-key.pem", "-----BEGIN NOTHING-----\nabc\n"));
  ASSERT_TRUE(ensureCertificate(dir.path(), {}, again, nullptr));
  EXPECT_NE(again.keyPem, made.keyPem);
  EXPECT_NE(publicKeyPin(again.certPem), publicKeyPin(made.certPem));
  EXPECT_EQ(test::readFile(dir.path() + "/call-key.pem"), again.keyPem);
}

TEST(CallCertificate, AFolderThatCannotBeWrittenStillGivesAPair) {
  QTemporaryDir dir;
  // A regular file where the folder should be: nothing can be created in
  // it, whoever runs the test.
  const QString blocked = dir.path() + "/file";
  ASSERT_TRUE(test::writeFile(blocked, "x"));
  CertPair a, b;
  ASSERT_TRUE(ensureCertificate(blocked, {}, a, nullptr));
  ASSERT_TRUE(ensureCertificate(blocked, {}, b, nullptr));
  EXPECT_FALSE(a.certPem.isEmpty());
  EXPECT_NE(a.keyPem, b.keyPem);
  EXPECT_FALSE(QFile::exists(blocked + "/call-key.pem"));
}

}  // namespace
}  // namespace brv::call
