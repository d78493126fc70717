#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/paths.h"
#include "app/store.h"
#include "call/call_service.h"
#include "call/certificate.h"
#include "call/session.h"
#include "call_test_client.h"
#include "engine/engine.h"
#include "engine/plan/frame_planner.h"
#include "outputs/manager/outputs.h"
#include "state/input_state.h"
#include "support/free_port.h"

namespace brv::call {
namespace {

using nlohmann::json;

// A peer link whose control channel is open: it keeps what is sent.
struct OpenLink : PeerLink {
  explicit OpenLink(std::vector<std::string>& sent, PeerEvents events)
      : sent(sent), events(std::move(events)) {}
  void answer(const std::string&) override {
    if (events.onControlOpen) events.onControlOpen();
  }
  std::string localSdp() const override { return "v=0\r\nm=audio 9 X\r\n"; }
  bool sendControl(const std::string& text) override {
    sent.push_back(text);
    return true;
  }
  void close() override {}
  std::vector<std::string>& sent;
  PeerEvents events;
};

class CallServiceChecks : public ::testing::Test {
 protected:
  void SetUp() override {
    Store::get().production = ProductionState();
    Store::get().settings = AppSettings();
    Paths::setDataDirOverride(data.path());
    peerLinkFactory() = [this](const PeerSetup&, PeerEvents events) {
      return std::make_unique<OpenLink>(sent, std::move(events));
    };
    InputState in;
    in.key = "pw";
    in.type = "VideoCall";
    in.source.call = CallSource{};
    in.source.call->password = "1234567890";
    Store::get().production.inputs.push_back(in);
  }
  void TearDown() override {
    peerLinkFactory() = nullptr;
    Paths::setDataDirOverride({});
  }

  std::uint64_t joined(CallService& service) {
    auto reply = std::make_shared<Reply>();
    int status = 0;
    reply->send = [&](int s, const QByteArray&) { status = s; };
    const json body = {{"password", "1234567890"},
                       {"sdp", "v=0\r\nm=audio 9 X\r\na=rtpmap:111 opus/48000/2\r\n"}};
    const std::uint64_t serial = service.joinGuest(body, "10.0.0.5", reply, {});
    test::waitFor([&] { return status != 0; }, 10000);
    return status == 200 ? serial : 0;
  }

