#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QSslCertificate>
#include <QSslKey>
#include <QTemporaryDir>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>

#include "app/remote_address.h"
#include "app/store.h"
#include "call/call_service.h"
#include "call/certificate.h"
#include "call/https_server.h"
#include "engine/engine.h"
#include "state/input_origin.h"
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

namespace brv::call {
namespace {

// The answer a link was given (or its own offer): set on the call
// service's job queue, read by another thread, so under a lock.
class Answer {
 public:
  void set(const std::string& a) {
    std::lock_guard lock(mutex_);
    text_ = a;
  }
  std::string text() const {
    std::lock_guard lock(mutex_);
    return text_;
  }
  bool given() const { return !text().empty(); }
  void clear() { set({}); }

 private:
  mutable std::mutex mutex_;
  std::string text_;
};

// A link that offers at once and keeps the answer it is given. Its offer
// is made on the job queue's thread and read on the GUI thread (it may be
// asked for as soon as gathering is said to be done), so under a lock.
struct OfferingLink : PeerLink {
  Answer sdp;
  std::shared_ptr<Answer> answered;
  explicit OfferingLink(std::shared_ptr<Answer> a) : answered(std::move(a)) {}
  void answer(const std::string&) override {}
  void offer() override { sdp.set("v=0\r\na=offer\r\n"); }
  void acceptAnswer(const std::string& a) override { answered->set(a); }
  std::string localSdp() const override { return sdp.text(); }
  bool sendControl(const std::string&) override { return false; }
  void close() override {}
};

class DirectCall : public CallClient {
 protected:
  void SetUp() override {
    CallClient::SetUp();
    answered = std::make_shared<Answer>();
    peerLinkFactory() = [a = answered](const PeerSetup&, PeerEvents events) {
      auto link = std::make_unique<OfferingLink>(a);
      if (events.onGathered) events.onGathered();
      return link;
    };
  }
  void TearDown() override {
    service.reset();
    peerLinkFactory() = nullptr;
  }
  void dial(const std::string& target, CallOrigin origin = CallOrigin::Local) {
    InputState in;
    in.key = "out";
    in.title = "Out";
    in.type = "VideoCall";
    CallSource s;
    s.tab = "Connect to Call";
    s.connectId = target;
    s.connectPassword = "secret";
    s.name = "Studio B";
    in.source.call = s;
    setInputOrigin(in.source, origin);
    Store::get().production.inputs = {in};
    service->startClients();
  }
  std::shared_ptr<Answer> answered;
};

TEST_F(DirectCall, TheOfferReachesThePinnedCalleeAndItsAnswerIsTaken) {
  QTemporaryDir keyDir;
  Callee callee;
  callee.start(keyDir.path());
  nlohmann::json seen;
  callee.server.route("/call/join", [&](const HttpRequest& r, std::shared_ptr<HttpReply> reply) {
    ++callee.requests;
    seen = nlohmann::json::parse(r.body.toStdString(), nullptr, false);
    reply->send(200, "application/json",
                R"({"host":"studio-a","id":"7","ok":true,"sdp":"v=0\r\na=answer\r\n",
                    "settings":{"video":{"width":1920,"height":1080,"fps":90,"maxKbps":30}}})");
  });
  dial("127.0.0.1:" + std::to_string(callee.port) + "#sha256=" + callee.pin.toBase64().toStdString());
  EXPECT_EQ(service->clientStatus("out"), "Calling 127.0.0.1:" + std::to_string(callee.port) + "…");
  ASSERT_TRUE(brv::test::waitFor([&] { return answered->given(); }, 30000))
      << service->clientStatus("out");
  EXPECT_EQ(answered->text(), "v=0\r\na=answer\r\n");
  EXPECT_EQ(seen, nlohmann::json::parse(R"({"name":"Studio B","password":"secret","sdp":"v=0\r\na=offer\r\n"})"));
  EXPECT_EQ(service->clientStatus("out"), "Connecting…");
  const CallEntry& entry = service->calls().at("out");
  EXPECT_EQ(entry.name, "Brivane studio-a");
  EXPECT_EQ(entry.config.returnFps, 60);
  EXPECT_EQ(entry.config.returnKbps, 50);
  EXPECT_EQ(callee.requests, 1);
  // During the call the host may ask for another picture, or to call again.
  service->onSessionControl(entry.serial, R"({"type":"settings","video":{"width":641,"height":360,"fps":25,"maxKbps":800}})");
  const CallConfig& asked = service->calls().at("out").config;
  EXPECT_EQ(std::make_tuple(asked.returnWidth, asked.returnHeight, asked.returnFps, asked.returnKbps),
            std::make_tuple(640, 360, 25, 800));
  service->onSessionControl(entry.serial, R"({"type":"reconnect"})");
  EXPECT_EQ(service->calls().count("out"), 0u);
}

TEST_F(DirectCall, AChangedKeyRefusesAndRetriesWithoutSending) {
  QTemporaryDir keyDir;
  Callee callee;
  callee.start(keyDir.path());
  QByteArray other = callee.pin;
  other[1] = static_cast<char>(other[1] ^ 1);
  dial("127.0.0.1:" + std::to_string(callee.port) + "#sha256=" + other.toBase64().toStdString());
  ASSERT_TRUE(brv::test::waitFor(
      [&] { return service->clientStatus("out") == "The other Brivane's certificate changed — retrying"; },
      30000))
      << service->clientStatus("out");
  EXPECT_EQ(callee.requests, 0);
  EXPECT_TRUE(service->calls().empty());
  // Bad targets are named and nothing is dialled.
  for (const char* bad : {"127.0.0.1:99999", "[fd00::5", "x#sha256=zz", "123 456 78a"}) {
    dial(bad);
    EXPECT_EQ(service->clientStatus("out"), std::string("Not an address: ") + bad);
    EXPECT_TRUE(service->calls().empty());
  }
  Store::get().settings.web.callCloud = false;
  dial("12345");
  EXPECT_EQ(service->clientStatus("out"), "Turn on the Brivane Call server (Settings ▸ Web Controller)");
  EXPECT_TRUE(service->calls().empty());
}

// A call the other instance refuses is dialled again after 2, 4, then 5 s
// of the service's clock, woken for that time rather than at the next
// supervision tick after it.
TEST_F(DirectCall, ARefusedCallIsDialledAgainAfterTwoFourThenFiveSeconds) {
  QTemporaryDir keyDir;
  Callee callee;
  callee.start(keyDir.path());
  callee.server.route("/call/join", [&](const HttpRequest&, std::shared_ptr<HttpReply> reply) {
    ++callee.requests;
    reply->send(403, "application/json", R"({"ok":false,"error":"Wrong password"})");
  });
  std::int64_t clockUs = 1000000000;
  service->nowUs = [&clockUs] { return clockUs; };
  dial("127.0.0.1:" + std::to_string(callee.port) +
       "#sha256=" + callee.pin.toBase64().toStdString());
  int requests = 1;
  for (const int waitMs : {2000, 4000, 5000, 5000}) {
    ASSERT_TRUE(brv::test::waitFor(
        [&] { return callee.requests == requests && service->calls().empty(); }, 30000))
        << service->clientStatus("out");
    EXPECT_EQ(service->clientStatus("out"), "Wrong password — retrying");
    EXPECT_EQ(service->dialWaitMs(), waitMs) << "after " << requests << " refusals";
    clockUs += waitMs * 1000ll - 1;
    service->startClients();
    EXPECT_TRUE(service->calls().empty()) << "dialled before its time, after " << requests;
    clockUs += 1;
    service->startClients();
    EXPECT_EQ(service->calls().count("out"), 1u) << "not dialled at its time, after " << requests;
    ++requests;
  }
}

// A remote caller's input dials only what the address rule lets a remote
// caller open, and its media goes only to the candidates the rule lets it.
TEST_F(DirectCall, ARemoteCallersCallDialsAndConnectsOnlyWhereTheRuleAllows) {
  QTemporaryDir keyDir;
  Callee callee;
  callee.start(keyDir.path());
  const std::string port = std::to_string(callee.port);
  callee.server.route("/call/join", [&](const HttpRequest&, std::shared_ptr<HttpReply> reply) {
    ++callee.requests;
    const std::string sdp =
        "v=0\r\n"
        "a=candidate:1 1 udp 2130706431 127.0.0.1 " +
        port +
        " typ host\r\n"
        "a=candidate:2 1 udp 2130706431 127.0.0.1 5555 typ host\r\n"
        "a=candidate:3 1 udp 1694498815 192.0.2.7 9 typ srflx\r\n"
        "a=candidate:4 1 udp\r\n"
        "a=answer\r\n";
    reply->send(200, "application/json",
                QByteArray::fromStdString(nlohmann::json{{"ok", true}, {"sdp", sdp}}.dump()));
  });
  const std::string target = "127.0.0.1:" + port + "#sha256=" + callee.pin.toBase64().toStdString();
  dial("127.0.0.1:" + port + "?pw=hidden#sha256=" + callee.pin.toBase64().toStdString(),
       CallOrigin::Tcp);
  const std::string status = service->clientStatus("out");
  EXPECT_EQ(status, "Unable to open 127.0.0.1:" + port + kRemoteAddressRule);
  EXPECT_EQ(status.find("hidden"), std::string::npos);
  EXPECT_TRUE(service->calls().empty());
  // The operator's own input dials the same target.
  dial(target);
  EXPECT_EQ(service->clientStatus("out"), "Calling 127.0.0.1:" + port + "…");
  ASSERT_TRUE(brv::test::waitFor([&] { return answered->given(); }, 30000))
      << service->clientStatus("out");
  EXPECT_NE(answered->text().find(" 127.0.0.1 5555 "), std::string::npos)
      << "the operator's call is as it was";
  EXPECT_EQ(callee.requests, 1);
  // The operator lists the callee's address: a remote caller's call dials
  // it, and the answer keeps only the candidates the rule lets it reach.
  // (The callee runs in this process, so its port counts as one of the
  // application's own; here it stands for another program on this machine.)
  service.reset();
  removeOwnPort(callee.port);
  Store::get().settings.web.localAddresses = {"127.0.0.1:" + port};
  service = std::make_unique<CallService>(engine, CallService::Options{false});
  service->knownPeersPath = keys.path() + "/call-peers.json";
  answered->clear();
  dial(target, CallOrigin::Tcp);
  ASSERT_TRUE(brv::test::waitFor([&] { return answered->given(); }, 30000))
      << service->clientStatus("out");
  EXPECT_EQ(answered->text(),
            "v=0\r\n"
            "a=candidate:1 1 udp 2130706431 127.0.0.1 " +
                port +
                " typ host\r\n"
                "a=candidate:3 1 udp 1694498815 192.0.2.7 9 typ srflx\r\n"
                "a=answer\r\n");
  EXPECT_EQ(callee.requests, 2);
}

#if defined(__SANITIZE_THREAD__)
// For `make tsan` only, which runs it by name and expects its report: the
// call's link makes its offer on the service's job queue and tells the
// service it is gathered, which queues the offer to the GUI thread
// (queueCall); the callee's door hands the join it receives from its
// connections' thread to the GUI thread (queueCall), where its handler
// writes a counter unguarded; the link, back on the job queue, writes it
// too once it sees (through a relaxed flag, which orders nothing) that the
// handler ran. Nothing orders the two writes, so ThreadSanitizer must
// report them, through the call's own job queue and the door's queued call.
// A process is started first, on the thread that writes one end: a process
// start that switched the sanitizer off on its thread (test_main.cpp) would
// hide the race.
int plantedJoins = 0;
std::atomic<bool> plantedJoined{false};

struct PlantedLink : OfferingLink {
  PeerEvents events;
  PlantedLink(std::shared_ptr<Answer> a, PeerEvents e)
      : OfferingLink(std::move(a)), events(std::move(e)) {}
  void offer() override {
    OfferingLink::offer();
    if (events.onGathered) events.onGathered();
    for (int i = 0; i < 3000 && !plantedJoined.load(std::memory_order_relaxed); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ++plantedJoins;
  }
};

class CallTsanPlanted : public DirectCall {
 protected:
  void SetUp() override {
    DirectCall::SetUp();
    peerLinkFactory() = [a = answered](const PeerSetup&, PeerEvents events) {
      return std::make_unique<PlantedLink>(a, std::move(events));
    };
  }
};

TEST_F(CallTsanPlanted, DISABLED_ACounterTheJobQueueAndTheDoorsQueuedHandlerWriteIsReported) {
  ASSERT_EQ(QProcess::execute("true", {}), 0);
  QTemporaryDir keyDir;
  Callee callee;
  callee.start(keyDir.path());
  callee.server.route("/call/join", [&](const HttpRequest&, std::shared_ptr<HttpReply> reply) {
    ++plantedJoins;
    plantedJoined.store(true, std::memory_order_relaxed);
    reply->send(200, "application/json", R"({"ok":true,"sdp":"v=0\r\na=answer\r\n"})");
  });
  dial("127.0.0.1:" + std::to_string(callee.port) +
       "#sha256=" + callee.pin.toBase64().toStdString());
  ASSERT_TRUE(brv::test::waitFor([&] { return answered->given(); }, 60000))
      << service->clientStatus("out");
  EXPECT_TRUE(plantedJoined.load(std::memory_order_relaxed));
}
#endif

}  // namespace
}  // namespace brv::call
