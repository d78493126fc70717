#include <gtest/gtest.h>

#include <QDir>
#include <QSslCertificate>
#include <QSslKey>
#include <QTemporaryDir>
#include <nlohmann/json.hpp>

#include "app/store.h"
#include "call/call_service.h"
#include "call/certificate.h"
#include "call/https_server.h"
#include "engine/engine.h"
#include "state/input_state.h"
#include "support/free_port.h"
#include "support/test_support.h"

namespace brv::call {
namespace {

// Another Brivane's call server on loopback, with its own self-signed key.
struct Callee {
  QTemporaryDir dir;
  HttpsServer server;
  quint16 port = 0;
  QByteArray pin;
  int requests = 0;

  void start(const QString& keyDir) {
    CertPair pair;
    ASSERT_TRUE(ensureCertificate(keyDir, {"127.0.0.1"}, pair, nullptr));
    pin = QByteArray::fromBase64(publicKeyPin(pair.certPem));
    server.route("/call/join", [this](const HttpRequest& r, std::shared_ptr<HttpReply> reply) {
      ++requests;
      auto body = nlohmann::json::parse(r.body.toStdString(), nullptr, false);
      reply->send(200, "application/json",
                  QByteArray::fromStdString(nlohmann::json{{"ok", true}, {"echo", body}}.dump()));
    });
    port = brv::test::freeLoopbackPort();
    QString error;
    ASSERT_TRUE(server.start(port, QSslCertificate(pair.certPem), QSslKey(pair.keyPem, QSsl::Rsa),
                             dir.path() + "/", &error))
        << error.toStdString();
  }
};

struct Posted {
  bool done = false;
  int status = 0;
  nlohmann::json body;
  QString error;
};

class CallClient : public ::testing::Test {
 protected:
  void SetUp() override {
    Store::get().production = ProductionState();
    Store::get().settings = AppSettings();
    service = std::make_unique<CallService>(engine, CallService::Options{false});
    service->knownPeersPath = keys.path() + "/call-peers.json";
  }
  Posted post(quint16 port, const QByteArray& expected) {
    Posted out;
    const PeerPin pin{expected, QStringLiteral("127.0.0.1:%1").arg(port)};
    service->postJson(QUrl(QStringLiteral("https://127.0.0.1:%1/call/join").arg(port)),
                      {{"name", "B"}, {"password", "pw"}, {"sdp", "v=0"}}, 20000,
                      [&out](int status, const nlohmann::json& body, const QString& error) {
                        out = {true, status, body, error};
                      },
                      &pin);
    EXPECT_TRUE(brv::test::waitFor([&] { return out.done; }, 30000));
    return out;
  }

  Engine engine;
  QTemporaryDir keys;
  std::unique_ptr<CallService> service;
};

TEST_F(CallClient, TheCalleeKeyIsCheckedBeforeAnythingIsSent) {
  QTemporaryDir first, second;
  Callee callee;
  callee.start(first.path());
  // A given pin that matches: the request goes out.
  Posted p = post(callee.port, callee.pin);
  EXPECT_EQ(p.status, 200) << p.error.toStdString();
  EXPECT_EQ(p.body["echo"]["name"], "B");
  EXPECT_EQ(callee.requests, 1);
  // A given pin that does not match: refused, nothing reaches the callee.
  QByteArray other = callee.pin;
  other[0] = static_cast<char>(other[0] ^ 1);
  p = post(callee.port, other);
  EXPECT_EQ(p.error, "The other Brivane's certificate changed");
  EXPECT_NE(p.status, 200);
  EXPECT_EQ(callee.requests, 1);

  // No pin: the first key seen is kept and trusted afterwards.
  p = post(callee.port, {});
  EXPECT_EQ(p.status, 200);
  EXPECT_EQ(callee.requests, 2);
  EXPECT_TRUE(QFile::exists(keys.path() + "/call-peers.json"));
  // The same address with another key (a new key file): refused.
  Callee changed;
  changed.start(second.path());
  const QString firstAddress = QStringLiteral("127.0.0.1:%1").arg(callee.port);
  QFile file(keys.path() + "/call-peers.json");
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  auto known = nlohmann::json::parse(file.readAll().toStdString());
  file.close();
  known[QStringLiteral("127.0.0.1:%1").arg(changed.port).toStdString()] =
      known[firstAddress.toStdString()];
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(QByteArray::fromStdString(known.dump()));
  file.close();
  p = post(changed.port, {});
  EXPECT_EQ(p.error, "The other Brivane's certificate changed");
  EXPECT_EQ(changed.requests, 0);
}

TEST_F(CallClient, ReplyTooLargeAndClosedPortAreErrors) {
  Callee callee;
  QTemporaryDir keyDir;
  callee.start(keyDir.path());
  callee.server.route("/call/join", [](const HttpRequest&, std::shared_ptr<HttpReply> reply) {
    reply->send(200, "application/json", QByteArray((1 << 20) + 100, ' '));
  });
  Posted p = post(callee.port, callee.pin);
  EXPECT_EQ(p.error, "The reply is larger than 1 MiB");
  EXPECT_TRUE(p.body.is_null());
  const quint16 closed = brv::test::freeLoopbackPort();
  p = post(closed, {});
  EXPECT_EQ(p.status, 0);
  EXPECT_FALSE(p.error.isEmpty());
}

}  // namespace
}  // namespace brv::call