  QTemporaryDir data;
  Engine engine;
  std::vector<std::string> sent;  // written on the worker, read after the answer
};

TEST_F(CallServiceChecks, SettingsChangesReachTheGuest) {
  CallService service(engine, {false});
  const std::uint64_t serial = joined(service);
  ASSERT_NE(serial, 0u);
  ASSERT_EQ(sent.size(), 1u);  // the settings message when the channel opened
  EXPECT_EQ(json::parse(sent[0])["video"]["maxKbps"], 1500);
  // A new ceiling is told; a new return size is not.
  Store::get().updateInput("pw", [](InputState& in) { in.source.call->guestKbps = 800; }, false);
  test::waitFor([&] { return sent.size() == 2; });
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(json::parse(sent[1])["video"]["maxKbps"], 800);
  Store::get().updateInput("pw", [](InputState& in) { in.source.call->returnResolution = "640x360"; },
                           false);
  test::processPending();
  test::processPending();
  EXPECT_EQ(sent.size(), 2u);
  EXPECT_EQ(service.calls().at("pw").config.returnWidth, 640);
  // The operator's reconnect request asks the guest to join again.
  service.reconnectRequest("pw");
  EXPECT_EQ(sent.back(), R"({"type":"reconnect"})");
  // Deleting the input ends its call, telling the guest the host went away.
  Store::get().update([](ProductionState& p) { p.inputs.clear(); }, false);
  test::waitFor([&] { return service.calls().empty(); });
  EXPECT_TRUE(service.calls().empty());
}

// A connected call keeps its return view drawn: a multiview is rendered
// while a call sends it back, and no longer once the call shows "None" or
// ends.
TEST_F(CallServiceChecks, AConnectedCallKeepsItsReturnViewDrawn) {
  auto& hooks = Outputs::get().hooks;
  const auto saved = hooks.viewKind;
  hooks.viewKind = [](const std::string& name, int) {
    ViewKind v;
    if (name == "MultiView2") v.kind = ViewKind::kMultiView, v.index = 1;
    return v;
  };
  Store::get().production.inputs[0].source.call->videoSource = "MultiView2";
  CallService service(engine, {false});
  const std::uint64_t serial = joined(service);
  ASSERT_NE(serial, 0u);
  EXPECT_EQ(engine.planner().multiviewInterest(1), 0);
  service.onSessionState(serial, 1);
  EXPECT_EQ(engine.planner().multiviewInterest(1), 1);
  for (const char* source : {"None", "MultiView2", "Output 1", "MultiView2"}) {
    Store::get().updateInput("pw", [&](InputState& in) { in.source.call->videoSource = source; }, false);
    test::processPending();
    EXPECT_EQ(engine.planner().multiviewInterest(1), std::string(source) == "MultiView2" ? 1 : 0) << source;
  }
  service.hangupCall("pw");
  EXPECT_EQ(engine.planner().multiviewInterest(1), 0);
  hooks.viewKind = saved;
}

TEST_F(CallServiceChecks, AJoinBeforeItsAnswerIsClosedWith503AndShutdownRefuses) {
  peerLinkFactory() = [](const PeerSetup&, PeerEvents) -> std::unique_ptr<PeerLink> {
    struct Silent : PeerLink {
      void answer(const std::string&) override {}
      std::string localSdp() const override { return {}; }  // never ready
      bool sendControl(const std::string&) override { return false; }
      void close() override {}
    };
    return std::make_unique<Silent>();
  };
  CallService service(engine, {false});
  int status = 0;
  QByteArray body;
  auto reply = std::make_shared<Reply>();
  reply->send = [&](int s, const QByteArray& b) { status = s, body = b; };
  service.joinGuest({{"password", "1234567890"}, {"sdp", "v=0\r\nm=audio 9 X\r\n"}}, "1.2.3.4",
                    reply, {});
  test::processPending();
  service.hangupCall("pw");
  EXPECT_EQ(status, 503);
  EXPECT_EQ(body, R"({"error":"The call was closed","ok":false})");
  service.shutdown();
  auto late = std::make_shared<Reply>();
  late->send = [&](int s, const QByteArray& b) { status = s, body = b; };
  EXPECT_EQ(service.joinGuest({{"password", "1234567890"}, {"sdp", "x"}}, "1.2.3.4", late, {}), 0u);
  EXPECT_EQ(status, 503);
  EXPECT_EQ(body, R"({"error":"Brivane is shutting down","ok":false})");
  EXPECT_EQ(service.status(), "stopped");
}

TEST_F(CallServiceChecks, ThePortSettingStartsTheServerAndTheLastChangeWins) {
  const quint16 first = test::freeLoopbackPort();
  Store::get().settings.web.callPort = first;
  Store::get().settings.web.callCloud = false;
  CallService service(engine, {true});
  EXPECT_EQ(service.status(), "starting");
  ASSERT_TRUE(test::waitFor([&] { return service.status().startsWith("https://"); }, 60000))
      << service.status().toStdString();
  EXPECT_TRUE(service.status().endsWith(":" + QString::number(first) + "/call"));
  EXPECT_EQ(service.server().port(), first);
  // The key file is the owner's alone.
  EXPECT_EQ(QFile(data.path() + "/call-key.pem").permissions() & 0x0077, 0);
  const quint16 second = test::freeLoopbackPort();
  const quint16 third = test::freeLoopbackPort();
  Store::get().updateSettings([&](AppSettings& s) { s.web.callPort = second; });
  service.applySettings(false);
  Store::get().updateSettings([&](AppSettings& s) { s.web.callPort = third; });
  service.applySettings(false);
  EXPECT_EQ(service.status(), "starting");
  ASSERT_TRUE(test::waitFor([&] { return service.status().startsWith("https://"); }, 60000));
  EXPECT_EQ(service.server().port(), third);
  test::processPending();
  EXPECT_EQ(service.server().port(), third);
  // The join route over the network: a body that is not JSON.
  const client::Answer a = client::exchange(third, "POST /call/join HTTP/1.1\r\nContent-Length: 3\r\n\r\n{x}");
  EXPECT_EQ(a.status, 400);
  EXPECT_EQ(a.body, R"({"error":"Bad request","ok":false})");
  const client::Answer bye = client::exchange(third, "POST /call/hangup HTTP/1.1\r\nContent-Length: 3\r\n\r\nnul");
  EXPECT_EQ(bye.status, 200);
  EXPECT_EQ(bye.body, "{}");
  // The guest link carries the password in its fragment.
  EXPECT_TRUE(service.urlFor("12 34").endsWith(":" + QString::number(third) + "/call#pw=12%2034"))
      << service.urlFor("12 34").toStdString();
  // Another Brivane dials this address with the server's key pinned.
  QFile cert(data.path() + "/call-cert.pem");
  ASSERT_TRUE(cert.open(QIODevice::ReadOnly));
  CallService::setInstance(&service);
  EXPECT_TRUE(callDirectAddress().endsWith(":" + QString::number(third) + "#sha256=" +
                                           QString::fromLatin1(publicKeyPin(cert.readAll()))))
      << callDirectAddress().toStdString();
  CallService::setInstance(nullptr);
}

}  // namespace
}  // namespace brv::call
