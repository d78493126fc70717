#include <gtest/gtest.h>

#include <deque>

#include "call/cloud_client.h"

namespace brv::call {
namespace {

// The call server as the client sees it: every request waits in `sent`
// until the test answers it.
struct FakeServer {
  struct Request {
    QString path;
    nlohmann::json body;
    int timeoutMs;
    CloudClient::Done done;
    std::uint64_t handle;
  };
  std::deque<Request> sent;
  std::vector<std::uint64_t> aborted;
  std::vector<QString> warnings, infos;
  std::vector<std::string> storedIds, storedTokens;
  std::vector<nlohmann::json> joins, hangups;
  std::vector<std::function<void(int, const QByteArray&)>> joinReplies;
  int retries = 0, cancels = 0;
  std::uint64_t next = 1;

  CloudClient::Hooks hooks() {
    CloudClient::Hooks h;
    h.post = [this](const QString& path, const nlohmann::json& body, int ms, CloudClient::Done d) {
      sent.push_back({path, body, ms, std::move(d), next});
      return next++;
    };
    h.abort = [this](std::uint64_t handle) {
      aborted.push_back(handle);
      for (auto it = sent.begin(); it != sent.end(); ++it)
        if (it->handle == handle) {
          auto done = it->done;
          sent.erase(it);
          done(-1, nullptr, "Operation canceled");
          return;
        }
    };
    h.armRetry = [this](int ms) {
      EXPECT_EQ(ms, 3000);
      ++retries;
    };
    h.cancelRetry = [this] { ++cancels; };
    h.storeToken = [this](const std::string& t) { storedTokens.push_back(t); };
    h.storeCallId = [this](const std::string& id) { storedIds.push_back(id); };
    h.makeToken = [] { return std::string(64, 'a'); };
    h.join = [this](const nlohmann::json& m, const QString& peer, CallNet net,
                    std::function<void(int, const QByteArray&)> reply) {
      EXPECT_EQ(peer, "relay:203.0.113.9");
      EXPECT_EQ(net.udpPort, 0);
      joins.push_back(m);
      joinReplies.push_back(std::move(reply));
    };
    h.hangup = [this](const nlohmann::json& m) { hangups.push_back(m); };
    h.info = [this](const QString& t) { infos.push_back(t); };
    h.warn = [this](const QString& t) { warnings.push_back(t); };
    return h;
  }
  Request take() {
    EXPECT_FALSE(sent.empty());
    if (sent.empty()) return {};
    Request r = std::move(sent.front());
    sent.pop_front();
    return r;
  }
};

struct CloudFixture : ::testing::Test {
  FakeServer server;
  CloudClient client{server.hooks()};
  CloudClient::Wanted wanted{"https://call.test", "", "tok", true, "studio", "1.0"};

  void answer(int status, const char* body, const QString& error = {}) {
    FakeServer::Request r = server.take();
    r.done(status, nlohmann::json::parse(body, nullptr, false).is_discarded()
                       ? nlohmann::json(nullptr)
                       : nlohmann::json::parse(body),
           error);
  }
};

TEST_F(CloudFixture, FirstRunMakesATokenRegistersAndPolls) {
  wanted.token.clear();
  client.apply(wanted);
  ASSERT_EQ(server.storedTokens.size(), 1u);
  EXPECT_TRUE(server.sent.empty());
  wanted.token = server.storedTokens[0];
  client.apply(wanted);
  EXPECT_EQ(client.status(), "registering…");
  ASSERT_EQ(server.sent.size(), 1u);
  EXPECT_EQ(server.sent[0].path, "/api/host/register");
  EXPECT_EQ(server.sent[0].timeoutMs, 15000);
  EXPECT_EQ(server.sent[0].body, nlohmann::json::parse(R"({"name":"studio","token":")" +
                                                       wanted.token + R"("})"));
  client.apply(wanted);  // a register in flight: nothing more
  EXPECT_EQ(server.sent.size(), 1u);
  answer(200, R"({"ok":true,"id":123456789})");
  EXPECT_EQ(server.storedIds, std::vector<std::string>{"123456789"});
  ASSERT_EQ(server.sent.size(), 1u);
  EXPECT_EQ(server.sent[0].path, "/api/host/poll");
  EXPECT_EQ(server.sent[0].timeoutMs, 40000);
  EXPECT_EQ(server.sent[0].body["id"], "123456789");
  EXPECT_EQ(server.sent[0].body["version"], "1.0");
  EXPECT_EQ(client.status(), "connecting…");
  answer(200, R"({"ok":true,"ice":[{"url":"turn:x","username":"u","credential":"c"}]})");
  EXPECT_EQ(client.status(), "online");
  EXPECT_EQ(server.infos.size(), 1u);
  ASSERT_EQ(client.iceServers().size(), 1u);
  ASSERT_EQ(server.sent.size(), 1u);  // the next poll at once
  EXPECT_EQ(server.sent[0].path, "/api/host/poll");
}

TEST_F(CloudFixture, RefusedPollReclaimsAndATakenIdIsReplaced) {
  wanted.callId = "111";
  client.apply(wanted);
  answer(404, R"({"ok":false,"error":"unknown id"})", "unknown id");
  ASSERT_EQ(server.warnings.size(), 1u);
  EXPECT_EQ(server.warnings[0],
            "Brivane Call: the call server refused Call ID 111 - unknown id - registering it again");
  ASSERT_EQ(server.sent.size(), 1u);
  EXPECT_EQ(server.sent[0].path, "/api/host/register");
  EXPECT_EQ(server.sent[0].body["id"], "111");
  answer(200, R"({"ok":true,"id":"222"})");
  EXPECT_EQ(server.warnings.back(), "Brivane Call: Call ID 111 is taken, the new one is 222");
  EXPECT_EQ(server.storedIds, std::vector<std::string>{"222"});
  EXPECT_EQ(server.sent[0].body["id"], "222");
  EXPECT_EQ(server.sent[0].body.contains("rid"), false);
}

TEST_F(CloudFixture, FailuresGoOfflineAndRetryOnce) {
  wanted.callId = "111";
  struct Case {
    int status;
    const char* body;
    QString error;
    const char* shown;
  } cases[] = {
      {500, "", "", "offline: HTTP 500 — retrying"},
      {200, "not json", "", "offline: HTTP 200 — retrying"},
      {200, R"({"ok":"yes"})", "", "offline: HTTP 200 — retrying"},
      {403, R"({"ok":false})", "", "offline: HTTP 403 — retrying"},
      {0, "", "Connection refused", "offline: Connection refused — retrying"},
      {0, "", "The reply is larger than 1 MiB", "offline: The reply is larger than 1 MiB — retrying"},
      {0, "", "Operation timed out", "offline: Operation timed out — retrying"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    client.apply(wanted);
    ASSERT_EQ(server.sent.size(), 1u);
    const int before = server.retries;
    answer(c.status, c.body, c.error);
    EXPECT_EQ(client.status(), c.shown);
    EXPECT_FALSE(client.online());
    EXPECT_EQ(server.retries, before + 1);
    client.apply(wanted);  // the retry is armed: nothing is sent
    EXPECT_TRUE(server.sent.empty());
    client.retryDue();
  }
}

TEST_F(CloudFixture, OwnAbortsArmNoRetryAndTheLastHostInputGoesIdle) {
  wanted.callId = "111";
  client.apply(wanted);
  ASSERT_TRUE(client.polling());
  wanted.hostInput = false;
  client.apply(wanted);
  EXPECT_EQ(server.aborted.size(), 1u);
  EXPECT_FALSE(client.polling());
  EXPECT_EQ(server.retries, 0);
  EXPECT_EQ(client.status(), "idle — goes online with the first Video Call input");
  // Another server: the old poll is dropped, the same id is polled there.
  wanted.hostInput = true;
  client.apply(wanted);
  wanted.serverUrl = "https://other.test";
  client.apply(wanted);
  EXPECT_EQ(server.aborted.size(), 2u);
  ASSERT_EQ(server.sent.size(), 1u);
  EXPECT_EQ(server.sent[0].body["id"], "111");
  wanted.serverUrl.clear();
  client.apply(wanted);
  EXPECT_EQ(client.status(), "off");
  EXPECT_TRUE(server.sent.empty());
}

TEST_F(CloudFixture, MessagesRelayJoinsAndHangups) {
  wanted.callId = "111";
  client.apply(wanted);
  answer(200, R"({"ok":true,"messages":[
      {"type":"join","rid":"r1","peer":"203.0.113.9","name":"Bo","password":"p","sdp":"v=0"},
      {"type":"other"}, 5,
      {"type":"hangup","rid":"r2","peer":"203.0.113.9","id":"7"}]})");
  ASSERT_EQ(server.joins.size(), 1u);
  EXPECT_EQ(server.joins[0]["name"], "Bo");
  ASSERT_EQ(server.hangups.size(), 1u);
  ASSERT_EQ(server.sent.size(), 1u);  // the next poll
  server.joinReplies[0](400, QByteArray("{\"ok\":false,\"error\":\"nope\"}"));
  ASSERT_EQ(server.sent.size(), 2u);
  EXPECT_EQ(server.sent[1].path, "/api/host/reply");
  EXPECT_EQ(server.sent[1].body,
            nlohmann::json::parse(R"({"id":"111","token":"tok","rid":"r1","status":400,
                                      "body":{"ok":false,"error":"nope"}})"));
  server.joinReplies[0](200, QByteArray("garbage"));
  EXPECT_EQ(server.sent[2].body["body"], nlohmann::json::parse(R"({"ok":false,"error":"Brivane error"})"));
}

TEST_F(CloudFixture, NothingAfterShutdown) {
  wanted.callId = "111";
  client.apply(wanted);
  client.shutdown();
  EXPECT_EQ(server.aborted.size(), 1u);
  client.apply(wanted);
  EXPECT_TRUE(server.sent.empty());
}

}  // namespace
}  // namespace brv::call
